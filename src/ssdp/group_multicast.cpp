#include "ssdp/group_multicast.h"

#include "os/socket_shim.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {

void multicastToSsdpGroupFrom(const std::string& localAddress, const std::vector<std::string>& datagrams) {
  in_addr local{};
  if (inet_pton(AF_INET, localAddress.c_str(), &local) != 1) return;
  sock::Handle socket(sock::open(SOCK_DGRAM));
  if (socket.get() == sock::kNone) return;
  // IP_MULTICAST_IF takes the address in network order: an in_addr on
  // POSIX, a DWORD on Windows, the same four bytes.
  if (!sock::setOption(socket.get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) ||
      !sock::setOption(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTtl) ||
      !sock::setOption(socket.get(), IPPROTO_IP, IP_MULTICAST_LOOP, 0) ||
      !sock::bind(socket.get(), sock::ipv4Address(localAddress, 0))) {
    return;
  }
  const sockaddr_in group = sock::ipv4Address(kSsdpGroup, kSsdpPort);
  for (const std::string& datagram : datagrams) {
    // A datagram that does not go is sent again with the next round.
    sock::sendTo(socket.get(), datagram, group);
  }
}

}  // namespace tavrin
