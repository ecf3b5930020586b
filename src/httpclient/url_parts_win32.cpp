// URLs read and resolved by a parser of our own, which reads them as the
// HTTP library of the Linux build does (scheme, numeric host spellings,
// ports, dot segments): the checks the program makes on a URL then hold for
// the request, since WinINet is given only the host and port read here.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "httpclient/url_parts.h"
#include "text/ascii_case.h"

namespace tavrin {
namespace {

constexpr size_t kMaxSchemeLength = 40;

struct UrlPieces {
  std::string scheme;  // lower case
  std::string userInfo;
  bool hasUserInfo = false;
  std::string host;  // an IPv4 address in dotted form whatever its spelling
  std::string port;  // decimal without leading zeros; empty when not named
  std::string path;
  std::string query;
  bool hasQuery = false;
  std::string fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Zero bytes, control bytes and spaces make no URL.
bool hasJunk(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// The length of the scheme that starts the text, its ":" not counted; 0
// when the text starts with none. Read as the HTTP library of the Linux
// build reads it, a digit, "+", "-" or "." may start it too: "10.0.0.7:80/x"
// is no reference relative to a base.
size_t schemeLength(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && at <= kMaxSchemeLength &&
         (isAlpha(text[at]) || isDigit(text[at]) || text[at] == '+' || text[at] == '-' || text[at] == '.')) {
    ++at;
  }
  return at > 0 && at < text.size() && at <= kMaxSchemeLength && text[at] == ':' ? at : 0;
}

// A number of an IPv4 address in any of the spellings inet_aton reads:
// "0x" hexadecimal, a leading "0" octal, else decimal.
bool readIpv4Part(const std::string& text, size_t& at, unsigned long long& value) {
  if (at >= text.size() || !isDigit(text[at])) return false;
  const char* start = text.c_str() + at;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(start, &end, 0);
  if (errno == ERANGE || value > 0xffffffffULL) return false;
  at += static_cast<size_t>(end - start);
  return true;
}

// The host in dotted form when it is an IPv4 address in one to four
// numbers ("127.1", "0x7f000001", "2130706433"); empty when it is none.
std::string dottedIpv4(const std::string& host) {
  unsigned long long parts[4] = {0, 0, 0, 0};
  size_t count = 0;
  size_t at = 0;
  while (true) {
    if (!readIpv4Part(host, at, parts[count])) return {};
    ++count;
    if (at == host.size()) break;
    if (host[at] != '.' || count == 4) return {};
    ++at;
  }
  // The last number fills the bytes the others leave.
  const unsigned long long lastLimit[] = {0xffffffffULL, 0xffffffULL, 0xffffULL, 0xffULL};
  for (size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 0xff) return {};
  }
  if (parts[count - 1] > lastLimit[count - 1]) return {};
  unsigned long long address = parts[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) address |= parts[i] << (24 - 8 * i);
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "[...]" with an IPv6 address inside: hex digits, colons and dots only
// (a zone is not accepted).
bool isBracketedIpv6(const std::string& host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  size_t colons = 0;
  for (size_t i = 1; i + 1 < host.size(); ++i) {
    const char c = host[i];
    if (c == ':') {
      ++colons;
    } else if (!isHexDigit(c) && c != '.') {
      return false;
    }
  }
  return colons >= 2 && colons <= 7;
}

// A name made only of bytes that cannot end or change the authority.
bool isHostName(const std::string& host) {
  static const std::string kBad = "/:#?!@{}[]\\$'\"^`*<>=;,+&()%";
  return !host.empty() && host.find_first_of(kBad) == std::string::npos;
}

bool readPort(const std::string& text, std::string& port) {
  port.clear();
  if (text.empty()) return true;  // "host:" names no port
  if (text.size() > 5) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 0xffff) return false;
  port = std::to_string(value);
  return true;
}

bool readAuthority(const std::string& authority, UrlPieces& url) {
  std::string hostAndPort = authority;
  const size_t at = authority.find('@');
  url.hasUserInfo = at != std::string::npos;
  if (url.hasUserInfo) {
    url.userInfo = authority.substr(0, at);
    hostAndPort = authority.substr(at + 1);
  }
  size_t colon = std::string::npos;
  if (!hostAndPort.empty() && hostAndPort[0] == '[') {
    const size_t close = hostAndPort.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < hostAndPort.size()) {
      if (hostAndPort[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = hostAndPort.find(':');
  }
  url.host = hostAndPort.substr(0, colon);
  if (colon != std::string::npos && !readPort(hostAndPort.substr(colon + 1), url.port)) return false;
  if (url.host[0] == '[') return isBracketedIpv6(url.host);
  if (!isHostName(url.host)) return false;
  const std::string dotted = dottedIpv4(url.host);
  if (!dotted.empty()) url.host = dotted;
  return true;
}

// Path, query and fragment of the text from `at` on.
void readPathQueryFragment(const std::string& text, size_t at, UrlPieces& url) {
  std::string rest = text.substr(at);
  url.fragment.clear();
  url.query.clear();
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    url.fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }
  const size_t question = rest.find('?');
  url.hasQuery = question != std::string::npos;
  if (url.hasQuery) {
    url.query = rest.substr(question + 1);
    rest.erase(question);
  }
  url.path = rest;
}

// The path with its "." and ".." segments worked out (RFC 3986, 5.2.4).
std::string withoutDotSegments(std::string input) {
  std::string output;
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      input = input.size() == 3 ? "/" : input.substr(3);
      const size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      const size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return output;
}

// An absolute http or https URL: "scheme:", one to three slashes, the
// authority up to the first "/", "?" or "#", then path, query and fragment.
bool parseAbsolute(const std::string& text, UrlPieces& url) {
  const size_t schemeEnd = schemeLength(text);
  if (schemeEnd == 0 || hasJunk(text)) return false;
  url = UrlPieces();
  url.scheme = lowerAscii(text.substr(0, schemeEnd));
  if (url.scheme != "http" && url.scheme != "https") return false;
  size_t at = schemeEnd + 1;
  size_t slashes = 0;
  while (at < text.size() && text[at] == '/' && slashes < 4) {
    ++at;
    ++slashes;
  }
  if (slashes < 1 || slashes > 3) return false;
  const size_t authorityEnd = std::min(text.find_first_of("/?#", at), text.size());
  if (!readAuthority(text.substr(at, authorityEnd - at), url)) return false;
  readPathQueryFragment(text, authorityEnd, url);
  url.path = withoutDotSegments(url.path);
  return true;
}

std::string defaultPort(const std::string& scheme) { return scheme == "https" ? "443" : "80"; }

std::string composed(const UrlPieces& url) {
  std::string text = url.scheme + "://";
  if (url.hasUserInfo) text += url.userInfo + "@";
  text += url.host;
  if (!url.port.empty()) text += ":" + url.port;
  text += url.path.empty() ? "/" : url.path;
  if (!url.query.empty()) text += "?" + url.query;
  if (!url.fragment.empty()) text += "#" + url.fragment;
  return text;
}

// A relative reference as written in documents, made fit for a URL: spaces
// become "%20" before the query and "+" from it on, bytes above 127 "%xx".
// False for one with zero or control bytes.
bool encodeReference(const std::string& reference, std::string& encoded) {
  static const char kHex[] = "0123456789abcdef";
  bool beforeQuery = true;
  encoded.clear();
  for (char c : reference) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    if (c == '?') beforeQuery = false;
    if (c == ' ') {
      encoded += beforeQuery ? "%20" : "+";
    } else if (byte >= 0x80) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return true;
}

// The reference resolved against the base (RFC 3986, 5.2.2).
bool resolved(const UrlPieces& base, const std::string& written, UrlPieces& target) {
  if (schemeLength(written) > 0) return parseAbsolute(written, target);
  std::string reference;
  if (!encodeReference(written, reference)) return false;
  target = base;
  if (reference.compare(0, 2, "//") == 0) {
    const size_t authorityEnd = std::min(reference.find_first_of("/?#", 2), reference.size());
    target.hasUserInfo = false;
    target.userInfo.clear();
    target.port.clear();
    if (!readAuthority(reference.substr(2, authorityEnd - 2), target)) return false;
    readPathQueryFragment(reference, authorityEnd, target);
    target.path = withoutDotSegments(target.path);
    return true;
  }
  UrlPieces relative;
  readPathQueryFragment(reference, 0, relative);
  target.fragment = relative.fragment;
  if (relative.path.empty()) {
    if (relative.hasQuery) {
      target.hasQuery = true;
      target.query = relative.query;
    }
    return true;
  }
  target.hasQuery = relative.hasQuery;
  target.query = relative.query;
  if (relative.path[0] == '/') {
    target.path = withoutDotSegments(relative.path);
    return true;
  }
  const size_t lastSlash = base.path.rfind('/');
  const std::string directory = lastSlash == std::string::npos ? "/" : base.path.substr(0, lastSlash + 1);
  target.path = withoutDotSegments(directory + relative.path);
  return true;
}

}  // namespace

std::string resolveUrlReference(const std::string& base, const std::string& reference) {
  UrlPieces baseUrl;
  if (!parseAbsolute(base, baseUrl)) return {};
  if (reference.empty()) return composed(baseUrl);
  UrlPieces target;
  if (!resolved(baseUrl, reference, target)) return {};
  return composed(target);
}

bool parseWebUrl(const std::string& url, WebUrl& parsed) {
  UrlPieces pieces;
  if (!parseAbsolute(url, pieces)) return false;
  parsed = WebUrl();
  parsed.scheme = pieces.scheme;
  parsed.host = pieces.host;
  parsed.port = pieces.port.empty() ? defaultPort(pieces.scheme) : pieces.port;
  parsed.hasUserInfo = pieces.hasUserInfo;
  return true;
}

}  // namespace tavrin
