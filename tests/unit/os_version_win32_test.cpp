#include <gtest/gtest.h>

#include <string>

#include "host/os_version.h"

namespace tavrin {
namespace {

TEST(OsVersionOnWindows, ReadsTheFactsTheNameIsMadeOf) {
  OsVersionFacts facts;
  ASSERT_TRUE(queryOsVersionFacts(facts));
  // Windows 7 is the oldest the program runs on; the kernel's numbers, not
  // the ones a program without a manifest is told (6.2).
  EXPECT_TRUE(facts.major > 6 || (facts.major == 6 && facts.minor >= 1)) << facts.major << "." << facts.minor;
  EXPECT_NE(facts.build, 0u);
  EXPECT_GT(facts.productType, 0);
  // The registry's build number is the kernel's.
  EXPECT_EQ(facts.registryBuild, std::to_string(facts.build & 0xFFFF));
#ifdef _WIN64
  EXPECT_EQ(facts.processorArchitecture, 9);
  EXPECT_FALSE(facts.wow64);
#endif
}

TEST(OsVersionOnWindows, NamesTheRunningSystemWithItsNumbers) {
  OsVersionFacts facts;
  ASSERT_TRUE(queryOsVersionFacts(facts));
  int major = 0;
  int minor = 0;
  const std::string name = osVersionText(major, minor);
  EXPECT_EQ(name, osVersionName(facts, {}));
  EXPECT_EQ(name.compare(0, 8, "Windows "), 0) << name;
  EXPECT_EQ(major, facts.major);
  EXPECT_EQ(minor, facts.minor);
  const std::string full = osVersionText(major, minor, false, true, true, true);
  EXPECT_EQ(full, osVersionName(facts, {false, true, true, true}));
  EXPECT_NE(full.find("Build:" + std::to_string(facts.build & 0xFFFF)), std::string::npos) << full;
}

}  // namespace
}  // namespace tavrin
