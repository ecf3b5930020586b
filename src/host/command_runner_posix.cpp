#include "host/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/pending_events.h"

extern char** environ;

namespace tavrin {
namespace {

// How long one wait for output lasts before the GUI gets its turn again.
constexpr int kPollSliceMs = 20;
constexpr int kExitSliceMs = 2;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Moves the descriptor above the standard ones: a program started with them
// closed gets the pipe as 0, 1 or 2, where the child's own standard
// descriptors would replace it before they are set up.
bool keepAboveStandard(Fd& fd) {
  if (fd.get() > 2) return true;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  fd.reset(moved);
  return moved >= 0;
}

struct SpawnAttributes {
  posix_spawnattr_t value;
  const bool ready = ::posix_spawnattr_init(&value) == 0;
  SpawnAttributes() = default;
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ready) ::posix_spawnattr_destroy(&value);
  }
};

struct SpawnFileActions {
  posix_spawn_file_actions_t value;
  const bool ready = ::posix_spawn_file_actions_init(&value) == 0;
  SpawnFileActions() = default;
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (ready) ::posix_spawn_file_actions_destroy(&value);
  }
};

// Starts /bin/sh -c with the command line as the leader of a session (and so
// of a process group) of its own, standard input from /dev/null and standard
// output and error into outputFd (above 2); -1 when it cannot be started.
// posix_spawn does not copy the program's memory, which a fork of a GUI
// program with its libraries would, and reports a failed exec.
pid_t startShell(const std::string& commandLine, int outputFd) {
  SpawnAttributes attributes;
  SpawnFileActions actions;
  if (!attributes.ready || !actions.ready) return -1;
  // Ignored signals and the signal mask survive exec; a program that ignores
  // SIGPIPE (as network libraries ask) must not hand that on, or
  // "producer | head" would never end.
  sigset_t none;
  sigset_t pipeSignal;
  ::sigemptyset(&none);
  ::sigemptyset(&pipeSignal);
  ::sigaddset(&pipeSignal, SIGPIPE);
  if (::posix_spawnattr_setflags(&attributes.value,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0 ||
      ::posix_spawnattr_setsigmask(&attributes.value, &none) != 0 ||
      ::posix_spawnattr_setsigdefault(&attributes.value, &pipeSignal) != 0 ||
      ::posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_adddup2(&actions.value, outputFd, 1) != 0 ||
      ::posix_spawn_file_actions_adddup2(&actions.value, outputFd, 2) != 0) {
    return -1;
  }
  const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, "/bin/sh", &actions.value, &attributes.value, const_cast<char* const*>(argv),
                    environ) != 0) {
    return -1;
  }
  return pid;
}

// Reaps the child however the run ends; a child still running is killed with
// its process group first, so no zombie and no stray process is left.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (reaped_) return;
    killGroup();
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool exited() {
    if (reaped_) return true;
    int raw = 0;
    pid_t result;
    do {
      result = ::waitpid(pid_, &raw, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
      reaped_ = true;
      exitStatus_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // ECHILD: someone else (SIGCHLD ignored) reaped it; it is gone either
    // way, and its status with it.
    if (result < 0 && errno == ECHILD) reaped_ = true;
    return reaped_;
  }

  // Valid once exited() said so.
  int exitStatus() const { return exitStatus_; }

  void killGroup() { ::kill(-pid_, SIGKILL); }

 private:
  pid_t pid_;
  bool reaped_ = false;
  int exitStatus_ = -1;
};

// Appends what one read returns; the read's result (0 at end of file).
ssize_t readSome(int fd, std::string& output) {
  char buffer[65536];
  ssize_t count;
  do {
    count = ::read(fd, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count > 0) output.append(buffer, static_cast<size_t>(count));
  return count;
}

}  // namespace

CommandResult runCommandWithStatus(const std::string& commandLine) {
  CommandResult result;
  std::string& output = result.output;
  // A zero byte cannot reach the shell: the process cannot be started.
  if (commandLine.find('\0') != std::string::npos) return result;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return result;
  Fd readEnd(ends[0]);
  Fd writeEnd(ends[1]);
  if (!keepAboveStandard(writeEnd)) return result;

  const auto limit = commandTimeLimit();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const pid_t pid = startShell(commandLine, writeEnd.get());
  if (pid < 0) return result;
  Child child(pid);
  writeEnd.reset();
  ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

  bool pipeOpen = true;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      child.killGroup();
      return result;
    }
    pollfd wait{readEnd.get(), POLLIN, 0};
    // Once the pipe is closed only the shell's exit is awaited, in short steps.
    const int slice = pipeOpen ? kPollSliceMs : kExitSliceMs;
    int ready = ::poll(&wait, pipeOpen ? 1 : 0, static_cast<int>(std::min<long long>(left.count(), slice)));
    if (ready > 0) {
      ssize_t count = readSome(readEnd.get(), output);
      if (count == 0 || (count < 0 && errno != EAGAIN)) pipeOpen = false;
      if (!pipeOpen && child.exited()) break;
    } else if (ready == 0 && child.exited()) {
      // Nothing waiting and the shell is gone; a background process of it may
      // still hold the pipe open, but the command itself has ended. Take what
      // arrived in the meantime.
      while (pipeOpen && readSome(readEnd.get(), output) > 0) {
      }
      break;
    } else if (ready < 0 && errno != EINTR) {
      return result;
    }
    handlePendingEvents();
  }
  result.exitStatus = child.exitStatus();
  return result;
}

}  // namespace tavrin
