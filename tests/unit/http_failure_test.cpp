// The HTTP client's account of why an exchange brought no whole answer:
// loopback servers that answer, stall, drip, send without end, never accept
// or refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/test_socket.h"
#include "httpclient/http_request.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using testing::TestSocket;

// A TCP listener on 127.0.0.1 with a port of the system's choice.
class Listener {
 public:
  explicit Listener(int backlog)
      : socket_(TestSocket::listening("127.0.0.1", 0, backlog)), port_(socket_.localPort()) {}
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/d.xml"; }
  int port() const { return port_; }

  // Serves each connection with `answer` (connection, stop) on the
  // listener's thread.
  template <typename Answer>
  void serve(Answer answer) {
    thread_ = std::thread([this, answer] {
      while (!stop_) {
        if (!socket_.waitReadable(50)) continue;
        const TestSocket client = socket_.accept();
        if (client.isOpen()) answer(client, stop_);
      }
    });
  }

  // Connections from here that fill the accept queue, so that the next
  // SYN is dropped as by a black hole.
  void fillQueue() {
    for (int i = 0; i < 3; ++i) held_.push_back(TestSocket::connecting("127.0.0.1", port_));
    std::this_thread::sleep_for(milliseconds(100));
  }

 private:
  TestSocket socket_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<TestSocket> held_;
};

// Waits until the request's head has arrived (or a second has passed).
void readHead(const TestSocket& client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!client.waitReadable(1000)) return;
    const long got = client.receive(buffer, sizeof buffer);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
}

struct Outcome {
  HttpFailure failure;
  std::string body;
  double seconds;
  bool requestSent;
};

// A GET, or a request with the verb and body given.
Outcome fetch(const std::string& url, HttpTimeLimits limits, const std::string& verb = "",
              const std::string& sentBody = "") {
  HttpExchange exchange;
  exchange.limits = limits;
  exchange.verb = verb;
  exchange.bodyBytes = sentBody;
  const auto began = Clock::now();
  std::string body = httpRequest(url, exchange);
  return {exchange.failure, verb.empty() ? body : exchange.bodyBytes,
          std::chrono::duration<double>(Clock::now() - began).count(), exchange.requestSent};
}

TEST(HttpFailureKinds, TellsAnswersFromTimeOutsBlackHolesAndEndlessBodies) {
  const HttpTimeLimits quick{1, 1, 2};

  Listener answering(16);
  answering.serve([](const TestSocket& client, const std::atomic<bool>&) {
    readHead(client);
    client.sendAll("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone");
  });
  Outcome notFound = fetch(answering.url(), quick);
  EXPECT_EQ(notFound.failure, HttpFailure::none);
  EXPECT_EQ(notFound.body, "gone");

  Listener silent(16);
  silent.serve([](const TestSocket& client, const std::atomic<bool>& stop) {
    readHead(client);
    for (int i = 0; i < 40 && !stop; ++i) std::this_thread::sleep_for(milliseconds(100));
  });
  Outcome stalled = fetch(silent.url(), quick);
  EXPECT_EQ(stalled.failure, HttpFailure::timedOut);
  EXPECT_LT(stalled.seconds, 3.5);
  EXPECT_TRUE(stalled.requestSent);
  // The peer took the whole request, body included, and never answered.
  Outcome notified = fetch(silent.url(), quick, "NOTIFY", std::string(3000, 'e'));
  EXPECT_EQ(notified.failure, HttpFailure::timedOut);
  EXPECT_TRUE(notified.requestSent);

  // Two bytes a second never stall, so the total limit ends it.
  Listener drip(16);
  drip.serve([](const TestSocket& client, const std::atomic<bool>& stop) {
    readHead(client);
    client.sendAll("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 20 && !stop; ++i) {
      client.sendAll("<");
      std::this_thread::sleep_for(milliseconds(400));
    }
  });
  Outcome dripped = fetch(drip.url(), HttpTimeLimits{1, 2, 2});
  EXPECT_EQ(dripped.failure, HttpFailure::timedOut);
  EXPECT_LT(dripped.seconds, 3.5);

  Listener endless(16);
  endless.serve([](const TestSocket& client, const std::atomic<bool>& stop) {
    readHead(client);
    client.sendAll("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string filler(65536, 'x');
    for (size_t sent = 0; sent < 4 * kMaxResponseBody && !stop; sent += filler.size()) {
      if (!client.sendAll(filler)) break;
    }
  });
  Outcome cut = fetch(endless.url(), HttpTimeLimits{1, 5, 10});
  EXPECT_EQ(cut.failure, HttpFailure::tooLarge);
  EXPECT_EQ(cut.body.size(), kMaxResponseBody);

  Listener hole(0);
  hole.fillQueue();
  Outcome unanswered = fetch(hole.url(), quick);
  EXPECT_EQ(unanswered.failure, HttpFailure::unreachable);
  EXPECT_LT(unanswered.seconds, 2.5);
  EXPECT_FALSE(unanswered.requestSent);

  // A refused connection is quick and says nothing about the server later:
  // a port bound but not listening refuses.
  const TestSocket closed = TestSocket::bound("127.0.0.1", 0);
  ASSERT_NE(closed.localPort(), 0);
  Outcome refused = fetch("http://127.0.0.1:" + std::to_string(closed.localPort()) + "/d.xml", quick);
  EXPECT_EQ(refused.failure, HttpFailure::refused);
  EXPECT_FALSE(refused.requestSent);
}

}  // namespace
}  // namespace tavrin
