/*
 * Splits URLs by plain text search into host, port and path, and decodes percent escapes;
 * urlAuthority alone goes through parseWebUrl.
 */
#include "httpclient/url_parts.h"

#include <cstdlib>

#include "text/ascii_case.h"
#include "text/gbk_text.h"
#include "text/text_between.h"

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
  // Without a colon the port is the scheme's default; otherwise atoi reads the leading digits, so
  // "h:x" gives 0.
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
    // A "%" needs two hex digits after it: "a%2Fb" gives "a/b", while "%zz" stays as it is.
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
