/*
 * Runs a small HTTP server that takes event callbacks and sends SUBSCRIBE requests, both from
 * inside one host of the test LAN. `start` launches `server_`, a thread that calls enterLanHost,
 * opens one listener per address on `port_`, reports the result through a promise, then runs
 * `serve`. `serve` answers each complete request with 200, closes the connection and counts the
 * NOTIFYs in `notifies_`. `subscribe` runs on a thread of its own that also calls enterLanHost
 * first, then sends its requests one after another. The destructor sets `stopping_`, which `serve`
 * checks at least every 100 ms, and joins the thread.
 */
#include "event_listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <unordered_map>
#include <utility>

#include "lan_namespace.h"

namespace tavrin::bench {
namespace {

// Bounds of the callback server: a NOTIFY is a few kilobytes.
constexpr size_t kMaxRequestBytes = 64 * 1024;
// When this many connections are open, a newly accepted one is closed at once.
constexpr size_t kMaxOpenConnections = 2048;
// One deadline covers a SUBSCRIBE's connect, its send and reading its answer.
constexpr int kSubscribeTimeoutMs = 3000;

// Sent as `sizeof - 1` bytes, so the terminating NUL is not sent.
const char kNotifyAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

sockaddr_in addressOf(const std::string& dotted, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr);
  return address;
}

// The whole request is in: its headers and as many body bytes as its
// Content-Length says.
bool requestComplete(const std::string& bytes) {
  // Example: the headers end at offset 100 and say Content-Length: 20. The request is complete
  // once 100 + 4 + 20 = 124 bytes are in.
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  size_t length = 0;
  // Each of the three names is 17 characters long, so `at + 17` points at the value. The last
  // spelling found wins. Any other capitalisation leaves the length at 0, and then the headers
  // alone complete the request.
  for (const char* name : {"\r\nContent-Length:", "\r\nCONTENT-LENGTH:", "\r\ncontent-length:"}) {
    const size_t at = bytes.find(name);
    if (at != std::string::npos && at < end) length = std::strtoul(bytes.c_str() + at + 17, nullptr, 10);
  }
  return bytes.size() >= end + 4 + length;
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // The time left is recomputed on every call, so repeated waits in one exchange share a single
  // deadline. A poll error or a time-out gives false.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, static_cast<int>(left.count())) == 1;
}

enum class SubscribeResult { accepted, refused, failed };

// One SUBSCRIBE from `from` with its callback on `from`, on a connection
// of its own.
SubscribeResult subscribeOnce(const std::string& from, int callbackPort, const std::string& target,
                              const sockaddr_in& renderer, const std::string& hostHeader, int index) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSubscribeTimeoutMs);
  // Non-blocking, so connect returns at once (EINPROGRESS) and the wait for POLLOUT, bounded by
  // the deadline, finishes it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SubscribeResult::failed;
  SubscribeResult result = SubscribeResult::failed;
  // Port 0 lets the kernel pick the source port. Binding to `from` makes the request come from the
  // same address its CALLBACK names.
  const sockaddr_in source = addressOf(from, 0);
  const std::string request = "SUBSCRIBE " + target + " HTTP/1.1\r\nHOST: " + hostHeader +
                              "\r\nCALLBACK: <http://" + from + ":" + std::to_string(callbackPort) + "/listener/" +
                              std::to_string(index) + ">\r\nNT: upnp:event\r\nTIMEOUT: Second-1800\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n";
  std::string answer;
  // Steps run in order and stop at the first failure: bind, connect, wait until writable, then
  // send the whole request in one call. Any failure leaves `answer` empty, which ends as `failed`.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0 &&
      (::connect(fd, reinterpret_cast<const sockaddr*>(&renderer), sizeof renderer) == 0 || errno == EINPROGRESS) &&
      waitFor(fd, POLLOUT, deadline) && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                             static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Reads only up to the end of the headers (or 64 KiB, the deadline or a close); the body is
    // never read.
    while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < kMaxRequestBytes &&
           waitFor(fd, POLLIN, deadline)) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  // The headers are upper-cased so that a header written as "Sid:" also matches. Example:
  // "HTTP/1.1 412 ..." is `refused`, and no header end at all is `failed`.
  const size_t headersEnd = answer.find("\r\n\r\n");
  if (headersEnd != std::string::npos) {
    std::string headers = answer.substr(0, headersEnd);
    for (char& c : headers) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool ok = headers.compare(0, 12, "HTTP/1.1 200") == 0 && headers.find("\r\nSID:") != std::string::npos;
    result = ok ? SubscribeResult::accepted : SubscribeResult::refused;
  }
  return result;
}

}  // namespace

EventListeners::EventListeners(std::string host, std::string hostAddress, std::vector<std::string> addresses,
                               int port)
    : host_(std::move(host)), hostAddress_(std::move(hostAddress)), addresses_(std::move(addresses)), port_(port) {}

EventListeners::~EventListeners() {
  stopping_ = true;
  if (server_.joinable()) server_.join();
}

// `listening` lives on this stack. That is sound because `started.get()` blocks until the thread
// has set it, and the thread never touches it again afterwards.
bool EventListeners::start() {
  std::promise<bool> listening;
  std::future<bool> started = listening.get_future();
  server_ = std::thread([this, &listening] {
    if (!enterLanHost(host_, hostAddress_)) {
      listening.set_value(false);
      return;
    }
    std::vector<int> listeners;
    // SO_REUSEADDR lets the port be bound again while connections from an earlier run are still in
    // TIME_WAIT.
    for (const std::string& address : addresses_) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int on = 1;
      const sockaddr_in bound = addressOf(address, port_);
      if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
          ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 || ::listen(fd, 512) != 0) {
        // On any failure the listeners opened so far are closed and false is reported.
        if (fd >= 0) ::close(fd);
        for (int open : listeners) ::close(open);
        listening.set_value(false);
        return;
      }
      listeners.push_back(fd);
    }
    listening.set_value(true);
    serve(std::move(listeners));
  });
  if (started.get()) return true;
  // The thread has already returned; joining it here leaves `server_` not joinable.
  server_.join();
  return false;
}

void EventListeners::serve(std::vector<int> listeners) {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  for (int fd : listeners) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
  }
  // Lets the event loop tell listening descriptors from accepted connections.
  const std::unordered_map<int, bool> isListener = [&] {
    std::unordered_map<int, bool> map;
    for (int fd : listeners) map[fd] = true;
    return map;
  }();
  // Every open connection has an entry, even before any bytes arrive (see `pending[connection]`
  // below), so its size counts open connections.
  std::unordered_map<int, std::string> pending;  // connection -> bytes read
  auto drop = [&](int fd) {
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    pending.erase(fd);
  };
  epoll_event events[64];
  while (!stopping_) {
    // The 100 ms time-out bounds how long a set `stopping_` goes unnoticed.
    const int ready = ::epoll_wait(epoll, events, 64, 100);
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (isListener.count(fd)) {
        // One readiness event can stand for many waiting connections, so accept4 runs until it
        // fails, as it does with EAGAIN on this non-blocking listener.
        for (;;) {
          const int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (connection < 0) break;
          if (pending.size() >= kMaxOpenConnections) {
            ::close(connection);
            continue;
          }
          epoll_event event{};
          event.events = EPOLLIN;
          event.data.fd = connection;
          ::epoll_ctl(epoll, EPOLL_CTL_ADD, connection, &event);
          pending[connection];
        }
        continue;
      }
      // One recv per event. epoll is level-triggered here, so bytes still unread are reported
      // again on the next wait.
      char buffer[8192];
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        drop(fd);
        continue;
      }
      std::string& bytes = pending[fd];
      bytes.append(buffer, static_cast<size_t>(got));
      // Any complete request gets the same 200 and close, whatever its method or path. Only those
      // starting "NOTIFY " are counted.
      if (requestComplete(bytes)) {
        if (bytes.compare(0, 7, "NOTIFY ") == 0) ++notifies_;
        ::send(fd, kNotifyAnswer, sizeof kNotifyAnswer - 1, MSG_NOSIGNAL);
        drop(fd);
      } else if (bytes.size() > kMaxRequestBytes) {
        drop(fd);
      }
    }
  }
  while (!pending.empty()) drop(pending.begin()->first);
  for (int fd : listeners) ::close(fd);
  ::close(epoll);
}

SubscribeCount EventListeners::subscribe(const std::string& eventUrl, int count) {
  SubscribeCount total;
  // "http://a.b.c.d:port/path"
  const std::string rest = eventUrl.substr(eventUrl.find("//") + 2);
  const std::string hostHeader = rest.substr(0, rest.find('/'));
  const std::string target = rest.substr(hostHeader.size());
  const size_t colon = hostHeader.find(':');
  const sockaddr_in renderer =
      addressOf(hostHeader.substr(0, colon), colon == std::string::npos ? 80 : std::atoi(hostHeader.c_str() + colon + 1));
  // Captures by reference; the join below ends the thread before `total` is returned.
  std::thread subscriber([&] {
    if (!enterLanHost(host_, hostAddress_)) {
      total.failed = count;
      return;
    }
    for (int i = 0; i < count; ++i) {
      // Sequential. With 200 addresses, request 205 comes from addresses_[5] and names
      // /listener/205.
      switch (subscribeOnce(addresses_[static_cast<size_t>(i) % addresses_.size()], port_, target, renderer,
                            hostHeader, i)) {
        case SubscribeResult::accepted: ++total.accepted; break;
        case SubscribeResult::refused: ++total.refused; break;
        case SubscribeResult::failed: ++total.failed; break;
      }
    }
  });
  subscriber.join();
  return total;
}

}  // namespace tavrin::bench
