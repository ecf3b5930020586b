#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/embedded_http_server.h"
#include "platform/free_port.h"
#include "platform/local_addresses.h"

namespace tavrin {
namespace {

// A listening TCP socket on 127.0.0.1:port; taken() is false when the port
// could not be had.
class Listener {
 public:
  explicit Listener(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    taken_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd_, 4) == 0;
  }
  ~Listener() { ::close(fd_); }
  bool taken() const { return taken_; }

 private:
  int fd_;
  bool taken_ = false;
};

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
    in_addr parsed{};
    in_addr mask{};
    EXPECT_EQ(inet_pton(AF_INET, local.address.c_str(), &parsed), 1) << local.address;
    EXPECT_NE(local.address.rfind("127.", 0), 0u) << local.address;
    ASSERT_EQ(inet_pton(AF_INET, local.netmask.c_str(), &mask), 1) << local.netmask;
    // Ones, then zeros.
    const uint32_t hostBits = ~ntohl(mask.s_addr);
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
