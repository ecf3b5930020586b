/*
 * Decides whether a Host header value is an IP address literal by splitting off an optional port
 * and passing the rest to inet_pton. A leading bracket selects IPv6 and needs a closing bracket,
 * which may be followed by ":" and a port. Otherwise the first colon ends an IPv4 address.
 */
#include "http_server/host_header.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace tavrin {
namespace {

bool isPortText(const std::string& text) {
  // The port's numeric value is never checked, so "99999" passes.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool isAddressLiteralHost(const std::string& host) {
  // The address is read as a C string: a zero byte would hide what follows.
  if (host.find('\0') != std::string::npos) return false;
  std::string address = host;
  std::string port;
  int family = AF_INET;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    address = host.substr(1, close - 1);
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !isPortText(rest.substr(1)))) return false;
    family = AF_INET6;
  } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
    address = host.substr(0, colon);
    if (!isPortText(host.substr(colon + 1))) return false;
  }
  unsigned char parsed[16];
  return inet_pton(family, address.c_str(), parsed) == 1;
}

}  // namespace tavrin
