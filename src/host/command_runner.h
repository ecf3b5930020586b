#pragma once
// Runs a shell command line hidden and collects everything it prints.
#include <chrono>
#include <string>

namespace tavrin {

struct CommandResult {
  std::string output;  // standard output and standard error, as printed
  // The shell's exit status as the system reports it (127 from /bin/sh, 9009
  // from cmd.exe: the shell did not find the command); -1 when the shell could
  // not be started, was killed at the time limit or ended by a signal.
  int exitStatus = -1;
};

// Runs the command line with /bin/sh -c, standard input from /dev/null and
// standard output and standard error into one pipe, and returns the bytes in
// the order they arrived, unchanged: on Linux commands print UTF-8, so callers
// that judge the text compare it with UTF-8 literals (or convert it with
// utf8ToGbk before it becomes one of the program's GBK texts), together with
// the exit status. The output is empty when the process cannot be started
// (including a command line with a zero byte or one too long for the kernel)
// or prints nothing.
//
// On Windows the command line, a GBK text, runs with cmd.exe /d /s /c from the
// system directory, hidden, standard input from NUL; the printed bytes come
// back unchanged, in the console's code page (936 on the systems the program
// targets, so that netsh's confirmation compares equal to a GBK literal).
//
// The wait ends when the shell has exited and nothing more is waiting in the
// pipe, or when the time limit is reached: then the shell's whole process group
// (on Windows: its job) is killed and what was collected so far is returned.
// Between reads the GUI handles its pending events (handlePendingEvents). The
// shell is always reaped.
CommandResult runCommandWithStatus(const std::string& commandLine);

// runCommandWithStatus without the exit status: the printed text only.
std::string runCommand(const std::string& commandLine);

// The bound on one run; 30 seconds unless set. Returns the previous one.
std::chrono::milliseconds setCommandTimeLimit(std::chrono::milliseconds limit);
// The bound in force.
std::chrono::milliseconds commandTimeLimit();

}  // namespace tavrin
