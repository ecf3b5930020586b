/*
 * Restricts the program to one local IPv4 address, named directly or through an interface. If an
 * interface is given, its address replaces any address passed. The result is checked against the
 * host's own addresses, and the matching entry then becomes the only one the local address source
 * returns. On failure, error gets a message and false is returned, leaving the source as it was.
 */
#include "cli/address_choice.h"

#include <algorithm>
#include <vector>

#include "os/interface_addresses.h"
#include "os/local_addresses.h"

namespace tavrin {

std::string interfaceIpv4Address(const std::string& interfaceName) {
  return systemInterfaceIpv4Address(interfaceName);
}

bool chooseLocalAddress(const std::string& interfaceName, const std::string& address, std::string& error) {
  std::string chosen = address;
  // The interface wins: with both given, the address argument is ignored.
  if (!interfaceName.empty()) {
    chosen = interfaceIpv4Address(interfaceName);
    if (chosen.empty()) {
      error = "interface " + interfaceName + " has no IPv4 address";
      return false;
    }
  }
  // Neither given: nothing is changed, the host's full address list stays in use, and error is
  // untouched.
  if (chosen.empty()) return true;
  const std::vector<LocalIpv4Address> own = getLocalIpv4Networks();
  auto found =
      std::find_if(own.begin(), own.end(), [&](const LocalIpv4Address& local) { return local.address == chosen; });
  if (found == own.end()) {
    error = "address " + chosen + " is not an address of this host";
    return false;
  }
  // With its netmask, so that peers are still matched to its network.
  const LocalIpv4Address kept = *found;
  // The lambda holds its own copy of the entry, so it stays valid after this call returns.
  setLocalAddressSource([kept] { return std::vector<LocalIpv4Address>{kept}; });
  return true;
}

}  // namespace tavrin
