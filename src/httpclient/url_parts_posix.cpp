#include "httpclient/url_parts.h"

#include <curl/curl.h>

#include <memory>

namespace tavrin {
namespace {

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(char* text) const { curl_free(text); }
};

// The library reads URLs as C strings: a zero byte would cut one short
// where the program's own text goes on.
bool hasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

bool isWebUrl(CURLU* url) {
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  std::unique_ptr<char, CurlUrlCleanup> owned(scheme);
  const std::string name = scheme;
  return name == "http" || name == "https";
}

}  // namespace

std::string resolveUrlReference(const std::string& base, const std::string& reference) {
  if (hasZero(base) || hasZero(reference)) return {};
  std::unique_ptr<CURLU, CurlUrlCleanup> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK || !isWebUrl(url.get())) {
    return {};
  }
  if (!reference.empty() &&
      (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK || !isWebUrl(url.get()))) {
    return {};
  }
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlUrlCleanup> owned(resolved);
  return resolved;
}

bool parseWebUrl(const std::string& url, WebUrl& parsed) {
  if (hasZero(url)) return false;
  std::unique_ptr<CURLU, CurlUrlCleanup> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK || !isWebUrl(handle.get())) {
    return false;
  }
  const auto part = [&handle](CURLUPart which, unsigned flags, std::string& text) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK) return false;
    std::unique_ptr<char, CurlUrlCleanup> owned(value);
    text = value;
    return true;
  };
  std::string user;
  parsed = WebUrl();
  parsed.hasUserInfo = part(CURLUPART_USER, 0, user);
  return part(CURLUPART_SCHEME, 0, parsed.scheme) && part(CURLUPART_HOST, 0, parsed.host) &&
         part(CURLUPART_PORT, CURLU_DEFAULT_PORT, parsed.port);
}

}  // namespace tavrin
