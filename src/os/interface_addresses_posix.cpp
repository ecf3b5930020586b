/*
 * Reads IPv4 addresses from the list that getifaddrs returns, held in a unique_ptr that frees it
 * with freeifaddrs on every return. Each public function walks that list once and skips entries
 * that have no address or whose address is not IPv4.
 */
#include "os/interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace tavrin {
namespace {

// The caller must pass an AF_INET address; one that inet_ntop cannot print becomes the empty
// string, which the callers treat as absent.
std::string dotted(const sockaddr* address) {
  char text[INET_ADDRSTRLEN] = {};
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
  return inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) ? text : "";
}

using InterfaceList = std::unique_ptr<ifaddrs, decltype(&freeifaddrs)>;

InterfaceList systemInterfaces() {
  ifaddrs* list = nullptr;
  // On failure the list stays null, so the loops below run zero times and the results are empty.
  if (getifaddrs(&list) != 0) list = nullptr;
  return InterfaceList(list, freeifaddrs);
}

}  // namespace

std::vector<LocalIpv4Address> systemIpv4Networks() {
  std::vector<LocalIpv4Address> addresses;
  const InterfaceList list = systemInterfaces();
  for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    // Interfaces that are down, and loopback interfaces, are left out.
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    if (!entry->ifa_netmask || entry->ifa_netmask->sa_family != AF_INET) continue;
    LocalIpv4Address local{dotted(entry->ifa_addr), dotted(entry->ifa_netmask)};
    if (!local.address.empty() && !local.netmask.empty()) addresses.push_back(local);
  }
  return addresses;
}

std::string systemInterfaceIpv4Address(const std::string& interfaceName) {
  const InterfaceList list = systemInterfaces();
  for (ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
    // The name must match exactly. One interface has an entry per address, so the first IPv4 entry
    // with a printable address is returned.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || interfaceName != entry->ifa_name) continue;
    std::string address = dotted(entry->ifa_addr);
    if (!address.empty()) return address;
  }
  return {};
}

}  // namespace tavrin
