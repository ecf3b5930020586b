#include "cli/interrupt_signals.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrin {
namespace {

// Windows ends the process this long after a close, logoff or shutdown event
// at the latest; the handler gives back a little before that.
constexpr DWORD kCloseHoldMs = 4500;

// The handler is one for the process, and so are the events it sets: made
// once, they outlive every handler call.
struct ControlEvents {
  HANDLE interrupt = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ControlEvents() = default;
  ControlEvents(const ControlEvents&) = delete;
  ControlEvents& operator=(const ControlEvents&) = delete;
  ~ControlEvents() {
    if (interrupt != nullptr) ::CloseHandle(interrupt);
    if (finished != nullptr) ::CloseHandle(finished);
  }
  bool ready() const { return interrupt != nullptr && finished != nullptr; }
};

ControlEvents& controlEvents() {
  static ControlEvents events;
  return events;
}

BOOL WINAPI onConsoleControl(DWORD type) {
  ControlEvents& events = controlEvents();
  ::SetEvent(events.interrupt);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // Returning lets Windows end the process at once: wait until the main
    // thread has come back through its own cleanup.
    ::WaitForSingleObject(events.finished, kCloseHoldMs);
  }
  return TRUE;
}

}  // namespace

struct InterruptSignals::Waiting {
  bool installed = false;
};

InterruptSignals::InterruptSignals() : waiting_(new Waiting) {
  ControlEvents& events = controlEvents();
  if (!events.ready()) return;
  ::ResetEvent(events.interrupt);
  ::ResetEvent(events.finished);
  waiting_->installed = ::SetConsoleCtrlHandler(onConsoleControl, TRUE) != FALSE;
}

InterruptSignals::~InterruptSignals() {
  if (!waiting_->installed) return;
  ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
  // A handler holding the process for a close lets it end now.
  ::SetEvent(controlEvents().finished);
}

bool InterruptSignals::waitFor(double seconds) {
  if (interrupted_) return true;
  HANDLE interrupt = controlEvents().interrupt;
  if (interrupt == nullptr) {
    // Nothing can arrive: wait out the time so that callers do not spin.
    if (seconds >= 0) ::Sleep(static_cast<DWORD>(std::lround(std::min(seconds, 86400.0) * 1000)));
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const bool endless = seconds < 0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(endless ? 0 : seconds));
  for (;;) {
    DWORD timeout = INFINITE;
    if (!endless) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) return false;
      timeout = static_cast<DWORD>(std::min<long long>(left, 3600 * 1000));
    }
    const DWORD result = ::WaitForSingleObject(interrupt, timeout);
    if (result == WAIT_OBJECT_0) {
      interrupted_ = true;
      return true;
    }
    if (result == WAIT_FAILED) return false;
  }
}

}  // namespace tavrin
