/*
 * Sends datagrams to the SSDP group from one local IPv4 address. The dotted address is parsed and
 * a close-on-exec UDP socket is opened. The outgoing interface, TTL and loopback-off are set, and
 * the socket is bound to that address. Each datagram then goes once to the group. Any step that
 * fails before the sends returns with nothing sent.
 */
#include "ssdp/group_multicast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

// Closes the descriptor on every return; copying is deleted so it is never closed twice.
class SocketFd {
 public:
  SocketFd() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void multicastToSsdpGroupFrom(const std::string& localAddress, const std::vector<std::string>& datagrams) {
  in_addr local{};
  if (inet_pton(AF_INET, localAddress.c_str(), &local) != 1) return;
  SocketFd socket;
  if (socket.get() < 0) return;
  const int ttl = kMulticastTtl;
  const unsigned char off = 0;
  // Port 0 in source lets the system pick the sending port.
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr = local;
  if (setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0 ||
      setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
      setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0 ||
      bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    return;
  }
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kSsdpPort);
  inet_pton(AF_INET, kSsdpGroup, &group.sin_addr);
  for (const std::string& datagram : datagrams) {
    // A datagram that does not go is sent again with the next round.
    sendto(socket.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
           sizeof group);
  }
}

}  // namespace tavrin
