#pragma once
// Which description locations a datagram may have the program fetch. Any
// host on the LAN can send one, so a location must not lead the program to
// this machine's own services (which trust only it), to the router with
// credentials, or anywhere a device of the LAN does not stand.
#include <string>
#include <vector>

#include "os/local_addresses.h"

namespace tavrin {

// True when the location is plain http without user information, and its
// host is an IPv4 address that is the sender's own, or another address of a
// local network the sender is on that is neither one of this host's
// addresses nor loopback.
bool mayFetchDescription(const std::string& location, const std::string& sender,
                         const std::vector<LocalIpv4Address>& localNetworks);

}  // namespace tavrin
