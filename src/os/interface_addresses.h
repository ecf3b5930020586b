#pragma once
// What the system says of its network interfaces' IPv4 addresses.
#include <string>
#include <vector>

#include "os/local_addresses.h"

namespace tavrin {

// The IPv4 addresses with their netmasks of the interfaces that are up,
// loopback excluded, in the system's interface order.
std::vector<LocalIpv4Address> systemIpv4Networks();

// The first IPv4 address of the interface with this name, or empty when
// there is no such interface or it has no IPv4 address. On Windows an
// interface is named by its friendly name (UTF-8) or its adapter name.
std::string systemInterfaceIpv4Address(const std::string& interfaceName);

}  // namespace tavrin
