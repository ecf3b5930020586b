/*
 * Builds a readable Windows version name from OsVersionFacts. baseName picks the product name from
 * the major and minor numbers and the product type, and editionName adds an edition from the
 * product type and suite mask. osVersionName then adds the architecture and a parenthesised
 * service pack and build, each behind its own option. osVersionText gathers the facts through the
 * platform's queryOsVersionFacts and gives the empty text when that fails.
 */
#include "host/os_version.h"

#include "text/text_encoding.h"

namespace tavrin {
namespace {

constexpr int kWorkstation = 1;
constexpr int kDomainController = 2;
constexpr int kArchitectureX64 = 9;
constexpr uint32_t kSuiteEnterprise = 0x2;
constexpr uint32_t kSuiteDatacenter = 0x80;
constexpr uint32_t kSuitePersonal = 0x200;
constexpr uint32_t kSuiteBlade = 0x400;
constexpr uint32_t kSuiteStorageServer = 0x2000;
constexpr uint32_t kSuiteHomeServer = 0x8000;

std::string windows52Name(const OsVersionFacts& facts) {
  if (facts.serverR2) return "Windows Server 2003 R2, ";
  if (facts.suiteMask & kSuiteStorageServer) return "Windows Storage Server 2003";
  if (facts.suiteMask & kSuiteHomeServer) return "Windows Home Server";
  if (facts.productType == kWorkstation && facts.processorArchitecture == kArchitectureX64) {
    return "Windows XP Professional x64 Edition";
  }
  return "Windows Server 2003, ";
}

std::string baseName(const OsVersionFacts& facts) {
  const bool workstation = facts.productType == kWorkstation;
  if (facts.major == 10) {
    // Only 10.0 has a name here; for example 10.1 gives the empty text.
    if (facts.minor != 0) return std::string();
    return workstation ? "Windows 10" : "Windows Server 2016";
  }
  if (facts.major == 6) {
    static const char* const workstations[] = {"Windows Vista", "Windows 7", "Windows 8", "Windows 8.1"};
    static const char* const servers[] = {"Windows Server 2008", "Windows Server 2008 R2", "Windows Server 2012",
                                          "Windows Server 2012 R2"};
    // The minor number indexes both tables, so only 6.0 to 6.3 are named. For example, 6.1 gives
    // "Windows 7" on a workstation and "Windows Server 2008 R2" otherwise, while 6.4 gives the
    // empty text.
    if (facts.minor < 0 || facts.minor > 3) return std::string();
    return workstation ? workstations[facts.minor] : servers[facts.minor];
  }
  if (facts.major == 5 && facts.minor == 0) return "Windows 2000";
  if (facts.major == 5 && facts.minor == 1) return "Windows XP";
  if (facts.major == 5 && facts.minor == 2) return windows52Name(facts);
  if (facts.major == 4 && facts.minor == 10) return "Windows 98";
  // Versions below 6 that match nothing above get a GBK notice followed by the numbers, for
  // example "4.0". Unmatched numbers from 6 up give the empty text.
  if (facts.major < 6) {
    return utf8ToGbk("获取失败，请检查版本:") + std::to_string(facts.major) + "." + std::to_string(facts.minor);
  }
  return std::string();
}

// The system never asks for editions; these name the editions the product
// type and suite mask tell apart.
std::string editionName(const OsVersionFacts& facts) {
  if (facts.productType == kWorkstation) return (facts.suiteMask & kSuitePersonal) ? "Home" : "Professional";
  if (facts.productType == kDomainController) return "Domain Controller";
  // The order settles overlaps: a server with both the datacenter and enterprise bits is
  // "Datacenter".
  if (facts.suiteMask & kSuiteDatacenter) return "Datacenter";
  if (facts.suiteMask & kSuiteEnterprise) return "Enterprise";
  if (facts.suiteMask & kSuiteBlade) return "Web Edition";
  return "Standard";
}

}  // namespace

std::string osVersionName(const OsVersionFacts& facts, const OsVersionOptions& options) {
  std::string name = baseName(facts);
  if (options.withEdition) name += " " + editionName(facts);
  if (options.withArchitecture) name += facts.wow64 ? " x64" : " x86";
  std::string details;
  if (options.withServicePack) {
    details = facts.servicePack.empty() ? facts.registryServicePack : facts.servicePack;
    // Texts shorter than three characters are dropped; "Service Pack 1" is kept.
    if (details.size() < 3) details.clear();
  }
  if (options.withBuild) {
    // Only the low 16 bits count, so 19045 stays 19045. A zero there falls back to the registry's
    // CurrentBuild, and with no build at all nothing is added.
    const uint32_t build = facts.build & 0xFFFF;
    const std::string number = build != 0 ? std::to_string(build) : facts.registryBuild;
    if (!number.empty()) details += (details.empty() ? "Build:" : ",Build:") + number;
  }
  if (!details.empty()) name += " (" + details + ")";
  return name;
}

std::string osVersionText(int& major, int& minor, bool withEdition, bool withArchitecture, bool withServicePack,
                          bool withBuild) {
  OsVersionFacts facts;
  // major and minor are written only when the query succeeds; otherwise the caller's values stay
  // as they were.
  if (!queryOsVersionFacts(facts)) return std::string();
  major = facts.major;
  minor = facts.minor;
  return osVersionName(facts, OsVersionOptions{withEdition, withArchitecture, withServicePack, withBuild});
}

}  // namespace tavrin
