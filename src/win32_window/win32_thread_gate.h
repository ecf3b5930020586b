#pragma once
// Runs work on the GUI thread while the calling thread waits, the way a
// window message sent from another thread does, but through a queue of our
// own and a posted wake-up, so that exit can refuse it: once the gate
// closes, waiting callers are released without their work and later calls
// return at once. The GUI thread can then stop the threads that call it
// without waiting for them while they wait for it.
#include <functional>
#include <memory>

namespace tavrin {

class Win32ThreadGate {
 public:
  // Made on the GUI thread: the thread whose message loop runs the work.
  Win32ThreadGate();

  // On the GUI thread the work runs at once. From another thread it is
  // queued to the GUI thread and the caller waits until it has run; false
  // (work not run) when the gate is or becomes closed first.
  bool run(const std::function<void()>& work) const;

  // Queues the work to the GUI thread and returns at once; pieces of work
  // run in the order they were posted, and not at all once the gate has
  // closed. For callers that must never wait for the GUI thread.
  void post(std::function<void()> work) const;

  // Closes the gate; call on the GUI thread when exit begins.
  void close() const;
  bool isClosed() const;

  bool onGuiThread() const;

 private:
  struct Shared;
  // Copies share one gate.
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin
