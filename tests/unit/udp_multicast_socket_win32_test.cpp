// The SSDP socket on Windows: every socket that open creates reports on the
// same event object, which a receive may find set with nothing to read.
// Loopback only.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fixtures/test_socket.h"
#include "ssdp/udp_multicast_socket.h"

namespace tavrin {
namespace {

// A plain UDP socket on 127.0.0.1 that plays the other side.
class Peer {
 public:
  Peer() : socket_(testing::TestSocket::datagram("127.0.0.1", 0)) {}
  int port() const { return socket_.localPort(); }
  bool sendTo(int port, const std::string& bytes) const { return socket_.sendTo("127.0.0.1", port, bytes); }

 private:
  testing::TestSocket socket_;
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
