/*
 * Reads and resolves URLs through the libcurl URL API that curlLibrary() supplies: each call fills
 * a CURLU handle, accepts it only when its scheme is http or https, and reads parts back, freeing
 * handles and returned text through CurlUrlCleanup. When curlLibrary() gives no library,
 * resolveUrlReference returns empty and parseWebUrl returns false.
 */
#include "httpclient/url_parts.h"

#include <memory>

#include "httpclient/curl_library.h"

namespace tavrin {
namespace {

// A handle or text exists only once the library is open.
struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curlLibrary()->urlCleanup(url); }
  void operator()(char* text) const { curlLibrary()->free(text); }
};

// The library reads URLs as C strings: a zero byte would cut one short
// where the program's own text goes on.
bool hasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

bool isWebUrl(const CurlLibrary& curl, CURLU* url) {
  char* scheme = nullptr;
  if (curl.urlGet(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  std::unique_ptr<char, CurlUrlCleanup> owned(scheme);
  const std::string name = scheme;
  return name == "http" || name == "https";
}

}  // namespace

std::string resolveUrlReference(const std::string& base, const std::string& reference) {
  const CurlLibrary* library = curlLibrary();
  if (!library || hasZero(base) || hasZero(reference)) return {};
  const CurlLibrary& curl = *library;
  std::unique_ptr<CURLU, CurlUrlCleanup> url(curl.url());
  if (!url || curl.urlSet(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK || !isWebUrl(curl, url.get())) {
    return {};
  }
  if (!reference.empty() &&
      (curl.urlSet(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK || !isWebUrl(curl, url.get()))) {
    return {};
  }
  char* resolved = nullptr;
  if (curl.urlGet(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlUrlCleanup> owned(resolved);
  return resolved;
}

bool parseWebUrl(const std::string& url, WebUrl& parsed) {
  const CurlLibrary* library = curlLibrary();
  if (!library || hasZero(url)) return false;
  const CurlLibrary& curl = *library;
  std::unique_ptr<CURLU, CurlUrlCleanup> handle(curl.url());
  if (!handle || curl.urlSet(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK || !isWebUrl(curl, handle.get())) {
    return false;
  }
  const auto part = [&curl, &handle](CURLUPart which, unsigned flags, std::string& text) {
    char* value = nullptr;
    if (curl.urlGet(handle.get(), which, &value, flags) != CURLUE_OK) return false;
    std::unique_ptr<char, CurlUrlCleanup> owned(value);
    text = value;
    return true;
  };
  std::string user;
  parsed = WebUrl();
  // libcurl reports a missing user part as an error, so whether reading it succeeds tells whether
  // user info was given.
  parsed.hasUserInfo = part(CURLUPART_USER, 0, user);
  return part(CURLUPART_SCHEME, 0, parsed.scheme) && part(CURLUPART_HOST, 0, parsed.host) &&
         part(CURLUPART_PORT, CURLU_DEFAULT_PORT, parsed.port);
}

}  // namespace tavrin
