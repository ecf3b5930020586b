/*
 * Holds the two socket steps that read the same on both systems: building an IPv4 address and
 * binding to it.
 */
#include "os/socket_shim.h"

#include <cstdint>

namespace tavrin {
namespace sock {

sockaddr_in ipv4Address(const std::string& dotted, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // For example, port 70000 becomes 4464.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = inet_addr(dotted.c_str());
  return address;
}

bool bind(socket_t socket, const sockaddr_in& address) {
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace sock
}  // namespace tavrin
