#pragma once
// Datagrams to the SSDP group from one of the host's own addresses.
#include <string>
#include <vector>

namespace tavrin {

// Hops an announcement may take, as UPnP devices default to.
constexpr int kMulticastTtl = 4;

// Sends the datagrams to the SSDP group out of the interface that has the
// local address (dotted IPv4), from that address, with multicast loopback
// off: the program does not hear its own announcements, its receive loop
// would only fetch its own description. A datagram that does not go is
// dropped; nothing when the address is no dotted IPv4 address or the socket
// cannot be set up.
void multicastToSsdpGroupFrom(const std::string& localAddress, const std::vector<std::string>& datagrams);

}  // namespace tavrin
