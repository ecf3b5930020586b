/*
 * Checks that off Windows no facts are read, the text is empty, and the caller's major and minor
 * keep their values.
 */
#include <gtest/gtest.h>

#include "host/os_version.h"

namespace tavrin {
namespace {

TEST(OsVersionText, IsEmptyOffWindowsAndLeavesTheNumbersAlone) {
  OsVersionFacts facts;
  EXPECT_FALSE(queryOsVersionFacts(facts));
  int major = 123;
  int minor = 456;
  EXPECT_EQ(osVersionText(major, minor, true, true, true, true), "");
  EXPECT_EQ(major, 123);
  EXPECT_EQ(minor, 456);
}

}  // namespace
}  // namespace tavrin
