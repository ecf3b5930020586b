#pragma once
// The native window's thread gate: work for the GUI thread waits in a queue
// of our own, woken by a message posted to a message-only window, so that
// every message loop of the GUI thread (modal ones included) runs it and
// exit can refuse it.
#include <functional>
#include <memory>

#include "app/thread_gate.h"

namespace tavrin {

class Win32ThreadGate : public ThreadGate {
 public:
  // Made on the GUI thread: the thread whose message loop runs the work.
  Win32ThreadGate();

  bool run(const std::function<void()>& work) const override;
  void post(std::function<void()> work) const override;
  void close() const override;
  bool isClosed() const override;

  bool onGuiThread() const;

 private:
  struct Shared;
  // Copies share one gate.
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin
