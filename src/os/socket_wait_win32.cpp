#include "os/socket_wait.h"

#include "os/winsock_session.h"

namespace tavrin {
namespace sock {
namespace {

// An event belongs to the sockets session, which is started first.
WSAEVENT createEvent() {
  startWinsock();
  return WSACreateEvent();
}

}  // namespace

// Two manual-reset event objects: the watched socket reports FD_READ and
// FD_OOB on readEvent; wakeEvent is the wake-up.
struct ReadWait::Objects {
  Objects() : readEvent(createEvent()), wakeEvent(createEvent()) {}
  ~Objects() {
    if (readEvent != WSA_INVALID_EVENT) WSACloseEvent(readEvent);
    if (wakeEvent != WSA_INVALID_EVENT) WSACloseEvent(wakeEvent);
  }
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  const WSAEVENT readEvent;
  const WSAEVENT wakeEvent;
};

ReadWait::ReadWait() : objects_(std::make_unique<Objects>()) {}
ReadWait::~ReadWait() = default;

bool ReadWait::usable() const {
  return objects_->readEvent != WSA_INVALID_EVENT && objects_->wakeEvent != WSA_INVALID_EVENT;
}

// A datagram that came for the previous socket and was never read left the
// event set; the new socket starts with it clear. The association also makes
// the socket non-blocking.
bool ReadWait::watch(socket_t socket) {
  WSAResetEvent(objects_->readEvent);
  return WSAEventSelect(socket, objects_->readEvent, FD_READ | FD_OOB) == 0;
}

ReadWait::Outcome ReadWait::wait(socket_t socket, int timeoutMs) {
  // The wake-up comes first: when both are set, it wins.
  const WSAEVENT events[2] = {objects_->wakeEvent, objects_->readEvent};
  const DWORD limit = timeoutMs < 0 ? WSA_INFINITE : static_cast<DWORD>(timeoutMs);
  const DWORD waited = WSAWaitForMultipleEvents(2, events, FALSE, limit, FALSE);
  if (waited == WSA_WAIT_TIMEOUT) return Outcome::timedOut;
  if (waited == WSA_WAIT_EVENT_0) return Outcome::woken;
  if (waited != WSA_WAIT_EVENT_0 + 1) return Outcome::failed;
  WSANETWORKEVENTS happened{};
  if (WSAEnumNetworkEvents(socket, objects_->readEvent, &happened) != 0) return Outcome::failed;
  if ((happened.lNetworkEvents & FD_READ) && happened.iErrorCode[FD_READ_BIT] != 0) return Outcome::failed;
  if ((happened.lNetworkEvents & FD_OOB) && happened.iErrorCode[FD_OOB_BIT] != 0) return Outcome::failed;
  return Outcome::readable;
}

void ReadWait::wake() { WSASetEvent(objects_->wakeEvent); }

void ReadWait::clearWake() { WSAResetEvent(objects_->wakeEvent); }

}  // namespace sock
}  // namespace tavrin
