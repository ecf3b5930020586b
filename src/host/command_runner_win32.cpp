// The command runner on Windows: cmd.exe from the system directory, hidden,
// in a job of its own so that the time limit ends everything it started, with
// standard output and standard error into one pipe and standard input from
// NUL.
#include "host/command_runner.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "host/pending_events.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// How long one wait for the command lasts before the GUI gets its turn again.
constexpr DWORD kWaitSliceMs = 10;

// The longest command line CreateProcess takes, in UTF-16 units with its zero.
constexpr size_t kCommandLineLimit = 32767;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* receive() {
    reset();
    return &handle_;
  }
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// The interpreter with its switches: no AutoRun commands of the registry
// (they would print into the output), and /s so that the command line between
// the outer quotes runs exactly as given, quotes of its own included.
std::wstring interpreterCommandLine(const std::string& commandLine) {
  return L"cmd.exe /d /s /c \"" + wideFromUtf8(gbkToUtf8(commandLine)) + L"\"";
}

// cmd.exe of the system directory, never one found in the program's own or
// the current directory.
std::wstring interpreterPath() {
  wchar_t directory[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(directory, length) + L"\\cmd.exe";
}

// Moves what is waiting in the pipe into the output, without waiting for
// more; true when there was something. A closed pipe (every writer gone) has
// nothing.
bool readWaiting(HANDLE pipe, std::string& output) {
  bool read = false;
  for (;;) {
    DWORD waiting = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return read;
    char buffer[65536];
    DWORD count = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &count, nullptr)) return read;
    output.append(buffer, count);
    read = read || count > 0;
  }
}

struct Started {
  Handle process;
  Handle job;
};

// Starts the interpreter suspended, puts it into a job and lets it run; false
// when it cannot be started. A job that cannot be had (an older Windows with
// the program already in a job of its own) leaves only the interpreter
// itself to be ended at the time limit.
bool startInterpreter(const std::string& commandLine, HANDLE output, HANDLE input, Started& started) {
  const std::wstring application = interpreterPath();
  std::wstring line = interpreterCommandLine(commandLine);
  if (application.empty() || line.size() >= kCommandLineLimit) return false;
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  started.process.reset(process.hProcess);
  Handle thread(process.hThread);
  started.job.reset(::CreateJobObjectW(nullptr, nullptr));
  if (started.job.get() != nullptr && !::AssignProcessToJobObject(started.job.get(), process.hProcess)) {
    started.job.reset();
  }
  ::ResumeThread(thread.get());
  return true;
}

void endEverything(const Started& started) {
  if (started.job.get() != nullptr) ::TerminateJobObject(started.job.get(), 1);
  ::TerminateProcess(started.process.get(), 1);
  ::WaitForSingleObject(started.process.get(), 5000);
}

}  // namespace

CommandResult runCommandWithStatus(const std::string& commandLine) {
  CommandResult result;
  std::string& output = result.output;
  // A zero byte cannot reach the interpreter: the process cannot be started.
  if (commandLine.find('\0') != std::string::npos) return result;

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  Handle readEnd;
  Handle writeEnd;
  if (!::CreatePipe(readEnd.receive(), writeEnd.receive(), &inheritable, 0)) return result;
  // Only the write end goes to the child; with the read end it would keep
  // its own pipe open.
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             0, nullptr));
  if (input.get() == nullptr) return result;

  const auto limit = commandTimeLimit();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Started started;
  if (!startInterpreter(commandLine, writeEnd.get(), input.get(), started)) return result;
  writeEnd.reset();
  input.reset();

  for (;;) {
    // While output flows the pipe is read again at once: it holds only 4 KiB.
    const bool flowing = readWaiting(readEnd.get(), output);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      endEverything(started);
      return result;
    }
    const DWORD slice = flowing ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), kWaitSliceMs));
    if (::WaitForSingleObject(started.process.get(), slice) == WAIT_OBJECT_0) {
      // The interpreter has ended; a process it left in the background may
      // still hold the pipe open, but the command itself is over. Take what
      // arrived in the meantime.
      readWaiting(readEnd.get(), output);
      break;
    }
    handlePendingEvents();
  }
  DWORD exitCode = 0;
  if (::GetExitCodeProcess(started.process.get(), &exitCode) && exitCode <= INT_MAX) {
    result.exitStatus = static_cast<int>(exitCode);
  }
  return result;
}

}  // namespace tavrin
