/*
 * Builds the proxy text and provides a one-argument httpRequest that runs a GET with every
 * exchange setting at its default.
 */
#include "httpclient/http_request.h"

namespace tavrin {

std::string proxyText(const std::string& proxy, bool secure) {
  return secure ? proxy : "http=" + proxy;
}

std::string httpRequest(const std::string& url) {
  HttpExchange exchange;
  return httpRequest(url, exchange);
}

}  // namespace tavrin
