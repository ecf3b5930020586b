#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "cli/interrupt_signals.h"

namespace tavrin {
namespace {

// Ctrl-C on the program's console reaches the waiting thread as an event,
// and the process goes on to end through its own cleanup.
TEST(InterruptSignalsOnWindows, TakesCtrlCOfTheConsole) {
  ::AllocConsole();  // fails when the program has one already
  InterruptSignals signals;
  EXPECT_FALSE(signals.waitFor(0.05));
  EXPECT_FALSE(signals.interrupted());
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) GTEST_SKIP() << "no console to send Ctrl-C on";
  EXPECT_TRUE(signals.waitFor(30));
  EXPECT_TRUE(signals.interrupted());
  EXPECT_TRUE(signals.waitFor(0));
}

}  // namespace
}  // namespace tavrin
