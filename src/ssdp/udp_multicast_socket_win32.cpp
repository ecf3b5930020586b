#include "ssdp/udp_multicast_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "os/system_error_text.h"
#include "text/text_encoding.h"
#include "os/winsock_session.h"

namespace tavrin {
namespace {

constexpr int kDefaultBufferSize = 10240;
constexpr int kDefaultTimeoutMs = 1000;
// No IPv4 UDP datagram is longer, so a larger buffer would never be filled.
constexpr size_t kLargestBuffer = 65536;
// How long a send waits for room in the socket.
constexpr std::chrono::milliseconds kSendRoomWait(1000);

sockaddr_in ipv4Address(const std::string& dotted, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = inet_addr(dotted.c_str());
  return address;
}

SOCKET toSocket(std::intptr_t handle) { return handle < 0 ? INVALID_SOCKET : static_cast<SOCKET>(handle); }

// An event belongs to the sockets session, which is started first.
WSAEVENT createEvent() {
  startWinsock();
  return WSACreateEvent();
}

}  // namespace

// Two manual-reset event objects. Every socket that open creates reports
// FD_READ and FD_OOB on readEvent; wakeEvent is set while close or
// destruction wants the waiting threads out.
struct UdpMulticastSocket::Waits {
  Waits() : readEvent(createEvent()), wakeEvent(createEvent()) {}
  ~Waits() {
    if (readEvent != WSA_INVALID_EVENT) WSACloseEvent(readEvent);
    if (wakeEvent != WSA_INVALID_EVENT) WSACloseEvent(wakeEvent);
  }
  Waits(const Waits&) = delete;
  Waits& operator=(const Waits&) = delete;

  bool usable() const { return readEvent != WSA_INVALID_EVENT && wakeEvent != WSA_INVALID_EVENT; }

  const WSAEVENT readEvent;
  const WSAEVENT wakeEvent;
};

// Registers the calling thread as a user of the socket for the length of one
// receive or send, so that close and destruction never pull the socket away
// under it. The last thing it does is unlock the state mutex: after that the
// object may be gone.
class UdpMulticastSocket::Use {
 public:
  explicit Use(UdpMulticastSocket& owner) : owner_(owner) {
    std::lock_guard<std::mutex> lock(owner_.stateMutex_);
    socket_ = toSocket(owner_.socket_);
    if (socket_ != INVALID_SOCKET) ++owner_.users_;
  }
  ~Use() {
    if (socket_ == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> lock(owner_.stateMutex_);
    if (--owner_.users_ == 0) owner_.unused_.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  SOCKET socket() const { return socket_; }

 private:
  UdpMulticastSocket& owner_;
  SOCKET socket_ = INVALID_SOCKET;
};

UdpMulticastSocket::UdpMulticastSocket(std::function<void(const std::string&)> report)
    : report_(std::move(report)), waits_(std::make_unique<Waits>()) {}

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
    const SOCKET handle = WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) return false;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      socket_ = static_cast<std::intptr_t>(handle);
    }
    // A datagram that came for the previous socket and was never read left
    // the event set; the new socket starts with it clear. The association
    // also makes the socket non-blocking.
    WSAResetEvent(waits_->readEvent);
    if (WSAEventSelect(handle, waits_->readEvent, FD_READ | FD_OOB) != 0) return false;
    const DWORD one = 1;
    const char* oneBytes = reinterpret_cast<const char*>(&one);
    if (broadcast && setsockopt(handle, SOL_SOCKET, SO_BROADCAST, oneBytes, sizeof one) != 0) return false;
    if (multicast) {
      if (setsockopt(handle, IPPROTO_IP, IP_MULTICAST_LOOP, oneBytes, sizeof one) != 0) {
        const int error = WSAGetLastError();
        failure = utf8ToGbk("设置回环失败：") + systemErrorText(error);
      } else {
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = inet_addr(groupAddress.c_str());
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                       sizeof membership) != 0) {
          const int error = WSAGetLastError();
          failure = utf8ToGbk("加入组播失败：") + systemErrorText(error);
        }
      }
    }
    if (!failure) {
      sockaddr_in local = ipv4Address(bindAddress.empty() ? "0.0.0.0" : bindAddress, std::max(port, 0));
      if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return true;
      const int error = WSAGetLastError();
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
  if (use.socket() == INVALID_SOCKET || data.size() > kLargestBuffer) return false;
  sockaddr_in to = ipv4Address(address, port);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kSendRoomWait;
  for (;;) {
    const int sent = ::sendto(use.socket(), data.data(), static_cast<int>(data.size()), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent != SOCKET_ERROR) return static_cast<size_t>(sent) == data.size();
    // The socket is non-blocking, and a datagram that finds no room (or, on
    // wine, another thread's send still under way) is refused whole: it is
    // sent again once the socket can take it, within a bounded time.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(use.socket(), &writable);
    timeval wait{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
    if (::select(0, nullptr, &writable, nullptr, &wait) == SOCKET_ERROR) return false;
  }
}

UdpReceiveResult UdpMulticastSocket::receive(int bufferSize, int timeoutMs) {
  Use use(*this);
  UdpReceiveResult result;
  if (use.socket() == INVALID_SOCKET || !waits_->usable()) return result;

  using Clock = std::chrono::steady_clock;
  const int waitMs = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  const size_t size = bufferSize < 1 ? kDefaultBufferSize : static_cast<size_t>(bufferSize);
  std::string buffer(std::min(size, kLargestBuffer), '\0');
  // The wake-up comes first: when both are set, close wins.
  const WSAEVENT events[2] = {waits_->wakeEvent, waits_->readEvent};
  for (;;) {
    DWORD remainingMs = WSA_INFINITE;
    if (waitMs >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      remainingMs = static_cast<DWORD>(std::max<decltype(left)>(left, 0));
    }
    const DWORD waited = WSAWaitForMultipleEvents(2, events, FALSE, remainingMs, FALSE);
    if (waited == WSA_WAIT_TIMEOUT) {
      result.ok = true;
      return result;
    }
    if (waited != WSA_WAIT_EVENT_0 + 1) return result;

    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(use.socket(), waits_->readEvent, &happened) != 0) return result;
    if ((happened.lNetworkEvents & FD_READ) && happened.iErrorCode[FD_READ_BIT] != 0) return result;
    if ((happened.lNetworkEvents & FD_OOB) && happened.iErrorCode[FD_OOB_BIT] != 0) return result;

    sockaddr_in from{};
    int fromLength = sizeof from;
    const int got = ::recvfrom(use.socket(), buffer.data(), static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      // An event with nothing behind it (the datagram went to discardWaiting
      // meanwhile): wait again for the time left, as for a signal on Linux.
      if (error == WSAEWOULDBLOCK) continue;
      // A datagram longer than the buffer: the system has dropped the rest
      // of it, and the socket goes on.
      if (error == WSAEMSGSIZE) result.discarded = true;
      result.length = -1;
      return result;
    }
    if (got == 0) {
      result.discarded = true;
      return result;
    }
    buffer.resize(static_cast<size_t>(got));
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    result.ok = true;
    result.received = true;
    result.data = std::move(buffer);
    result.length = got;
    result.senderAddress = dotted;
    result.senderPort = ntohs(from.sin_port);
    return result;
  }
}

int UdpMulticastSocket::discardWaiting(int limit) {
  Use use(*this);
  int discarded = 0;
  char byte;
  // The socket is non-blocking. A datagram longer than the one byte read is
  // dropped whole, with WSAEMSGSIZE.
  while (use.socket() != INVALID_SOCKET && discarded < limit) {
    if (::recv(use.socket(), &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) break;
    ++discarded;
  }
  return discarded;
}

// Called with lifecycleMutex_ held.
void UdpMulticastSocket::closeSocket() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  const SOCKET handle = toSocket(socket_);
  socket_ = -1;
  waitUntilUnused(lock);
  lock.unlock();
  // Closing also ends the socket's association with readEvent.
  if (handle != INVALID_SOCKET) ::closesocket(handle);
}

// The wake-up event stays set until every user has left, so a receiver that
// has registered but not yet reached the wait cannot miss it; and every user
// leaves promptly (send never blocks), so the wait is short.
void UdpMulticastSocket::waitUntilUnused(std::unique_lock<std::mutex>& lock) {
  if (users_ == 0) return;
  WSASetEvent(waits_->wakeEvent);
  unused_.wait(lock, [this] { return users_ == 0; });
  WSAResetEvent(waits_->wakeEvent);
}

}  // namespace tavrin
