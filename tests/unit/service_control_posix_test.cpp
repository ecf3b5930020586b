// Service control through systemd: a fake systemctl stands for the host's.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/command_time_limit.h"
#include "fixtures/temporary_path.h"
#include "host/command_runner.h"
#include "host/service_controller.h"
#include "host/service_labels.h"
#include "host/ssdp_services.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// A fake systemctl, first on PATH so the host's services can never be touched;
// the fixture's directory stands for the runtime directory of a running systemd.
// It records its arguments in "calls"; `show` prints units/<name> for each
// name after "--" (a unit without a file does not exist); `list-units` prints
// the file "list"; a verb with a file refuse-<verb> fails; `stop` makes the
// unit inactive.
const char kFakeSystemctl[] = R"sh(#!/bin/sh
D=$(dirname "$0")
printf '%s\n' "$*" >> "$D/calls"
verb=$1
while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
[ $# -gt 0 ] && shift
if [ -f "$D/refuse-$verb" ]; then echo "Failed to $verb $1: Access denied" >&2; exit 1; fi
case "$verb" in
  show)
    first=1
    for unit in "$@"; do
      [ $first = 1 ] || echo
      first=0
      if [ -f "$D/units/$unit" ]; then
        while IFS= read -r line; do printf '%s\n' "$line"; done < "$D/units/$unit"
      else
        printf 'Id=%s.service\nLoadState=not-found\nActiveState=inactive\n' "$unit"
      fi
    done ;;
  list-units)
    while IFS= read -r line; do printf '%s\n' "$line"; done < "$D/list" ;;
  stop)
    if [ -f "$D/units/$1" ]; then
      printf 'Id=%s\nLoadState=loaded\nActiveState=inactive\n' "$1" > "$D/units/$1"
    fi ;;
esac
exit 0
)sh";

// Each test gets a fresh scratch directory holding the fake systemctl, an empty units directory
// and an empty list file. That directory is put first on PATH, so every systemctl call from
// ServiceController and stopSsdpServices runs the fake.
class ServiceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT ends SetUp, and the test, when no scratch directory could be made. Without it, the
    // paths below would start at the root.
    ASSERT_FALSE(scratch_.dir().empty());
    dir_ = scratch_.dir();
    ::mkdir((dir_ + "/units").c_str(), 0755);
    // dirname is the one outside tool the fake uses.
    scratch_.setPath(dir_ + ":/usr/bin:/bin");
    writeSystemctl(kFakeSystemctl);
    // The fake's list-units reads "list" whatever the test does, so the file must exist even when
    // a test lists nothing.
    write("list", "");
  }

  void write(const std::string& name, const std::string& text) { scratch_.write(name, text); }
  void writeSystemctl(const std::string& script) { scratch_.write("systemctl", script, 0755); }
  // Every unit written here exists, since Id and LoadState=loaded come first. properties must end
  // in a newline: the fake's read loop drops a last line that has none.
  void unit(const std::string& name, const std::string& properties) {
    write("units/" + name, "Id=" + name + "\nLoadState=loaded\n" + properties);
  }
  // While refuse-<verb> exists, the fake prints an error and exits 1 for that verb.
  void refuse(const std::string& verb) { write("refuse-" + verb, ""); }

  // One entry per run of the fake, holding its arguments joined by spaces.
  std::vector<std::string> calls() { return scratch_.lines("calls"); }

  testing::TemporaryPath scratch_{"tavrin-services"};
  std::string dir_;
};

// This is the exact show command issued for queries. Adding or removing a queried property changes
// this string and every expected call list built from it.
const char kShow[] =
    "show --property=Id,Description,LoadState,ActiveState,FreezerState,UnitFileState,ExecStart,User,MainPID,"
    "RequiredBy,BoundBy,ConsistsOf -- ";

TEST_F(ServiceControl, StopsTheRunningSsdpServiceAskingSystemdOnce) {
  // Both units are asked about in one show call, upnphost first. Only one stop follows: upnphost
  // if it runs, otherwise SSDPSRV. Failed, inactive and missing units count as not running, and
  // then the result is true with no stop at all. A refused stop makes the result false.
  const std::string bothShown = std::string(kShow) + "upnphost SSDPSRV";
  struct Case {
    const char* what;
    const char* upnphost;  // its ActiveState; nullptr: no such unit
    const char* ssdpsrv;
    bool refuseStop;
    bool expected;
    std::vector<std::string> calls;
  } cases[] = {
      {"both run: only upnphost", "active", "active", false, true, {bothShown, "stop --no-block -- upnphost"}},
      {"upnphost stopped", "inactive", "active", false, true, {bothShown, "stop --no-block -- SSDPSRV"}},
      {"neither exists", nullptr, nullptr, false, true, {bothShown}},
      {"neither runs", "failed", "inactive", false, true, {bothShown}},
      {"the stop is refused", "active", nullptr, true, false, {bothShown, "stop --no-block -- upnphost"}},
  };
  for (const Case& c : cases) {
    // This clears everything the previous case left: unit files, the call log and the refuse-stop
    // marker.
    std::system(("rm -rf '" + dir_ + "/units'/* '" + dir_ + "/calls' '" + dir_ + "/refuse-stop'").c_str());
    if (c.upnphost) unit("upnphost", std::string("ActiveState=") + c.upnphost + "\n");
    if (c.ssdpsrv) unit("SSDPSRV", std::string("ActiveState=") + c.ssdpsrv + "\n");
    if (c.refuseStop) refuse("stop");
    EXPECT_EQ(stopSsdpServices(dir_), c.expected) << c.what;
    EXPECT_EQ(calls(), c.calls) << c.what;
  }
}

// A path that does not exist and a path to a regular file both count as systemd not running. The
// result is true and systemctl is never run.
TEST_F(ServiceControl, AsksNothingWhenSystemdIsNotRunning) {
  unit("upnphost", "ActiveState=active\n");
  EXPECT_TRUE(stopSsdpServices(dir_ + "/no-such-directory"));
  EXPECT_TRUE(stopSsdpServices(dir_ + "/systemctl"));  // a file is not systemd's directory
  EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceControl, TreatsABrokenSystemctlAsNoServiceRunning) {
  // Garbled output with exit 0, an error with exit 1, and well-formed properties with exit 1 all
  // read as state 0. A nonzero exit discards the output even when it would parse.
  const std::string garbage[] = {
      "#!/bin/sh\necho 'LoadState'; echo '=active'; printf '\\377\\376 ActiveState active\\n'; exit 0\n",
      "#!/bin/sh\necho 'System has not been booted with systemd as init system (PID 1).' >&2; exit 1\n",
      "#!/bin/sh\nprintf 'LoadState=loaded\\nActiveState=active\\n'; exit 1\n",  // failed though it printed
  };
  for (const std::string& script : garbage) {
    writeSystemctl(script);
    EXPECT_EQ(ServiceController().queryState("upnphost"), 0) << script;
    EXPECT_TRUE(stopSsdpServices(dir_)) << script;
  }
}

TEST_F(ServiceControl, GivesUpOnAHungSystemctlAtTheTimeLimit) {
  writeSystemctl("#!/bin/sh\nwhile :; do :; done\n");
  // While limit lives, the fake, which loops forever, must be given up on within a bound well
  // under 5 s. The hung query counts as no service running, so the result is still true.
  testing::CommandTimeLimit limit(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stopSsdpServices(dir_));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ActiveState inactive and failed map to 1, activating to 2, deactivating to 3, and active and
// reloading to 4. FreezerState thawing, freezing and frozen on an active unit give 5, 6 and 7. An
// unknown state, a missing unit and an empty name give 0.
TEST_F(ServiceControl, MapsSystemdStatesOntoServiceStates) {
  struct Case {
    const char* properties;
    int state;
  } cases[] = {
      {"ActiveState=inactive\n", 1},   {"ActiveState=failed\n", 1},
      {"ActiveState=activating\n", 2}, {"ActiveState=deactivating\n", 3},
      {"ActiveState=active\n", 4},     {"ActiveState=reloading\n", 4},
      {"ActiveState=active\nFreezerState=thawing\n", 5},
      {"ActiveState=active\nFreezerState=freezing\n", 6},
      {"ActiveState=active\nFreezerState=frozen\n", 7},
      {"ActiveState=something-new\n", 0},
  };
  ServiceController controller;
  for (const Case& c : cases) {
    // Rewriting the same unit each time means each query sees only this case's properties.
    unit("a", c.properties);
    EXPECT_EQ(controller.queryState("a"), c.state) << c.properties;
  }
  EXPECT_EQ(controller.queryState("missing"), 0);
  EXPECT_FALSE(controller.exists("missing"));
  EXPECT_TRUE(controller.exists("a"));
  EXPECT_EQ(controller.queryState(""), 0);
}

TEST_F(ServiceControl, PassesNamesAsOneArgumentThatIsNoOption) {
  ServiceController controller;
  // The name starts like an option and holds a semicolon, quotes and $(...). The checks below show
  // it reaches systemctl as a single argument after "--", and that neither touch ran, so no shell
  // read it.
  const std::string name = "--now x; touch '" + dir_ + "/pwned' $(touch " + dir_ + "/pwned2)";
  EXPECT_EQ(controller.queryState(name), 0);
  EXPECT_TRUE(controller.stopService(name));  // the fake accepts anything after "--"
  EXPECT_EQ(calls().back(), "stop --no-block -- " + name);
  EXPECT_NE(::access((dir_ + "/pwned").c_str(), F_OK), 0);
  EXPECT_NE(::access((dir_ + "/pwned2").c_str(), F_OK), 0);
}

// Description is read from the unit and converted with utf8ToGbk, and the display name is the same
// text. The binary path is the argv[] field of ExecStart, up to its " ;". Own-process type is
// expected for this unit, which has a MainPID. UnitFileState enabled, static and masked give codes
// 2, 3 and 4, an unknown value gives 255, and a missing unit gives 0. User=nobody reads as an
// empty account.
TEST_F(ServiceControl, ReadsConfigurationFromTheUnit) {
  unit("ssh.service",
       "Description=OpenBSD Secure Shell server \xE2\x80\x94 \xE4\xB8\xAD\n"
       "ActiveState=active\nUnitFileState=enabled\nMainPID=812\n"
       "ExecStart={ path=/usr/sbin/sshd ; argv[]=/usr/sbin/sshd -D $SSHD_OPTS ; ignore_errors=no ; pid=812 }\n");
  unit("static.service", "ActiveState=inactive\nUnitFileState=static\nUser=nobody\n");
  unit("masked.service", "ActiveState=inactive\nUnitFileState=masked\n");
  unit("odd.service", "ActiveState=inactive\nUnitFileState=bad\n");
  ServiceController controller;
  EXPECT_EQ(controller.getDescription("ssh.service"), utf8ToGbk("OpenBSD Secure Shell server \xE2\x80\x94 中"));
  EXPECT_EQ(controller.getDisplayName("ssh.service"), controller.getDescription("ssh.service"));
  EXPECT_EQ(controller.getBinaryPath("ssh.service"), "/usr/sbin/sshd -D $SSHD_OPTS");
  EXPECT_EQ(controller.queryServiceType("ssh.service"), kServiceOwnProcess);
  EXPECT_EQ(controller.getStartTypeCode("ssh.service"), 2);
  EXPECT_EQ(controller.getStartTypeCode("static.service"), 3);
  EXPECT_EQ(controller.getStartTypeCode("masked.service"), 4);
  EXPECT_EQ(controller.getStartTypeCode("odd.service"), 255);
  EXPECT_EQ(controller.getStartTypeCode("missing"), 0);
  EXPECT_EQ(controller.getAccountName("static.service"), "");
  EXPECT_EQ(controller.queryServiceType("missing"), 0);
  EXPECT_EQ(controller.getDescription("missing"), "");
  EXPECT_EQ(controller.getBinaryPath("missing"), "");
}

// start and stop run with --no-block, pause becomes freeze and continue becomes thaw. Start type 2
// is unmask then enable, 3 is unmask then disable, and 4 is mask. Start type 1 is refused without
// any call. Restart is stop followed by start.
TEST_F(ServiceControl, ControlsUnitsThroughSystemctl) {
  unit("a", "ActiveState=active\n");
  ServiceController controller;
  EXPECT_TRUE(controller.startService("a"));
  EXPECT_TRUE(controller.pauseService("a"));
  EXPECT_TRUE(controller.continueService("a"));
  EXPECT_TRUE(controller.setStartType("a", 2));
  EXPECT_TRUE(controller.setStartType("a", 3));
  EXPECT_TRUE(controller.setStartType("a", 4));
  EXPECT_FALSE(controller.setStartType("a", 1));
  EXPECT_TRUE(controller.restartService("a"));
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "start --no-block -- a", "freeze -- a", "thaw -- a", "unmask -- a", "enable -- a",
                         "unmask -- a", "disable -- a", "mask -- a", "stop --no-block -- a",
                         "start --no-block -- a"}));
  refuse("stop");
  // When the stop is refused, restart fails and never issues the start, so the stop stays the last
  // call.
  EXPECT_FALSE(controller.restartService("a"));
  EXPECT_EQ(calls().back(), "stop --no-block -- a");
}

TEST_F(ServiceControl, OperationsWithoutSystemdCounterpartChangeNothing) {
  unit("a", "ActiveState=active\n");
  ServiceController controller;
  // These have no systemctl counterpart. They return false and run the fake not even once.
  EXPECT_FALSE(controller.setDescription("a", "text"));
  EXPECT_FALSE(controller.createService("b", "B", "/bin/true", "text", false));
  EXPECT_FALSE(controller.deleteService("a"));
  EXPECT_FALSE(controller.setBinaryPath("a", "/bin/true"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(ServiceControl, ListsServicesWithTheirLabels) {
  // The list has three unit lines and one line that is skipped. Its fourth column, the state,
  // decides which units are active: a.service and c.service.
  write("list",
        "a.service loaded active running Alpha\n"
        "b.service loaded inactive dead Beta\n"
        "c.service loaded activating start Gamma\n"
        "not a unit line\n");
  unit("a.service", "Description=Alpha\nActiveState=active\nUnitFileState=enabled\nMainPID=42\n"
                    "ExecStart={ path=/bin/a ; argv[]=/bin/a -x ; }\n");
  unit("b.service", "Description=Beta\nActiveState=inactive\nUnitFileState=disabled\nUser=www-data\n");
  unit("c.service", "Description=Gamma\nActiveState=activating\nUnitFileState=masked\n");
  ServiceController controller;

  // The stale entry must be replaced, not added to. The count and the size are both 2.
  std::vector<ServiceInfo> active{ServiceInfo{"stale", "", "", "", "", "", ""}};
  EXPECT_EQ(controller.listActiveServices(active), 2);
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0].keyName, "a.service");
  EXPECT_EQ(active[0].displayName, "Alpha");
  EXPECT_EQ(active[0].description, "Alpha");
  EXPECT_EQ(active[0].binaryPath, "/bin/a -x");
  // Start-type labels follow UnitFileState: enabled gives the delayed-auto label, masked the
  // disabled label and disabled the manual label. A unit with no User is listed as ROOT; a User is
  // upper-cased.
  EXPECT_EQ(active[0].startTypeLabel, utf8ToGbk("自动(延迟启动)"));
  EXPECT_EQ(active[0].stateLabel, utf8ToGbk("正运行"));
  EXPECT_EQ(active[0].accountLabel, "ROOT");
  EXPECT_EQ(active[1].keyName, "c.service");
  EXPECT_EQ(active[1].stateLabel, utf8ToGbk("启动期间"));
  EXPECT_EQ(active[1].startTypeLabel, utf8ToGbk("禁用"));

  // With no argument every listed unit counts. State 99 matches none.
  EXPECT_EQ(controller.countServices(), 3);
  EXPECT_EQ(controller.countServices(kServiceActive), 2);
  EXPECT_EQ(controller.countServices(kServiceInactive), 1);
  EXPECT_EQ(controller.countServices(99), 0);

  std::vector<ServiceProcessInfo> stopped;
  EXPECT_EQ(controller.listServices(kServiceInactive, stopped), 1);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].keyName, "b.service");
  EXPECT_EQ(stopped[0].startTypeLabel, utf8ToGbk("手动"));
  EXPECT_EQ(stopped[0].accountLabel, "WWW-DATA");
  std::vector<ServiceProcessInfo> all;
  EXPECT_EQ(controller.listServices(kServiceStateAll, all), 3);
  // processId comes from MainPID; a.service comes first because list order is kept.
  EXPECT_EQ(all[0].processId, 42);

  // The key name is found by Description. An unknown description gives "".
  EXPECT_EQ(controller.getKeyName("Beta"), "b.service");
  EXPECT_EQ(controller.getKeyName("Delta"), "");
}

TEST_F(ServiceControl, ListingsComeBackEmptyWhenSystemctlFails) {
  // When systemctl fails, each listing returns 0 and clears its vector, dropping the stale entry.
  writeSystemctl("#!/bin/sh\necho 'Failed to connect to bus' >&2; exit 1\n");
  ServiceController controller;
  std::vector<ServiceInfo> list{ServiceInfo{"stale", "", "", "", "", "", ""}};
  EXPECT_EQ(controller.listActiveServices(list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(controller.countServices(), 0);
  EXPECT_EQ(controller.listDependentServices("a", list), 0);
}

TEST_F(ServiceControl, StopsRunningDependentsAndWaitsForThem) {
  // Dependents come from RequiredBy and then BoundBy, in order. other.target is not listed, so the
  // count is 3.
  unit("base", "ActiveState=active\nRequiredBy=up.service down.service\nBoundBy=bound.service other.target\n");
  unit("up.service", "Description=Up\nActiveState=active\n");
  unit("down.service", "Description=Down\nActiveState=inactive\n");
  unit("bound.service", "Description=Bound\nActiveState=active\n");
  ServiceController controller;
  std::vector<ServiceInfo> dependents;
  EXPECT_EQ(controller.listDependentServices("base", dependents), 3);
  ASSERT_EQ(dependents.size(), 3u);
  EXPECT_EQ(dependents[2].keyName, "bound.service");

  controller.stopDependentServices("base");
  std::vector<std::string> stops;
  // Only the stop calls are kept; the show queries made while listing and waiting are left out.
  for (const std::string& call : calls()) {
    if (call.compare(0, 5, "stop ") == 0) stops.push_back(call);
  }
  // down.service is already inactive and is not stopped, and base itself is left running. The
  // fake's stop marks up.service inactive, which the next query reads as stopped.
  EXPECT_EQ(stops, (std::vector<std::string>{"stop --no-block -- up.service", "stop --no-block -- bound.service"}));
  EXPECT_EQ(controller.queryState("up.service"), kServiceStopped);
  EXPECT_EQ(controller.queryState("base"), kServiceRunning);
}

}  // namespace
}  // namespace tavrin
