/*
 * Implements ServiceController on systemd by running systemctl. Queries go through showUnits,
 * which asks `systemctl show` about all names at once and parses one block per unit. Listings
 * first collect every service unit with list-units and then show them together. Labels and codes
 * come from the service_labels helpers with each unit typed as its own process. Control calls
 * report only whether systemctl exited with status 0.
 */
#include "host/service_controller.h"

#include <chrono>
#include <thread>

#include "host/command_runner.h"
#include "host/pending_events.h"
#include "host/service_labels.h"
#include "host/shell_command.h"
#include "host/systemd_unit.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// Dependents are waited for at most this long, all together.
constexpr auto kDependentsStopLimit = std::chrono::milliseconds(30000);
// systemd gives no wait hint: the state is asked again after this pause.
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// Every unit runs in processes of its own.
constexpr int kUnitServiceType = kServiceOwnProcess;

// Runs "systemctl <verb> [options] -- <names…>"; the names can never be
// taken for options or shell syntax.
CommandResult systemctl(const std::string& verbAndOptions, const std::vector<std::string>& names) {
  std::string command = "systemctl " + verbAndOptions + " --";
  for (const std::string& name : names) command += " " + shellQuote(name);
  return runCommandWithStatus(command);
}

// An empty name is refused before any command runs.
bool systemctlAccepts(const std::string& verbAndOptions, const std::string& name) {
  return !name.empty() && systemctl(verbAndOptions, {name}).exitStatus == 0;
}

std::vector<SystemdUnit> showUnits(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // One command covers every name. Any nonzero exit, for example from one bad name, loses the
  // answer for all of them.
  CommandResult result = systemctl(std::string("show --property=") + kSystemdUnitProperties, names);
  if (result.exitStatus != 0) return {};
  return systemdUnitsFromShow(result.output);
}

SystemdUnit showUnit(const std::string& name) {
  // An empty name gives a default-constructed unit without asking systemctl.
  if (name.empty()) return SystemdUnit();
  std::vector<SystemdUnit> units = showUnits({name});
  return units.empty() ? SystemdUnit() : units.front();
}

std::vector<SystemdUnit> allServiceUnits() {
  // --all keeps loaded units that are not running, and the plain, legend-less output is what
  // serviceNamesFromList reads.
  CommandResult result =
      runCommandWithStatus("systemctl list-units --all --type=service --plain --no-legend --no-pager");
  if (result.exitStatus != 0) return {};
  return showUnits(serviceNamesFromList(result.output));
}

bool matchesFilter(int state, int stateFilter) {
  // State 0 matches no filter, not even kServiceStateAll, and an unknown filter value matches
  // nothing.
  if (state == 0) return false;
  if (stateFilter == kServiceActive) return state != kServiceStopped;
  if (stateFilter == kServiceInactive) return state == kServiceStopped;
  return stateFilter == kServiceStateAll;
}

// systemd runs a unit with no User setting as root.
std::string accountOf(const SystemdUnit& unit) { return unit.user.empty() ? "root" : unit.user; }

// Key and display name always; the rest only when systemd knows the unit.
template <typename Info>
Info describe(const SystemdUnit& unit) {
  Info info;
  info.keyName = unit.id;
  // systemd has a single Description, so the display name and the description are the same text,
  // converted from UTF-8 to GBK.
  info.displayName = utf8ToGbk(unit.description);
  if (!unitExists(unit)) return info;
  info.description = utf8ToGbk(unit.description);
  info.stateLabel = serviceStateName(serviceStateOf(unit));
  info.binaryPath = binaryPathOf(unit);
  info.startTypeLabel = startTypeLabel(startTypeOf(unit), kUnitServiceType);
  info.accountLabel = listedAccountLabel(accountOf(unit));
  return info;
}

std::vector<ServiceInfo> describeAll(const std::vector<SystemdUnit>& units) {
  std::vector<ServiceInfo> list;
  for (const SystemdUnit& unit : units) {
    list.push_back(describe<ServiceInfo>(unit));
    // Pending events are handled after each unit, so a long listing does not hold them back.
    handlePendingEvents();
  }
  return list;
}

std::vector<std::string> dependentNames(const std::string& name) {
  std::vector<std::string> names;
  for (const std::string& dependent : showUnit(name).dependents) {
    // Only names longer than ".service" that end in it are kept, so a name such as "foo.target" is
    // dropped.
    if (dependent.size() > 8 && dependent.compare(dependent.size() - 8, 8, ".service") == 0) {
      names.push_back(dependent);
    }
  }
  return names;
}

}  // namespace

int ServiceController::queryState(const std::string& name) const { return serviceStateOf(showUnit(name)); }

std::vector<int> ServiceController::queryStates(const std::vector<std::string>& names) const {
  // Any empty name returns all zeros without asking; for example {"ssh", ""} gives {0, 0}.
  std::vector<int> states(names.size(), 0);
  for (const std::string& name : names) {
    if (name.empty()) return states;
  }
  // systemctl answers with one block per name, in the order asked.
  std::vector<SystemdUnit> units = showUnits(names);
  // Blocks are matched to names by position, so a differing count returns all zeros rather than a
  // misaligned answer.
  if (units.size() != names.size()) return states;
  for (size_t i = 0; i < units.size(); ++i) states[i] = serviceStateOf(units[i]);
  return states;
}

int ServiceController::queryServiceType(const std::string& name) const {
  // Every existing unit reports the own-process type.
  return exists(name) ? kUnitServiceType : 0;
}

std::string ServiceController::getDescription(const std::string& name) const {
  SystemdUnit unit = showUnit(name);
  return unitExists(unit) ? utf8ToGbk(unit.description) : std::string();
}

bool ServiceController::setDescription(const std::string&, const std::string&) const { return false; }

// The display name is the Description, the same as getDescription.
std::string ServiceController::getDisplayName(const std::string& name) const { return getDescription(name); }

std::string ServiceController::getKeyName(const std::string& displayName) const {
  if (displayName.empty()) return std::string();
  // The GBK text is compared as UTF-8 against each service's Description, and the first match in
  // list-units order wins. Each call lists and shows every service.
  const std::string wanted = gbkToUtf8(displayName);
  for (const SystemdUnit& unit : allServiceUnits()) {
    if (unitExists(unit) && unit.description == wanted) return unit.id;
  }
  return std::string();
}

bool ServiceController::createService(const std::string&, const std::string&, const std::string&,
                                      const std::string&, bool, int, int, const std::string&, const std::string&,
                                      const std::string&) const {
  return false;
}

bool ServiceController::deleteService(const std::string&) const { return false; }

bool ServiceController::startService(const std::string& name) const {
  // --no-block returns once the job is queued, so true means accepted and says nothing about
  // running.
  return systemctlAccepts("start --no-block", name);
}

bool ServiceController::stopService(const std::string& name) const {
  return systemctlAccepts("stop --no-block", name);
}

// Freeze and thaw report failure through a nonzero exit of systemctl.
bool ServiceController::pauseService(const std::string& name) const { return systemctlAccepts("freeze", name); }

bool ServiceController::continueService(const std::string& name) const { return systemctlAccepts("thaw", name); }

bool ServiceController::exists(const std::string& name) const { return unitExists(showUnit(name)); }

bool ServiceController::setStartType(const std::string& name, int startType) const {
  if (name.empty()) return false;
  const std::string unit = shellQuote(name);
  std::string command;
  if (startType == kStartAutomatic) {
    // enable runs only when unmask succeeds, so a masked unit is first made startable.
    command = "systemctl unmask -- " + unit + " && systemctl enable -- " + unit;
  } else if (startType == kStartOnDemand) {
    // Disabling removes automatic start, but the unmasked unit can still be started on demand.
    command = "systemctl unmask -- " + unit + " && systemctl disable -- " + unit;
  } else if (startType == kStartDisabled) {
    // Masking stops the unit from being started at all.
    command = "systemctl mask -- " + unit;
  } else {
    return false;
  }
  return runCommandWithStatus(command).exitStatus == 0;
}

int ServiceController::getStartTypeCode(const std::string& name) const {
  SystemdUnit unit = showUnit(name);
  return unitExists(unit) ? startTypeCode(startTypeOf(unit), kUnitServiceType) : 0;
}

std::string ServiceController::getBinaryPath(const std::string& name) const {
  SystemdUnit unit = showUnit(name);
  return unitExists(unit) ? binaryPathOf(unit) : std::string();
}

bool ServiceController::setBinaryPath(const std::string&, const std::string&) const { return false; }

std::string ServiceController::getAccountName(const std::string& name) const {
  SystemdUnit unit = showUnit(name);
  return unitExists(unit) ? accountLabel(accountOf(unit)) : std::string();
}

int ServiceController::listActiveServices(std::vector<ServiceInfo>& list) const {
  std::vector<SystemdUnit> units;
  // The filter runs before describe, so stopped units are never described.
  for (const SystemdUnit& unit : allServiceUnits()) {
    if (matchesFilter(serviceStateOf(unit), kServiceActive)) units.push_back(unit);
  }
  list = describeAll(units);
  return static_cast<int>(list.size());
}

int ServiceController::countServices(int stateFilter) const {
  int count = 0;
  for (const SystemdUnit& unit : allServiceUnits()) {
    // Counting needs only each unit's state, with nothing described.
    if (matchesFilter(serviceStateOf(unit), stateFilter)) ++count;
  }
  return count;
}

int ServiceController::listServices(int stateFilter, std::vector<ServiceProcessInfo>& list) const {
  // The list is emptied first, so a failed listing leaves it empty.
  list.clear();
  for (const SystemdUnit& unit : allServiceUnits()) {
    if (!matchesFilter(serviceStateOf(unit), stateFilter)) continue;
    ServiceProcessInfo info = describe<ServiceProcessInfo>(unit);
    // systemd's MainPID, narrowed to 32 bits.
    info.processId = static_cast<int32_t>(unit.mainPid);
    list.push_back(info);
    handlePendingEvents();
  }
  return static_cast<int>(list.size());
}

int ServiceController::listDependentServices(const std::string& name, std::vector<ServiceInfo>& list) const {
  // With no dependents, showUnits returns nothing without running systemctl.
  list = describeAll(showUnits(dependentNames(name)));
  return static_cast<int>(list.size());
}

void ServiceController::stopDependentServices(const std::string& name) const {
  // The start time is taken once, so the 30 seconds are shared by all dependents.
  const auto start = std::chrono::steady_clock::now();
  for (const SystemdUnit& dependent : showUnits(dependentNames(name))) {
    const int state = serviceStateOf(dependent);
    // Dependents that are unknown or already stopped are skipped, as are those whose stop request
    // is refused.
    if (state == 0 || state == kServiceStopped) continue;
    if (!stopService(dependent.id)) continue;
    for (;;) {
      // The sleep comes first because the --no-block stop returns before the unit has stopped.
      std::this_thread::sleep_for(kStopPollInterval);
      const int now = queryState(dependent.id);
      // A unit that vanished has stopped as far as anyone can tell.
      if (now == kServiceStopped || now == 0) break;
      // Past the limit, each remaining dependent still gets its stop request but waits only one
      // 100 ms poll.
      if (std::chrono::steady_clock::now() - start > kDependentsStopLimit) break;
      handlePendingEvents();
    }
  }
}

std::string ServiceController::stateName(int state) const { return serviceStateName(state); }

bool ServiceController::restartService(const std::string& name) const {
  // start is requested as soon as the stop is accepted, without waiting for the unit to stop, and
  // is not tried when the stop is refused.
  return stopService(name) && startService(name);
}

}  // namespace tavrin
