// The SSDP socket's Windows side: every socket that open creates reports on
// the same event object, and sends on a non-blocking socket may find it busy.
// Loopback only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/winsock_session.h"
#include "ssdp/udp_multicast_socket.h"

namespace tavrin {
namespace {

// A plain UDP socket on 127.0.0.1 that plays the other side.
class Peer {
 public:
  explicit Peer(int port = 0) {
    startWinsock();
    handle_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = loopback(port);
    if (handle_ == INVALID_SOCKET || bind(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    int length = sizeof address;
    getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Peer() {
    if (handle_ != INVALID_SOCKET) closesocket(handle_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // 0 when the bind failed.
  int port() const { return port_; }

  bool sendTo(int port, const std::string& bytes) const {
    sockaddr_in to = loopback(port);
    return sendto(handle_, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<int>(bytes.size());
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  SOCKET handle_ = INVALID_SOCKET;
  int port_ = 0;
};

// A datagram that came for the previous socket and was never read has set
// the shared event: the new socket's receive must not take that for a
// failure, nor for a datagram of its own.
TEST(UdpMulticastSocketWin32, AnEventLeftByThePreviousSocketIsNoDatagramOfTheNext) {
  UdpMulticastSocket socket(nullptr);
  Peer peer;
  const int firstPort = Peer().port();
  ASSERT_TRUE(socket.open("127.0.0.1", firstPort, false, false, ""));
  // Once the first has been read, the second is there: the event is set
  // again, and the datagram goes with the socket.
  ASSERT_TRUE(peer.sendTo(firstPort, "read"));
  ASSERT_TRUE(peer.sendTo(firstPort, "left"));
  ASSERT_EQ(socket.receive(0, 2000).data, "read");
  const int secondPort = Peer().port();
  ASSERT_TRUE(socket.open("127.0.0.1", secondPort, false, false, ""));

  UdpReceiveResult result = socket.receive(0, 200);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.received);

  ASSERT_TRUE(peer.sendTo(secondPort, "for the second"));
  result = socket.receive(0, 2000);
  EXPECT_TRUE(result.ok && result.received);
  EXPECT_EQ(result.data, "for the second");
}

// discardWaiting takes datagrams off without reading them through the
// event: a receive that then finds the event set but nothing to read waits
// on for its time instead of failing.
TEST(UdpMulticastSocketWin32, AnEventWithNothingBehindItKeepsTheReceiveWaiting) {
  UdpMulticastSocket socket(nullptr);
  Peer peer;
  const int port = Peer().port();
  ASSERT_TRUE(socket.open("127.0.0.1", port, false, false, ""));
  ASSERT_TRUE(peer.sendTo(port, "dropped"));
  // Bounded: the datagram may take a moment to arrive on loopback.
  int dropped = 0;
  for (int tries = 0; tries < 200 && dropped == 0; ++tries) {
    dropped = socket.discardWaiting(1);
    if (dropped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(dropped, 1);

  UdpReceiveResult result = socket.receive(0, 200);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.received);
}

}  // namespace
}  // namespace tavrin
