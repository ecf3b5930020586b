#include "host/command_runner.h"

#include <atomic>

namespace tavrin {
namespace {

// Long enough for any healthy firewall or service command (a firewall reload
// on a large rule set takes seconds), short enough that a hung one cannot
// freeze start-up; the same 30 s the system allows dependents to stop.
std::atomic<long long> timeLimitMs{30000};

}  // namespace

std::chrono::milliseconds setCommandTimeLimit(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(timeLimitMs.exchange(limit.count()));
}

std::chrono::milliseconds commandTimeLimit() { return std::chrono::milliseconds(timeLimitMs.load()); }

std::string runCommand(const std::string& commandLine) { return runCommandWithStatus(commandLine).output; }

}  // namespace tavrin
