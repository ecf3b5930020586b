#pragma once
// Event subscribers of the renderer benchmark, standing on one host of the
// test LAN: each SUBSCRIBE comes from one of many addresses of that host and
// names a callback on that same address, where a server of these listeners
// takes every NOTIFY (200, then close) and counts it. They stay subscribed
// while the control path is measured, so that the renderers carry the
// subscriptions and send their events.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::bench {

struct SubscribeCount {
  int accepted = 0;  // 200 with a SID
  int refused = 0;   // any other answer
  int failed = 0;    // no answer (connect, send or read failed or timed out)
};

class EventListeners {
 public:
  // The host of the LAN and its own address; `addresses` must be held by
  // that host too (the benchmark adds them), the callbacks listen on `port`.
  EventListeners(std::string host, std::string hostAddress, std::vector<std::string> addresses, int port);
  // Stops the callback server.
  ~EventListeners();
  EventListeners(const EventListeners&) = delete;
  EventListeners& operator=(const EventListeners&) = delete;

  // Starts the callback server on every address; false when it cannot.
  bool start();
  // Sends `count` SUBSCRIBEs to the event URL ("http://a.b.c.d:port/path"),
  // one connection each, the i-th from address i modulo their number.
  SubscribeCount subscribe(const std::string& eventUrl, int count);
  // NOTIFY requests answered so far.
  long long notifies() const { return notifies_; }

 private:
  void serve(std::vector<int> listeners);

  std::string host_;
  std::string hostAddress_;
  std::vector<std::string> addresses_;
  int port_;
  std::atomic<bool> stopping_{false};
  std::atomic<long long> notifies_{0};
  std::thread server_;
};

}  // namespace tavrin::bench
