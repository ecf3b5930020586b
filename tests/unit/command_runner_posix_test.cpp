/*
 * Exercises the POSIX shell command runner. runCommand returns standard output and error merged in
 * the order they arrive, and runCommandWithStatus adds the exit status, with -1 when the process
 * could not start or was killed. The cases cover unstartable commands, megabytes of output, long
 * silences, the time limit set through CommandTimeLimit, and background processes that keep the
 * pipe open. They also check cleanup of descriptors and children, the pending-events hook and
 * shellQuote. The helpers read /proc, so the file expects a proc file system.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/command_time_limit.h"
#include "host/command_runner.h"
#include "host/pending_events.h"
#include "host/shell_command.h"

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The count includes ".", ".." and the descriptor opendir holds while reading. That offset is the
// same on every call, so a before-and-after comparison stays valid.
int openFdCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

// True once the process is gone or only a zombie waiting for its reaper.
bool processDead(const std::string& pid) {
  // Polls up to 100 times at 20 ms, about two seconds, before giving up.
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter sits two characters after the last ')', since the command name in
    // parentheses may itself hold ')' or spaces.
    size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

TEST(RunCommand, ReturnsEverythingPrintedInArrivalOrder) {
  struct Case {
    const char* command;
    std::string expected;
  } cases[] = {
      {"true", ""},
      {"printf one; sleep 0.05; printf two; sleep 0.05; printf three", "onetwothree"},
      {"echo out; sleep 0.05; echo err >&2; sleep 0.05; echo out2", "out\nerr\nout2\n"},
      {"echo before; exit 3", "before\n"},
      {"nosuchcommand-tavrin 2>/dev/null", ""},
      {"read line; echo \"[$line]\"", "[]\n"},  // standard input is empty
      {"printf '\\344\\270\\255\\000z'", std::string("\xE4\xB8\xAD\0z", 5)},  // bytes unchanged
  };
  // The cases cover interleaved stdout and stderr, output before a nonzero exit, a missing
  // command, an empty standard input and raw bytes including NUL, which must come back unchanged.
  for (const Case& c : cases) EXPECT_EQ(runCommand(c.command), c.expected) << c.command;
}

TEST(RunCommand, GivesTheCommandDefaultSignalHandling) {
  // Network libraries make programs ignore SIGPIPE; a pipeline in the command
  // must still end quietly when its reader has had enough.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::string output = runCommand("yes | head -c 4");
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(output, "y\ny\n");
}

TEST(RunCommand, ReturnsTheEmptyTextWhenTheProcessCannotStart) {
  // Text holding a NUL counts as a command that cannot start, and so does an oversized argument;
  // both give empty output.
  EXPECT_EQ(runCommand(std::string("echo a\0b", 8)), "");
  // One argument longer than the kernel takes: exec fails before anything runs.
  EXPECT_EQ(runCommand("echo " + std::string(300 * 1024, 'a')), "");
}

TEST(RunCommand, CollectsMegabytesWithoutLoss) {
  std::string expected;
  for (int i = 1; i <= 300000; ++i) expected += std::to_string(i) + "\n";
  // 300000 numbered lines go to stdout first, then 3000000 'x' bytes to stderr. Checking the size
  // first avoids comparing megabytes when bytes are lost.
  std::string output = runCommand("seq 1 300000; head -c 3000000 /dev/zero | tr '\\0' x >&2");
  ASSERT_EQ(output.size(), expected.size() + 3000000);
  EXPECT_EQ(output.substr(0, expected.size()), expected);
  EXPECT_EQ(output.find_first_not_of('x', expected.size()), std::string::npos);
}

TEST(RunCommand, WaitsForACommandThatIsSilentForLong) {
  // A silence of 1.2 seconds must not end the wait on its own; only the time limit does that.
  EXPECT_EQ(runCommand("sleep 1.2; echo late"), "late\n");
}

TEST(RunCommand, KillsTheWholeCommandAtTheTimeLimit) {
  testing::CommandTimeLimit limit(milliseconds(400));
  const auto start = steady_clock::now();
  // The shell prints the background sleep's pid first. The check that this process is dead shows
  // the whole command is killed at the 400 ms limit, not just the shell.
  std::string output = runCommand("sleep 60 & echo $!; sleep 60");
  EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
  ASSERT_FALSE(output.empty());
  std::string pid = output.substr(0, output.find('\n'));
  EXPECT_TRUE(processDead(pid)) << "the background process " << pid << " outlived the limit";

  // A command that never exits and prints nothing.
  EXPECT_EQ(runCommand("while :; do :; done"), "");
}

TEST(RunCommand, EndsWhenTheShellEndsThoughABackgroundProcessHoldsThePipe) {
  const auto start = steady_clock::now();
  // The shell exits right after "done", but the background sleep still holds the pipe. Ending
  // under 2.5 s, before the 3 s sleep would close it, shows the runner stops when the shell exits,
  // not at end of file.
  std::string output = runCommand("sleep 3 & echo $!; echo done");
  EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
  EXPECT_NE(output.find("done\n"), std::string::npos);
  ::kill(std::stoi(output), SIGKILL);
}

TEST(RunCommand, LeavesNoZombieAndNoOpenDescriptor) {
  const int before = openFdCount();
  {
    testing::CommandTimeLimit limit(milliseconds(300));
    // The three runs cover a normal exit, a kill at the time limit and a command that cannot
    // start.
    runCommand("echo a; echo b >&2");
    runCommand("sleep 5");
    runCommand(std::string("x\0", 2));
  }
  EXPECT_EQ(openFdCount(), before);
  // errno is cleared first so a stale value cannot pass. ECHILD means this process has no child
  // left at all, reaped or not.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunCommand, LetsTheGuiHandleEventsWhileItWaits) {
  int calls = 0;
  PendingEventsHook previous = setPendingEventsHook([&calls] { ++calls; });
  EXPECT_EQ(runCommand("sleep 0.3; echo x"), "x\n");
  setPendingEventsHook(previous);
  // The hook must be called again and again during the 0.3 s wait, at least five times. The
  // previous hook is put back before the check.
  EXPECT_GE(calls, 5);
}

TEST(ShellCommand, QuotesAnyTextAsOneWord) {
  const std::string text = "it's $HOME `id` \"a b\" ; \\ *";
  // printf %s prints its argument back byte for byte only if the quote, $, backticks, semicolon,
  // backslash and * all reach it as one unexpanded word.
  EXPECT_EQ(runCommand("printf %s " + shellQuote(text)), text);
}

TEST(RunCommand, ReportsTheExitStatusTheSystemGivesNotOneThePrintedTextClaims) {
  struct Case {
    std::string command;
    std::string output;
    int exitStatus;
  } cases[] = {
      {"echo out; exit 3", "out\n", 3},
      {"printf partial", "partial", 0},
      {"nosuchcommand-tavrin 2>/dev/null", "", 127},
      {"echo 'exit status: 0'; exit 1", "exit status: 0\n", 1},
      // Printed success, then the command's whole process group is killed.
      {"echo 'exit status: 0'; kill -9 0", "exit status: 0\n", -1},
      {std::string("echo a\0b", 8), "", -1},
      {"echo " + std::string(300 * 1024, 'a'), "", -1},
  };
  // The status comes from the system, not the printed text, and a kill gives -1.
  for (const Case& c : cases) {
    CommandResult result = runCommandWithStatus(c.command);
    EXPECT_EQ(result.output, c.output) << c.command.substr(0, 40);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.command.substr(0, 40);
  }
  testing::CommandTimeLimit limit(milliseconds(300));
  // The command would have exited 0, but the kill at the 300 ms limit makes the status -1.
  EXPECT_EQ(runCommandWithStatus("echo started; sleep 5; exit 0").exitStatus, -1);
}

}  // namespace
}  // namespace tavrin
