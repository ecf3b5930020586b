#include "ssdp/group_multicast.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "os/winsock_session.h"
#include "os/winsock_socket.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

bool setDword(SOCKET socket, int option, DWORD value) {
  return setsockopt(socket, IPPROTO_IP, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

void multicastToSsdpGroupFrom(const std::string& localAddress, const std::vector<std::string>& datagrams) {
  in_addr local{};
  if (inet_pton(AF_INET, localAddress.c_str(), &local) != 1 || !startWinsock()) return;
  WinsockSocket socket(SOCK_DGRAM);
  if (socket.get() == INVALID_SOCKET) return;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr = local;
  // Windows takes the interface of IP_MULTICAST_IF as an address in network
  // order in a DWORD, and the loopback flag as a DWORD too.
  if (!setDword(socket.get(), IP_MULTICAST_IF, local.s_addr) ||
      !setDword(socket.get(), IP_MULTICAST_TTL, kMulticastTtl) || !setDword(socket.get(), IP_MULTICAST_LOOP, 0) ||
      bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    return;
  }
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kSsdpPort);
  inet_pton(AF_INET, kSsdpGroup, &group.sin_addr);
  for (const std::string& datagram : datagrams) {
    // A datagram that does not go is sent again with the next round.
    sendto(socket.get(), datagram.data(), static_cast<int>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&group), sizeof group);
  }
}

}  // namespace tavrin
