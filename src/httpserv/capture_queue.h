#pragma once
// Hands what each cast carried to the capture routine, on a thread of its
// own, one capture at a time and in the order they were added. A cast is
// answered once its capture waits here: a routine that blocks (a terminal
// nobody reads, a busy window) holds up no answer, and a cast can be
// answered on the server's network thread. The queue holds a bounded amount;
// casts beyond it wait on a worker thread for room. Should no thread be
// had, the routine runs in add instead, and casts never find room (so that
// they are all answered on workers).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "httpserv/cast_capture.h"

namespace tavrin {

// Receives what each cast carried (its URI a GBK text, XML entities
// resolved).
using CaptureRoutine = std::function<void(const CastCapture& capture)>;

// Captures (and their bytes) that may wait for the routine before further
// casts wait for room.
constexpr size_t kCaptureQueueLength = 64;
constexpr size_t kCaptureQueueBytes = 8 * 1024 * 1024;

class CaptureQueue {
 public:
  explicit CaptureQueue(CaptureRoutine routine);
  // Closes without waiting.
  ~CaptureQueue();
  CaptureQueue(const CaptureQueue&) = delete;
  CaptureQueue& operator=(const CaptureQueue&) = delete;

  // True when a capture added now leaves the queue within its bounds.
  bool hasRoom() const;
  // Waits until there is room or the queue is closed; false when closed.
  // Never on a network thread: the routine may not return for long.
  bool waitForRoom() const;
  // Queues the capture and returns at once, also beyond the bounds (by the
  // few threads that saw room at the same moment); after close it is
  // dropped, as its cast's answer is.
  void add(CastCapture capture);
  // Takes no more captures and waits up to `grace` for the routine to take
  // those already queued; false when it did not get to all of them in time
  // (it still gets them, on its own thread, should it ever return).
  bool close(std::chrono::milliseconds grace);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavrin
