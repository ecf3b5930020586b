/*
 * Runs ServiceController against the real Service Control Manager. The fixture creates a service
 * named after the process id, with a GBK display name, a GBK description and a non-ASCII binary
 * path, and deletes it in TearDown. The tests read back what it was created with, change one
 * setting at a time and check that the others stay, check that a service that is not running
 * refuses every control, and find it in the listings with its labels. Tests without the fixture
 * check that an unknown name reads as zero or empty everywhere.
 */
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/service_controller.h"
#include "host/service_labels.h"
#include "host/ssdp_services.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// A service of the test's own in the Service Control Manager, on demand and
// never started, deleted again at the end; its executable need not exist.
class ServiceControlOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps two test processes on one machine from creating the same
    // service.
    name_ = "tavrin-test-" + std::to_string(::GetCurrentProcessId());
    displayName_ = utf8ToGbk("Tavrin 测试服务 ") + std::to_string(::GetCurrentProcessId());
    description_ = utf8ToGbk("只为测试");
    ASSERT_TRUE(controller_.createService(name_, displayName_, binary_, description_, false));
  }
  // TearDown also runs after a failed test. The EXPECT checks that the deletion really removed the
  // service, so no test service is left behind.
  void TearDown() override {
    controller_.deleteService(name_);
    EXPECT_FALSE(controller_.exists(name_));
  }

  ServiceController controller_;
  std::string name_;
  std::string displayName_;
  std::string description_;
  // The service is never successfully started, so only the stored path text matters. The Chinese
  // characters check that the path round-trips without being converted.
  const std::string binary_ = "C:\\tavrin\\测试\\service.exe";
};

TEST_F(ServiceControlOnWindows, ReadsWhatItWasCreatedWith) {
  EXPECT_TRUE(controller_.exists(name_));
  EXPECT_EQ(controller_.queryState(name_), kServiceStopped);
  EXPECT_EQ(controller_.stateName(controller_.queryState(name_)), utf8ToGbk("已停止"));
  EXPECT_EQ(controller_.queryServiceType(name_), kServiceOwnProcess);
  EXPECT_EQ(controller_.getDisplayName(name_), displayName_);
  EXPECT_EQ(controller_.getKeyName(displayName_), name_);
  EXPECT_EQ(controller_.getDescription(name_), description_);
  EXPECT_EQ(controller_.getBinaryPath(name_), binary_);
  // Code 3 is the on-demand start type the service was created with.
  EXPECT_EQ(controller_.getStartTypeCode(name_), 3);
  // No account given: the local system's.
  EXPECT_EQ(controller_.getAccountName(name_), utf8ToGbk("本地系统"));
}

// Each setter must change only its own field. Start type 4 survives a new binary path, and the
// display name survives a new description.
TEST_F(ServiceControlOnWindows, ChangesOnlyWhatItIsAskedTo) {
  EXPECT_TRUE(controller_.setStartType(name_, kStartDisabled));
  EXPECT_EQ(controller_.getStartTypeCode(name_), 4);
  EXPECT_EQ(controller_.getBinaryPath(name_), binary_);
  EXPECT_TRUE(controller_.setBinaryPath(name_, "C:\\tavrin\\other.exe"));
  EXPECT_EQ(controller_.getBinaryPath(name_), "C:\\tavrin\\other.exe");
  EXPECT_EQ(controller_.getStartTypeCode(name_), 4);
  EXPECT_TRUE(controller_.setDescription(name_, "plain"));
  EXPECT_EQ(controller_.getDescription(name_), "plain");
  EXPECT_EQ(controller_.getDisplayName(name_), displayName_);
}

TEST_F(ServiceControlOnWindows, RefusesToControlAServiceThatDoesNotRun) {
  // A disabled service cannot start; one that does not run cannot stop,
  // pause or go on.
  ASSERT_TRUE(controller_.setStartType(name_, kStartDisabled));
  EXPECT_FALSE(controller_.startService(name_));
  EXPECT_FALSE(controller_.stopService(name_));
  EXPECT_FALSE(controller_.pauseService(name_));
  EXPECT_FALSE(controller_.continueService(name_));
  EXPECT_FALSE(controller_.restartService(name_));
  EXPECT_EQ(controller_.queryState(name_), kServiceStopped);
}

TEST_F(ServiceControlOnWindows, ListsTheServiceWithItsLabels) {
  std::vector<ServiceProcessInfo> stopped;
  // The returned count must equal the number of entries put in the vector.
  const int count = controller_.listServices(kServiceInactive, stopped);
  EXPECT_EQ(count, static_cast<int>(stopped.size()));
  auto found = std::find_if(stopped.begin(), stopped.end(),
                            [this](const ServiceProcessInfo& info) { return info.keyName == name_; });
  ASSERT_NE(found, stopped.end());
  EXPECT_EQ(found->displayName, displayName_);
  EXPECT_EQ(found->description, description_);
  EXPECT_EQ(found->binaryPath, binary_);
  EXPECT_EQ(found->startTypeLabel, utf8ToGbk("手动"));
  EXPECT_EQ(found->stateLabel, utf8ToGbk("已停止"));
  EXPECT_EQ(found->accountLabel, utf8ToGbk("本地系统"));
  // A stopped service reports process id 0.
  EXPECT_EQ(found->processId, 0);

  EXPECT_EQ(controller_.countServices(kServiceInactive), count);
  EXPECT_EQ(controller_.countServices(kServiceStateAll),
            controller_.countServices(kServiceActive) + controller_.countServices(kServiceInactive));
  std::vector<ServiceInfo> active;
  EXPECT_EQ(controller_.listActiveServices(active), controller_.countServices(kServiceActive));
  EXPECT_TRUE(std::none_of(active.begin(), active.end(),
                           [this](const ServiceInfo& info) { return info.keyName == name_; }));
  // The vector starts with one entry, so the check below shows the call clears it rather than
  // appending.
  std::vector<ServiceInfo> dependents{ServiceInfo{}};
  EXPECT_EQ(controller_.listDependentServices(name_, dependents), 0);
  EXPECT_TRUE(dependents.empty());
}

TEST(ServiceControlOnWindowsWithoutService, ReadsAServiceThatDoesNotExistAsNothing) {
  const ServiceController controller;
  const std::string missing = "tavrin-no-such-service";
  EXPECT_FALSE(controller.exists(missing));
  EXPECT_EQ(controller.queryState(missing), 0);
  EXPECT_EQ(controller.queryServiceType(missing), 0);
  EXPECT_EQ(controller.getStartTypeCode(missing), 0);
  EXPECT_EQ(controller.getDisplayName(missing), "");
  EXPECT_EQ(controller.getBinaryPath(missing), "");
  EXPECT_FALSE(controller.stopService(missing));
  EXPECT_FALSE(controller.deleteService(missing));
  // queryStates gives one state per name, in order. A missing name and an empty name both give 0.
  EXPECT_EQ(controller.queryStates({missing, ""}), (std::vector<int>{0, 0}));
}

TEST(ServiceControlOnWindowsWithoutService, StopsNothingWhenNoSsdpServiceRuns) {
  // Wine has neither "upnphost" nor "SSDPSRV"; on Windows they may run and
  // are stopped, which is for a real system to show.
  const ServiceController controller;
  // The test skips instead of stopping an SSDP service that is really running on this machine.
  if (controller.queryState("upnphost") == kServiceRunning || controller.queryState("SSDPSRV") == kServiceRunning) {
    GTEST_SKIP() << "an SSDP service runs here";
  }
  EXPECT_TRUE(stopSsdpServices());
}

}  // namespace
}  // namespace tavrin
