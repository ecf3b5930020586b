/*
 * Checks how osVersionName turns hand-built version facts into a name. It covers the table keyed
 * by major, minor and product type, the ordered branches for 5.2, the edition, architecture,
 * service pack and build suffixes, and the fallback to registry values. No system is queried, so
 * these tests run on any platform.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/os_version.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// Sets only major, minor and product type. The default product type 1 yields the workstation names
// below, while 3 yields the server names.
OsVersionFacts version(int major, int minor, int productType = 1) {
  OsVersionFacts facts;
  facts.major = major;
  facts.minor = minor;
  facts.productType = productType;
  return facts;
}

// Known pairs map to names, and 5.0, 5.1 and 4.10 ignore product type. Some unknown pairs give a
// GBK failure text that carries the numbers, and the rest give an empty name.
TEST(OsVersionName, NamesEveryVersionOfTheTables) {
  struct Case {
    OsVersionFacts facts;
    std::string name;
  } cases[] = {
      {version(10, 0), "Windows 10"},  // Windows 11 reports 10.0 too
      {version(10, 0, 3), "Windows Server 2016"},
      {version(6, 0), "Windows Vista"},
      {version(6, 0, 2), "Windows Server 2008"},
      {version(6, 1), "Windows 7"},
      {version(6, 1, 3), "Windows Server 2008 R2"},
      {version(6, 2), "Windows 8"},
      {version(6, 2, 3), "Windows Server 2012"},
      {version(6, 3), "Windows 8.1"},
      {version(6, 3, 3), "Windows Server 2012 R2"},
      {version(5, 0), "Windows 2000"},
      {version(5, 0, 3), "Windows 2000"},
      {version(5, 1), "Windows XP"},
      {version(5, 1, 3), "Windows XP"},
      {version(4, 10), "Windows 98"},
      {version(4, 10, 3), "Windows 98"},
      {version(3, 51), utf8ToGbk("获取失败，请检查版本:3.51")},
      {version(4, 0), utf8ToGbk("获取失败，请检查版本:4.0")},
      {version(5, 3), utf8ToGbk("获取失败，请检查版本:5.3")},
      {version(6, 4), ""},
      {version(10, 1), ""},
      {version(7, 0), ""},
      {version(11, 0), ""},
  };
  // Streaming the numbers names the failing case, since several expected names repeat.
  for (const Case& c : cases) {
    EXPECT_EQ(osVersionName(c.facts, {}), c.name) << c.facts.major << "." << c.facts.minor << "/"
                                                    << c.facts.productType;
  }
}

// The order of checks decides the name: the R2 flag wins over the suite mask, and 0x2000 wins over
// 0x8000 alone. With neither, product type 1 on architecture 9 gives the x64 XP name, and another
// architecture or product type falls to Server 2003, whose names end in ", ".
TEST(OsVersionName, TakesTheFirstMatchingBranchOf52) {
  auto facts52 = [](bool serverR2, uint32_t suiteMask, int productType, int architecture) {
    OsVersionFacts facts = version(5, 2, productType);
    facts.serverR2 = serverR2;
    facts.suiteMask = suiteMask;
    facts.processorArchitecture = architecture;
    return facts;
  };
  struct Case {
    OsVersionFacts facts;
    const char* name;
  } cases[] = {
      {facts52(true, 0x2000 | 0x8000, 1, 9), "Windows Server 2003 R2, "},
      {facts52(false, 0x2000 | 0x8000, 1, 9), "Windows Storage Server 2003"},
      {facts52(false, 0x8000, 1, 9), "Windows Home Server"},
      {facts52(false, 0, 1, 9), "Windows XP Professional x64 Edition"},
      {facts52(false, 0, 1, 0), "Windows Server 2003, "},
      {facts52(false, 0, 3, 9), "Windows Server 2003, "},
  };
  for (const Case& c : cases) EXPECT_EQ(osVersionName(c.facts, {}), c.name);
  // The file-drop target treats every name that begins so as Windows XP.
  EXPECT_EQ(osVersionName(facts52(false, 0, 1, 9), {}).substr(0, 10), "Windows XP");
}

// Each option adds one piece in a fixed order: edition, then architecture, then service pack and
// build in one pair of parentheses joined by a comma.
TEST(OsVersionName, AppendsTheOptionsInOrder) {
  OsVersionFacts facts = version(6, 1);
  facts.wow64 = true;
  facts.servicePack = "Service Pack 1";
  facts.build = 0x10000 + 7601;  // only the low 16 bits count
  struct Case {
    OsVersionOptions options;
    const char* name;
  } cases[] = {
      {{false, false, false, false}, "Windows 7"},
      {{true, false, false, false}, "Windows 7 Professional"},
      {{false, true, false, false}, "Windows 7 x64"},
      {{false, false, true, false}, "Windows 7 (Service Pack 1)"},
      {{false, false, false, true}, "Windows 7 (Build:7601)"},
      {{true, true, true, true}, "Windows 7 Professional x64 (Service Pack 1,Build:7601)"},
  };
  for (const Case& c : cases) EXPECT_EQ(osVersionName(facts, c.options), c.name);

  // A 32-bit system, the registry's service pack, a service pack text too
  // short to count, and the registry's build when the reported one is 0.
  OsVersionFacts old = version(5, 1);
  old.registryServicePack = "Service Pack 3";
  old.registryBuild = "2600";
  // With wow64 unset the architecture reads x86.
  EXPECT_EQ(osVersionName(old, {false, true, true, true}), "Windows XP x86 (Service Pack 3,Build:2600)");
  // A non-empty reported pack is preferred over the registry's, yet "SP" is too short to add
  // anything, so no parentheses appear.
  old.servicePack = "SP";
  EXPECT_EQ(osVersionName(old, {false, false, true, false}), "Windows XP");
  old.registryBuild.clear();
  // With neither a pack nor any build, the parentheses are left out rather than printed empty.
  EXPECT_EQ(osVersionName(old, {false, false, true, true}), "Windows XP");
}

// Editions follow product type and suite mask: 0x200 on XP gives Home, product type 2 gives Domain
// Controller, 0x80 on a server gives Datacenter, and a server with no mask bits gives Standard.
TEST(OsVersionName, NamesEditions) {
  OsVersionFacts home = version(5, 1);
  home.suiteMask = 0x200;
  EXPECT_EQ(osVersionName(home, {true, false, false, false}), "Windows XP Home");
  EXPECT_EQ(osVersionName(version(6, 1, 2), {true, false, false, false}),
            "Windows Server 2008 R2 Domain Controller");
  OsVersionFacts datacenter = version(6, 3, 3);
  datacenter.suiteMask = 0x80 | 0x2;
  EXPECT_EQ(osVersionName(datacenter, {true, false, false, false}), "Windows Server 2012 R2 Datacenter");
  EXPECT_EQ(osVersionName(version(10, 0, 3), {true, false, false, false}), "Windows Server 2016 Standard");
}

}  // namespace
}  // namespace tavrin
