#include "ssdp/udp_multicast_socket.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "os/socket_shim.h"
#include "os/socket_wait.h"
#include "os/system_error_text.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

constexpr int kDefaultBufferSize = 10240;
constexpr int kDefaultTimeoutMs = 1000;
// No IPv4 UDP datagram is longer, so a larger buffer would never be filled.
constexpr size_t kLargestBuffer = 65536;
// How long a send waits for room in the socket.
constexpr std::chrono::milliseconds kSendRoomWait(1000);

using Clock = std::chrono::steady_clock;

// The milliseconds left until the deadline, at least 0; -1 without one.
int millisecondsLeft(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

// Registers the calling thread as a user of the socket for the length of one
// receive or send, so that close and destruction never pull the socket away
// under it. The last thing it does is unlock the state mutex: after that the
// object may be gone.
class UdpMulticastSocket::Use {
 public:
  explicit Use(UdpMulticastSocket& owner) : owner_(owner) {
    std::lock_guard<std::mutex> lock(owner_.stateMutex_);
    socket_ = static_cast<sock::socket_t>(owner_.socket_);
    if (socket_ != sock::kNone) ++owner_.users_;
  }
  ~Use() {
    if (socket_ == sock::kNone) return;
    std::lock_guard<std::mutex> lock(owner_.stateMutex_);
    if (--owner_.users_ == 0) owner_.unused_.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  sock::socket_t socket() const { return socket_; }

 private:
  UdpMulticastSocket& owner_;
  sock::socket_t socket_ = sock::kNone;
};

UdpMulticastSocket::UdpMulticastSocket(std::function<void(const std::string&)> report)
    : report_(std::move(report)), waits_(std::make_unique<sock::ReadWait>()) {}

UdpMulticastSocket::~UdpMulticastSocket() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  closeSocket();
}

bool UdpMulticastSocket::open(const std::string& bindAddress, int port, bool broadcast, bool multicast,
                              const std::string& groupAddress) {
  std::optional<std::string> failure;
  {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    closeSocket();
    if (!waits_->usable()) return false;
    const sock::socket_t handle = sock::open(SOCK_DGRAM);
    if (handle == sock::kNone) return false;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      socket_ = static_cast<std::intptr_t>(handle);
    }
    if (!waits_->watch(handle)) return false;
    if (broadcast && !sock::setOption(handle, SOL_SOCKET, SO_BROADCAST, 1)) return false;
    if (multicast) {
      if (!sock::setOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 1)) {
        const int error = sock::lastError();
        failure = utf8ToGbk("设置回环失败：") + systemErrorText(error);
      } else {
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = inet_addr(groupAddress.c_str());
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (!sock::setOption(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership)) {
          const int error = sock::lastError();
          failure = utf8ToGbk("加入组播失败：") + systemErrorText(error);
        }
      }
    }
    if (!failure) {
      if (sock::bind(handle, sock::ipv4Address(bindAddress.empty() ? "0.0.0.0" : bindAddress, std::max(port, 0)))) {
        return true;
      }
      const int error = sock::lastError();
      failure = systemErrorText(error);
      closeSocket();
    }
  }
  // Reported outside the lock: the routine may block on a message box, and
  // may even use this object.
  if (report_) report_(*failure);
  return false;
}

void UdpMulticastSocket::close() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  closeSocket();
}

bool UdpMulticastSocket::send(const std::string& data, const std::string& address, int port) {
  Use use(*this);
  if (use.socket() == sock::kNone || data.size() > kLargestBuffer) return false;
  const sockaddr_in to = sock::ipv4Address(address, port);
  const Clock::time_point deadline = Clock::now() + kSendRoomWait;
  for (;;) {
    const long sent = sock::sendTo(use.socket(), data, to);
    if (sent >= 0) return static_cast<size_t>(sent) == data.size();
    // The socket is non-blocking, and a datagram that finds no room (or, on
    // wine, another thread's send still under way) is refused whole: it is
    // sent again once the socket can take it, within a bounded time.
    if (!sock::wouldBlock(sock::lastError())) return false;
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !sock::waitWritable(use.socket(), left)) return false;
  }
}

UdpReceiveResult UdpMulticastSocket::receive(int bufferSize, int timeoutMs) {
  Use use(*this);
  UdpReceiveResult result;
  if (use.socket() == sock::kNone || !waits_->usable()) return result;

  const int waitMs = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  const size_t size = bufferSize < 1 ? kDefaultBufferSize : static_cast<size_t>(bufferSize);
  std::string buffer(std::min(size, kLargestBuffer), '\0');
  for (;;) {
    switch (waits_->wait(use.socket(), millisecondsLeft(waitMs >= 0, deadline))) {
      case sock::ReadWait::Outcome::readable:
        break;
      case sock::ReadWait::Outcome::timedOut:
        result.ok = true;
        return result;
      // A signal is no failure of the wait: wait again for the time left.
      case sock::ReadWait::Outcome::interrupted:
        continue;
      case sock::ReadWait::Outcome::woken:
      case sock::ReadWait::Outcome::failed:
        return result;
    }

    sockaddr_in from{};
    const sock::DatagramRead read = sock::readFrom(use.socket(), buffer, from);
    // Readiness with nothing behind it (the datagram went to discardWaiting
    // meanwhile): wait again for the time left.
    if (read.error != 0 && sock::wouldBlock(read.error)) continue;
    if (read.tooLong || read.length == 0) {
      // The datagram is dropped, and the socket goes on.
      result.discarded = true;
      result.length = read.tooLong ? -1 : 0;
      return result;
    }
    if (read.length < 0) {
      result.length = -1;
      return result;
    }
    buffer.resize(static_cast<size_t>(read.length));
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    result.ok = true;
    result.received = true;
    result.data = std::move(buffer);
    result.length = static_cast<int>(read.length);
    result.senderAddress = dotted;
    result.senderPort = ntohs(from.sin_port);
    return result;
  }
}

int UdpMulticastSocket::discardWaiting(int limit) {
  Use use(*this);
  int discarded = 0;
  while (use.socket() != sock::kNone && discarded < limit && sock::dropOne(use.socket())) ++discarded;
  return discarded;
}

// Called with lifecycleMutex_ held.
void UdpMulticastSocket::closeSocket() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  const sock::socket_t handle = static_cast<sock::socket_t>(socket_);
  socket_ = -1;
  waitUntilUnused(lock);
  lock.unlock();
  // On Windows closing also ends the socket's association with the wait.
  if (handle != sock::kNone) sock::close(handle);
}

// The wake-up stays set until every user has left, so a receiver that has
// registered but not yet reached the wait cannot miss it; and every user
// leaves promptly (a send waits a bounded time), so the wait is short.
void UdpMulticastSocket::waitUntilUnused(std::unique_lock<std::mutex>& lock) {
  if (users_ == 0) return;
  waits_->wake();
  unused_.wait(lock, [this] { return users_ == 0; });
  waits_->clearWake();
}

}  // namespace tavrin
