/*
 * Waits by polling the watched socket together with one eventfd; wake adds to the eventfd's
 * counter and clearWake reads it back to zero.
 */
#include "os/socket_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {
namespace sock {

// An eventfd, readable while the wake-up is set.
struct ReadWait::Objects {
  Objects() : wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Objects() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  const int wakeFd;
};

ReadWait::ReadWait() : objects_(std::make_unique<Objects>()) {}
ReadWait::~ReadWait() = default;

bool ReadWait::usable() const { return objects_->wakeFd >= 0; }

// Only sets O_NONBLOCK; nothing about the socket is kept here, and wait takes the socket again on
// each call.
bool ReadWait::watch(socket_t socket) {
  const int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

ReadWait::Outcome ReadWait::wait(socket_t socket, int timeoutMs) {
  pollfd waits[2] = {{socket, POLLIN | POLLPRI, 0}, {objects_->wakeFd, POLLIN, 0}};
  const int ready = ::poll(waits, 2, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready == 0) return Outcome::timedOut;
  if (ready < 0) return errno == EINTR ? Outcome::interrupted : Outcome::failed;
  // The eventfd is checked before the socket, so a set wake-up gives woken even when a datagram is
  // also waiting.
  if (waits[1].revents != 0) return Outcome::woken;
  return waits[0].revents == POLLIN || waits[0].revents == POLLPRI ? Outcome::readable : Outcome::failed;
}

void ReadWait::wake() {
  if (usable()) eventfd_write(objects_->wakeFd, 1);
}

void ReadWait::clearWake() {
  // With the eventfd non-blocking, this read returns at once when no wake is set; otherwise it
  // clears however many wakes came.
  eventfd_t drained = 0;
  if (usable()) eventfd_read(objects_->wakeFd, &drained);
}

}  // namespace sock
}  // namespace tavrin
