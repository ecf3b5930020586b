#pragma once
#include <string>

namespace tavrin {

// The host of a URL, lower-cased, with ":port" when keepPort is set. A URL
// without a scheme is taken as http.
std::string urlHost(const std::string& url, bool keepPort);

// The port named in the URL, else 443 for https and 80 otherwise.
int urlPort(const std::string& url);

// The object path of the request line: from the first "/" behind the host to
// the end, in the URL's own case, query and fragment included; "/" when none.
std::string urlPath(const std::string& url);

// The path of a URL behind its authority, without query and fragment; empty
// when there is none. A text without "://" is searched from its start.
std::string urlPathWithoutQuery(const std::string& url);

// The URL a reference in a document stands for, resolved against the
// document's base URL as URLs are (RFC 3986): an absolute reference is
// itself, "/x" replaces the base's path, "x" replaces its last segment. The
// empty reference is the base itself. Empty when either cannot be read as
// an http or https URL.
std::string resolveUrlReference(const std::string& base, const std::string& reference);

// An http or https URL as the HTTP library reads it, and so as a request
// to it goes: the scheme in lower case, a numeric host in dotted form
// whatever its spelling ("127.1", "0x7f000001" and "2130706433" are all
// 127.0.0.1), the port filled in.
struct WebUrl {
  std::string scheme;
  std::string host;
  std::string port;
  bool hasUserInfo = false;  // "user[:password]@" before the host
};

// False when the text is no http or https URL.
bool parseWebUrl(const std::string& url, WebUrl& parsed);

// "host:port" of an http or https URL (see WebUrl); empty when it is none.
std::string urlAuthority(const std::string& url);

// The text with every "%XX" (two hex digits) made the byte it names; a "%"
// without them stays as it is.
std::string percentDecoded(const std::string& text);

}  // namespace tavrin
