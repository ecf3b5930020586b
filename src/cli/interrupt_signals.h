#pragma once
// Ctrl-C as an event the main thread waits for, so that ending is an ordinary
// return that frees everything. On Linux: SIGINT and SIGTERM are blocked in
// the thread that makes this object, and so in every thread it starts
// afterwards, and taken with sigtimedwait; no handler runs at an arbitrary
// point. On Windows: a console control handler (Ctrl-C, Ctrl-Break, the
// console closed, logoff, shutdown) sets an event; for the close of the
// console it holds the process, which Windows ends when the handler returns,
// until this object is destroyed or a few seconds have passed.
#include <memory>

namespace tavrin {

class InterruptSignals {
 public:
  InterruptSignals();
  // Restores the handling as it was.
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // Waits up to the seconds (negative: without end) for one of the signals;
  // true when one came, now or earlier.
  bool waitFor(double seconds);
  bool interrupted() const { return interrupted_; }

 private:
  struct Waiting;  // what the system waits with
  std::unique_ptr<Waiting> waiting_;
  bool interrupted_ = false;
};

}  // namespace tavrin
