#include "host/firewall_rule.h"

#include "host/command_runner.h"
#include "host/program_path.h"
#include "host/windows_firewall.h"
#include "text/text_encoding.h"

namespace tavrin {

bool ensureFirewallRule(const std::string& ruleName, const std::string& direction) {
  // The command line is a GBK text like every other; the path is UTF-8.
  const std::string utf8Path = programPath();
  const std::string path = utf8ToGbk(utf8Path);
  // A rule for an empty path, or for one that GBK cannot spell (its "?"
  // would name another file), would open nothing of ours.
  if (path.empty() || gbkToUtf8(path) != utf8Path) return false;
  WindowsFirewallBackend backend([](const std::string& commandLine) { return runCommand(commandLine); }, path);
  return backend.ensureRule(ruleName, direction);
}

}  // namespace tavrin
