#pragma once
// Waits for a datagram socket to be readable, with a wake-up that other
// threads set to get the waiting threads out: a poll on the socket and an
// eventfd on POSIX, event objects on Windows.
#include <memory>

#include "os/socket_shim.h"

namespace tavrin {
namespace sock {

class ReadWait {
 public:
  enum class Outcome { readable, timedOut, woken, interrupted, failed };

  ReadWait();
  ~ReadWait();
  ReadWait(const ReadWait&) = delete;
  ReadWait& operator=(const ReadWait&) = delete;

  // False when the system gave none of what the wait needs.
  bool usable() const;
  // Makes the socket non-blocking and the one this wait watches; what a
  // socket watched before had left ready is forgotten.
  bool watch(socket_t socket);
  // timeoutMs below 0 waits without limit. The wake-up wins over a datagram.
  Outcome wait(socket_t socket, int timeoutMs);
  // The wake-up stays set until clearWake.
  void wake();
  void clearWake();

 private:
  struct Objects;
  const std::unique_ptr<Objects> objects_;
};

}  // namespace sock
}  // namespace tavrin
