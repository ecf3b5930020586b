#include "httpclient/url_parts.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "platform/ascii_case.h"
#include "platform/gbk_text.h"
#include "platform/text_between.h"

namespace tavrin {

std::string urlHost(const std::string& url, bool keepPort) {
  std::string u = lowerAscii(url);
  if (u.empty() || u.back() != '/') u += '/';
  std::string host;
  if (u.compare(0, 8, "https://") == 0) {
    host = textBetween(u, "https://", "/");
  } else {
    if (findText(u, "http://") == kTextNotFound) u = "http://" + u;
    host = textBetween(u, "http://", "/");
  }
  if (!keepPort) host = host.substr(0, host.find(':'));
  return host;
}

int urlPort(const std::string& url) {
  std::string hostAndPort = urlHost(url, true);
  size_t colon = hostAndPort.rfind(':');
  if (colon == std::string::npos) return lowerAscii(url.substr(0, 5)) == "https" ? 443 : 80;
  return std::atoi(hostAndPort.c_str() + colon + 1);
}

std::string urlPath(const std::string& url) {
  size_t hostAt = findText(url, urlHost(url, false), 0, true);
  if (hostAt == kTextNotFound) hostAt = 0;
  size_t slash = findText(url, "/", hostAt);
  return slash == kTextNotFound ? "/" : url.substr(slash);
}

std::string urlPathWithoutQuery(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash == std::string::npos) return {};
  return url.substr(slash, url.find_first_of("?#", slash) - slash);
}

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

std::string urlAuthority(const std::string& url) {
  WebUrl parsed;
  return parseWebUrl(url, parsed) ? parsed.host + ":" + parsed.port : std::string();
}

std::string percentDecoded(const std::string& text) {
  const auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace tavrin
