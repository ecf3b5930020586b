/*
 * Blocks SIGINT and SIGTERM for the constructing thread and keeps the mask it replaced; the
 * destructor puts that mask back. waitFor then takes the signals with sigtimedwait and never
 * through a handler. Threads started later inherit the blocked mask, so a signal stays pending
 * until waitFor takes it. Once one has come, interrupted_ stays set and every later wait returns
 * at once.
 */
#include "cli/interrupt_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

namespace tavrin {

struct InterruptSignals::Waiting {
  sigset_t signals;
  sigset_t previous;
};

InterruptSignals::InterruptSignals() : waiting_(new Waiting) {
  sigemptyset(&waiting_->signals);
  sigaddset(&waiting_->signals, SIGINT);
  sigaddset(&waiting_->signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &waiting_->signals, &waiting_->previous);
}

InterruptSignals::~InterruptSignals() { pthread_sigmask(SIG_SETMASK, &waiting_->previous, nullptr); }

bool InterruptSignals::waitFor(double seconds) {
  if (interrupted_) return true;
  using Clock = std::chrono::steady_clock;
  const bool endless = seconds < 0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(endless ? 0 : seconds));
  // Each pass works out the time left again, so a wait cut short by something else, such as EINTR,
  // goes on for only the remainder. An endless wait runs in hour-long slices.
  for (;;) {
    timespec timeout{};
    if (endless) {
      timeout.tv_sec = 3600;
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (left < 0) return false;
      // With 2.5 s left this gives tv_sec 2 and tv_nsec 500000000.
      timeout.tv_sec = static_cast<time_t>(left / 1000000000);
      timeout.tv_nsec = static_cast<long>(left % 1000000000);
    }
    const int signal = sigtimedwait(&waiting_->signals, nullptr, &timeout);
    if (signal == SIGINT || signal == SIGTERM) {
      interrupted_ = true;
      return true;
    }
    // EAGAIN means the timeout ran out. An endless wait simply starts another slice.
    if (signal < 0 && errno == EAGAIN && !endless) return false;
  }
}

}  // namespace tavrin
