/*
 * Hands the rule to a LinuxFirewallBackend that searches the system tool directories after PATH.
 */
#include "host/firewall_rule.h"

#include "host/linux_firewall.h"
#include "host/system_tool.h"

namespace tavrin {

bool ensureFirewallRule(const std::string& ruleName, const std::string& direction) {
  LinuxFirewallBackend backend(systemToolDirectories());
  return backend.ensureRule(ruleName, direction);
}

}  // namespace tavrin
