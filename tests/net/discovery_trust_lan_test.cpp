// What a device on the LAN can make discovery do: the locations it names
// are fetched only where a device may stand, and one that never answers
// delays nobody else. The program's core runs on "host"; the devices play
// on "tv" and "tv2".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "discovery_session.h"

namespace tavrin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A TCP listener on the address that counts the connections it is offered.
class CountingListener {
 public:
  explicit CountingListener(const char* address) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, address, &bound.sin_addr);
    socklen_t length = sizeof bound;
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0 && listen(fd_, 64) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0;
    port_ = ntohs(bound.sin_port);
    if (ok_) thread_ = std::thread([this] { count(); });
  }
  ~CountingListener() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  bool ok() const { return ok_; }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void count() {
    while (!done_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 50) != 1) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      close(client);
    }
  }

  int fd_;
  bool ok_ = false;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Announcements from tv2 naming this host in every spelling, with
// credentials, over https, and a location of tv2's own that redirects to
// this host: none of them reaches a listener here, while a renderer
// announced beside them is listed.
TEST(DiscoveryTrustLan, LocationsLeadNowhereButToDevices) {
  CountingListener loopback("127.0.0.1");
  CountingListener own(kHostAddress);
  ASSERT_TRUE(loopback.ok());
  ASSERT_TRUE(own.ok());
  const std::string lo = std::to_string(loopback.port());
  const std::string self = std::to_string(own.port());
  std::vector<std::string> args = {"--device", "dlna", "--redirect-to", "http://127.0.0.1:" + lo + "/x.xml"};
  for (const std::string& location :
       {"http://127.0.0.1:" + lo + "/d.xml", "http://localhost:" + lo + "/d.xml", "http://127.1:" + lo + "/d.xml",
        "http://2130706433:" + lo + "/d.xml", "http://0x7f000001:" + lo + "/d.xml", "http://0.0.0.0:" + lo + "/d.xml",
        "http://[::1]:" + lo + "/d.xml", "http://10.77.0.1:" + self + "/d.xml",
        "http://admin:secret@10.77.0.1:" + self + "/d.xml", "https://10.77.0.1:" + self + "/d.xml",
        std::string("http://{self}/r.xml"), std::string("http://admin:secret@{self}/d/1.xml")}) {
    args.push_back("--send");
    args.push_back("location=" + location);
  }
  args.insert(args.end(), {"--send", "alive"});

  DiscoverySession session;
  ASSERT_TRUE(session.start());
  auto tv2 = startFixture("tv2", args, 30);
  ASSERT_GT(waitUntilReady(*tv2), 0);
  ASSERT_TRUE(session.waitForCallbacks(1, seconds(15)));
  // The redirecting location is tv2's own: it is read, but not followed.
  ASSERT_TRUE(tv2->waitForLines("fetch /r.xml ", 1, seconds(10)));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(loopback.connections(), 0);
  EXPECT_EQ(own.connections(), 0);
  EXPECT_EQ(tv2->countLines("fetch /d/1.xml "), 1u);  // the alive, not the one with credentials
  ASSERT_EQ(session.devices().size(), 1u);
  EXPECT_EQ(session.devices()[0].uuid, "fixture-tv2-1");
}

// A host whose descriptions never come holds its own turn only: the
// renderer on another host is listed while they still hang.
TEST(DiscoveryTrustLan, AStalledLocationDelaysNoOtherDevice) {
  DiscoverySession session;
  ASSERT_TRUE(session.start());
  auto tv2 = startFixture("tv2", {"--device", "silent*3", "--send", "alive"}, 60);
  ASSERT_GT(waitUntilReady(*tv2), 0);
  ASSERT_TRUE(tv2->waitForLines("fetch /d/1.xml ", 1, seconds(10)));
  auto tv = startFixture("tv", {"--device", "dlna", "--send", "alive"}, 60);
  ASSERT_GT(waitUntilReady(*tv), 0);
  ASSERT_TRUE(session.waitForCallbacks(1, seconds(30)));
  EXPECT_EQ(session.devices()[0].uuid, "fixture-tv-1");
  // The first silent location still held its connection then.
  EXPECT_EQ(tv2->countLines("end /d/1.xml "), 0u);
}

}  // namespace
}  // namespace tavrin::testing
