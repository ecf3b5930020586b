#pragma once
// The Qt window's thread gate: work for the GUI thread is queued to the
// application object's event loop.
#include <functional>
#include <memory>

#include "app/thread_gate.h"

namespace tavrin {

class GuiThreadGate : public ThreadGate {
 public:
  GuiThreadGate();

  bool run(const std::function<void()>& work) const override;
  void post(std::function<void()> work) const override;
  void close() const override;
  bool isClosed() const override;

  static bool onGuiThread();

 private:
  struct Shared;
  // Copies share one gate; queued work keeps it alive.
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin
