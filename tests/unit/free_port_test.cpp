#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fixtures/test_socket.h"
#include "http_server/embedded_http_server.h"
#include "os/free_port.h"
#include "os/local_addresses.h"

namespace tavrin {
namespace {

// A listening TCP socket on 127.0.0.1:port; taken() is false when the port
// could not be had.
class Listener {
 public:
  explicit Listener(int port) : socket_(testing::TestSocket::listening("127.0.0.1", port, 4)) {}
  bool taken() const { return socket_.isOpen(); }

 private:
  testing::TestSocket socket_;
};

// The dotted IPv4 address as a number, its first byte highest; false when
// it is none.
bool ipv4Number(const std::string& text, uint32_t& number) {
  unsigned parts[4];
  char after;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &after) != 4) {
    return false;
  }
  number = 0;
  for (unsigned part : parts) {
    if (part > 255) return false;
    number = number << 8 | part;
  }
  return true;
}

class FindFreePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten ports in a row that this test can hold, below the kernel's
    // ephemeral range (where any outgoing connection of a test running
    // beside this one may take a port) and below the test servers' range.
    for (base_ = 12000; base_ < 20000; base_ += 10) {
      listeners_.clear();
      for (int i = 0; i < 10; ++i) {
        auto listener = std::make_unique<Listener>(base_ + i);
        if (!listener->taken()) break;
        listeners_.push_back(std::move(listener));
      }
      if (listeners_.size() == 10) return;
    }
    FAIL() << "no ten free ports in a row";
  }
  void release(int count) { listeners_.erase(listeners_.begin() + count, listeners_.end()); }

  int base_ = 0;
  std::vector<std::unique_ptr<Listener>> listeners_;
};

TEST_F(FindFreePortTest, ReturnsTheFirstPortNobodyAccepts) {
  EXPECT_EQ(findFreePort(base_), -1);
  release(3);
  EXPECT_EQ(findFreePort(base_), base_ + 3);
  release(0);
  EXPECT_EQ(findFreePort(base_), base_);
}

// Listeners here hold 127.0.0.1 only, not the host's first address: the
// probe and the server agree that such a port is taken.
TEST_F(FindFreePortTest, AgreesWithTheServerOnWhatIsFree) {
  release(5);
  const int port = findFreePort(base_);
  ASSERT_EQ(port, base_ + 5);
  EmbeddedHttpServer taken;
  EXPECT_FALSE(taken.start(base_ + 4));
  EmbeddedHttpServer server;
  EXPECT_TRUE(server.start(port));
  EXPECT_EQ(findFreePort(base_), base_ + 6);
}

TEST(LocalAddresses, DottedIpv4IsFourDecimalNumbersOnly) {
  for (const char* text : {"192.168.1.10", "0.0.0.0", "255.255.255.255"}) EXPECT_TRUE(isDottedIpv4(text)) << text;
  for (const char* text : {"", "10.0.0.256", "127.1", "0x7f.0.0.1", "::1", "1.2.3.4 ", "tv.local"}) {
    EXPECT_FALSE(isDottedIpv4(text)) << text;
  }
}

TEST(LocalAddresses, SystemListHasDottedAddressesAndNetmasksWithoutLoopback) {
  std::vector<std::string> addresses;
  for (const LocalIpv4Address& local : getLocalIpv4Networks()) {
    uint32_t parsed = 0;
    uint32_t mask = 0;
    EXPECT_TRUE(ipv4Number(local.address, parsed)) << local.address;
    EXPECT_NE(local.address.rfind("127.", 0), 0u) << local.address;
    ASSERT_TRUE(ipv4Number(local.netmask, mask)) << local.netmask;
    // Ones, then zeros.
    const uint32_t hostBits = ~mask;
    EXPECT_EQ(hostBits & (hostBits + 1), 0u) << local.netmask;
    // Every address is on its own network.
    EXPECT_EQ(localAddressInNetworkOf(local.address, {local}), local.address);
    addresses.push_back(local.address);
  }
  EXPECT_EQ(getLocalIpv4Addresses(), addresses);
  auto previous = setLocalAddressSource([] { return std::vector<LocalIpv4Address>{{"10.0.0.5", "255.255.255.0"}}; });
  EXPECT_EQ(getLocalIpv4Addresses(), std::vector<std::string>{"10.0.0.5"});
  setLocalAddressSource(previous);
}

}  // namespace
}  // namespace tavrin
