/*
 * The library-independent steps of an exchange: picking the method, building the target URL, and
 * storing the answer's header block and cookies back into the exchange.
 */
#include "httpclient/exchange_steps.h"

#include "httpclient/cookies.h"
#include "httpclient/url_parts.h"
#include "text/gbk_text.h"
#include "text/placeholders.h"

namespace tavrin {

int requestMethod(const HttpExchange& exchange) {
  // Any verb from the caller counts as POST, whatever the method field says, so that the body is
  // sent.
  if (!exchange.verb.empty()) return kHttpPost;
  return exchange.method < 0 || exchange.method > 2 ? kHttpGet : exchange.method;
}

std::string requestTarget(const std::string& url) {
  const bool secure = toUpperAscii(url.substr(0, 8)) == "HTTPS://";
  return (secure ? "https://" : "http://") + urlHost(url, true) + urlPath(url);
}

void keepAnswerHeaders(HttpExchange& exchange, const std::string& headers, const std::string& sentCookies) {
  // A header block that is empty, or that reaches kRawHeaderBuffer bytes, is replaced by
  // kRawHeaderBuffer spaces.
  exchange.returnedHeaders = headers.empty() || headers.size() >= kRawHeaderBuffer
                                 ? std::string(kRawHeaderBuffer, ' ')
                                 : replacePlaceholders(headers, {{"Set-Cookie", "Set-Cookie"}});
  exchange.returnedCookies = collectSetCookies(exchange.returnedHeaders);
  // Only when the caller supplied cookies is the merged text written to both returnedCookies and
  // cookies.
  if (exchange.cookies) {
    exchange.returnedCookies = mergeCookies(sentCookies, exchange.returnedCookies);
    exchange.cookies = exchange.returnedCookies;
  }
}

}  // namespace tavrin
