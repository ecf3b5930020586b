#include "host/linux_firewall.h"

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

#include "host/command_runner.h"
#include "host/nft_ruleset.h"
#include "host/shell_command.h"
#include "host/system_tool.h"

namespace tavrin {
namespace {

struct PortRange {
  const char* protocol;
  int first;
  int last;
};

// Media server, sniffing renderer, SSDP.
const PortRange kProgramPorts[] = {{"tcp", 16789, 16798}, {"tcp", 18889, 18898}, {"udp", 1900, 1900}};

// firewall-cmd --state exits with this status when firewalld is not running.
constexpr int kFirewalldNotRunning = 252;
// systemctl is-active exits with this status when no unit asked about is active.
constexpr int kNoUnitActive = 3;

// unreadable: the state could not be read by an ordinary user, most likely
// for lack of privilege; the front-end's service stands in for it.
// unknown: it could not be read even with every privilege.
enum class FirewallState { inactive, active, unreadable, unknown };

std::string portText(const PortRange& range, char separator) {
  std::string text = std::to_string(range.first);
  if (range.last != range.first) text += separator + std::to_string(range.last);
  return text;
}

bool hasLine(const std::string& output, const std::string& wanted) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == wanted) return true;
  }
  return false;
}

// Letters, digits, "_", "-" and ".": a name every front-end takes as it is.
bool usableRuleName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// A state query that gave no clear answer. ufw refuses anyone but root and
// nft anyone without the right to administer the network.
FirewallState unanswered() { return ::geteuid() == 0 ? FirewallState::unknown : FirewallState::unreadable; }

FirewallState ufwState(const std::string& ufw) {
  CommandResult result = runCommandWithStatus(shellQuote(ufw) + " status");
  if (result.exitStatus != 0) return unanswered();
  if (hasLine(result.output, "Status: active")) return FirewallState::active;
  if (hasLine(result.output, "Status: inactive")) return FirewallState::inactive;
  return unanswered();
}

bool ufwEnsure(const std::string& ufw, const std::string& ruleName) {
  const std::string tool = shellQuote(ufw);
  std::string remove;
  std::string add;
  for (const PortRange& range : kProgramPorts) {
    std::string rule = std::string("in proto ") + range.protocol + " to any port " + portText(range, ':');
    remove += tool + " delete allow " + rule + "; ";
    if (!add.empty()) add += " && ";
    add += tool + " allow " + rule + " comment " + shellQuote(ruleName);
  }
  runCommandWithStatus(remove);
  return runCommandWithStatus(add).exitStatus == 0;
}

FirewallState firewalldState(const std::string& firewallCmd) {
  CommandResult result = runCommandWithStatus(shellQuote(firewallCmd) + " --state");
  if (result.exitStatus == 0 && hasLine(result.output, "running")) return FirewallState::active;
  if (result.exitStatus == kFirewalldNotRunning && hasLine(result.output, "not running")) {
    return FirewallState::inactive;
  }
  return unanswered();
}

// A permanent service of the rule's name carries the ports across restarts;
// the same ports are opened in the running configuration directly, because a
// reload to pick up the new service would drop others' runtime changes.
bool firewalldEnsure(const std::string& firewallCmd, const std::string& ruleName) {
  const std::string tool = shellQuote(firewallCmd);
  const std::string service = shellQuote(ruleName);
  std::string runtimeRemove = tool;
  std::string runtimeAdd = tool;
  std::string permanentAdd = tool + " --permanent --new-service=" + service;
  for (const PortRange& range : kProgramPorts) {
    std::string port = portText(range, '-') + "/" + range.protocol;
    runtimeRemove += " --remove-port=" + port;
    runtimeAdd += " --add-port=" + port;
    permanentAdd += " && " + tool + " --permanent --service=" + service + " --add-port=" + port;
  }
  permanentAdd += " && " + tool + " --permanent --add-service=" + service;
  runCommandWithStatus(tool + " --permanent --remove-service=" + service + "; " + tool +
                       " --permanent --delete-service=" + service + "; " + runtimeRemove);
  return runCommandWithStatus(permanentAdd + " && " + runtimeAdd).exitStatus == 0;
}

FirewallState nftState(const std::string& nft, std::vector<NftChain>& chains) {
  CommandResult result = runCommandWithStatus(shellQuote(nft) + " -a list ruleset");
  if (result.exitStatus != 0) return unanswered();
  chains = parseNftRuleset(result.output);
  for (const NftChain& chain : chains) {
    if (filtersIncoming(chain)) return FirewallState::active;
  }
  return FirewallState::inactive;
}

std::string nftChainWords(const NftChain& chain) {
  return shellQuote(chain.family) + " " + shellQuote(chain.table) + " " + shellQuote(chain.name);
}

// Our accept rules go first in every filtering input chain: a packet must get
// through each base chain of the hook, so one table of our own would not do.
bool nftEnsure(const std::string& nft, const std::string& ruleName, const std::vector<NftChain>& chains) {
  const std::string tool = shellQuote(nft);
  std::string remove;
  std::string add;
  for (const NftChain& chain : chains) {
    for (const NftRule& rule : chain.rules) {
      if (rule.comment == ruleName && rule.handle > 0) {
        remove += tool + " delete rule " + nftChainWords(chain) + " handle " + std::to_string(rule.handle) + "; ";
      }
    }
    if (!filtersIncoming(chain)) continue;
    for (const PortRange& range : kProgramPorts) {
      if (!add.empty()) add += " && ";
      add += tool + " insert rule " + nftChainWords(chain) + " " + range.protocol + " dport " +
             portText(range, '-') + " accept comment " + shellQuote("\"" + ruleName + "\"");
    }
  }
  if (!remove.empty()) runCommandWithStatus(remove);
  return runCommandWithStatus(add).exitStatus == 0;
}

// Whether any of the units is active or on its way up or down, from one
// `systemctl is-active`, which needs no privilege: one line per unit.
FirewallState servicesState(const std::vector<std::string>& units) {
  std::string command = "systemctl is-active --";
  for (const std::string& unit : units) command += " " + unit;
  CommandResult result = runCommandWithStatus(command);
  std::istringstream lines(result.output);
  std::string line;
  size_t answers = 0;
  bool active = false;
  while (std::getline(lines, line)) {
    if (line == "active" || line == "activating" || line == "deactivating" || line == "reloading" ||
        line == "refreshing") {
      active = true;
    } else if (line != "inactive" && line != "failed" && line != "unknown") {
      return FirewallState::unknown;
    }
    ++answers;
  }
  if (answers != units.size()) return FirewallState::unknown;
  if (active) return FirewallState::active;
  return result.exitStatus == kNoUnitActive ? FirewallState::inactive : FirewallState::unknown;
}

}  // namespace

LinuxFirewallBackend::LinuxFirewallBackend(std::vector<std::string> toolDirectories)
    : toolDirectories_(std::move(toolDirectories)) {}

bool LinuxFirewallBackend::ensureRule(const std::string& ruleName, const std::string& direction) {
  const bool canAdd = direction == "in" && usableRuleName(ruleName);
  bool unknown = false;
  std::vector<std::string> unreadableUnits;
  auto note = [&](FirewallState state, const char* unit) {
    if (state == FirewallState::unreadable) unreadableUnits.push_back(unit);
    if (state == FirewallState::unknown) unknown = true;
  };
  // ufw and firewalld keep their rules in nftables too: the first active
  // front-end is the one to change.
  const std::string ufw = findSystemTool("ufw", toolDirectories_);
  if (!ufw.empty()) {
    const FirewallState state = ufwState(ufw);
    if (state == FirewallState::active) return canAdd && ufwEnsure(ufw, ruleName);
    note(state, "ufw.service");
  }
  const std::string firewallCmd = findSystemTool("firewall-cmd", toolDirectories_);
  if (!firewallCmd.empty()) {
    const FirewallState state = firewalldState(firewallCmd);
    if (state == FirewallState::active) return canAdd && firewalldEnsure(firewallCmd, ruleName);
    note(state, "firewalld.service");
  }
  const std::string nft = findSystemTool("nft", toolDirectories_);
  if (!nft.empty()) {
    std::vector<NftChain> chains;
    const FirewallState state = nftState(nft, chains);
    if (state == FirewallState::active) return canAdd && nftEnsure(nft, ruleName, chains);
    note(state, "nftables.service");
  }
  // A state that could not be read may hide a filter: the user has to check.
  if (unknown) return false;
  return unreadableUnits.empty() || servicesState(unreadableUnits) == FirewallState::inactive;
}

}  // namespace tavrin
