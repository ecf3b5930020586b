#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures/command_time_limit.h"
#include "host/command_runner.h"
#include "host/pending_events.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

using std::chrono::milliseconds;

TEST(RunCommandOnWindows, ReturnsWhatCmdPrintsInArrivalOrderWithItsExitStatus) {
  struct Case {
    std::string command;
    std::string output;
    int exitStatus;
  } cases[] = {
      {"rem nothing", "", 0},
      {"echo one& echo two", "one\r\ntwo\r\n", 0},
      // cmd keeps the blank before a redirection in what echo prints.
      {"echo out& echo err 1>&2& echo out2", "out\r\nerr \r\nout2\r\n", 0},
      {"echo before& exit /b 3", "before\r\n", 3},
      {"nosuchcommand-tavrin 2>nul", "", 9009},
      // Standard input is NUL: a command that reads it ends at once.
      {"more", "", 0},
      // A command line with quotes of its own, first and last, runs as given.
      {"\"%ComSpec%\" /d /c \"echo inner\"", "inner\r\n", 0},
      {std::string("echo a\0b", 8), "", -1},
      {"echo " + std::string(40000, 'a'), "", -1},  // longer than CreateProcess takes
  };
  for (const Case& c : cases) {
    const CommandResult result = runCommandWithStatus(c.command);
    EXPECT_EQ(result.output, c.output) << c.command.substr(0, 40);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.command.substr(0, 40);
    EXPECT_EQ(runCommand(c.command), c.output) << c.command.substr(0, 40);
  }
}

TEST(RunCommandOnWindows, CollectsMoreThanThePipeHoldsWithoutLoss) {
  // Some 30 KiB in lines of a hundred bytes and more: the pipe holds 4 KiB.
  const std::string filler(100, 'x');
  std::string expected;
  for (int i = 1; i <= 300; ++i) expected += std::to_string(i) + " " + filler + "\r\n";
  const std::string output = runCommand("for /l %i in (1,1,300) do @echo %i " + filler);
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected);
}

TEST(RunCommandOnWindows, EndsACommandThatNeverExitsAtTheTimeLimit) {
  // Long enough for wine to start two interpreters.
  testing::CommandTimeLimit limit(milliseconds(5000));
  // The endless loop runs in a second interpreter: the whole job is ended,
  // not only the first one.
  const CommandResult result = runCommandWithStatus("echo started& cmd /d /c \"for /l %i in (0,0,1) do @rem\"");
  EXPECT_EQ(result.output, "started\r\n");
  EXPECT_EQ(result.exitStatus, -1);
}

TEST(RunCommandOnWindows, TakesTheCommandLineAsGbk) {
  wchar_t directory[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, directory), 0u);
  const std::string name = utf8ToGbk("tavrin-电视-") + std::to_string(::GetCurrentProcessId());
  const std::wstring path = std::wstring(directory) + wideFromUtf8(gbkToUtf8(name));
  ::DeleteFileW(path.c_str());
  const std::string folder = utf8ToGbk(utf8FromWide(directory));
  EXPECT_EQ(runCommandWithStatus("cd /d \"" + folder + "\"& echo x> \"" + name + "\"").exitStatus, 0);
  EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  ::DeleteFileW(path.c_str());
}

TEST(RunCommandOnWindows, LetsTheGuiHandleEventsWhileItWaits) {
  int calls = 0;
  PendingEventsHook previous = setPendingEventsHook([&calls] { ++calls; });
  EXPECT_EQ(runCommand("(for /l %i in (1,1,2000) do @rem)& echo x"), "x\r\n");
  setPendingEventsHook(previous);
  EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace tavrin
