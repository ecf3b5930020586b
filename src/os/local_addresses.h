#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// One of the host's IPv4 addresses and the netmask of its interface, both
// dotted texts: together they name the network the address is on.
struct LocalIpv4Address {
  std::string address;
  std::string netmask;
};

// The host's own IPv4 addresses with their netmasks: interfaces that are
// up, loopback excluded, in interface order. Read afresh on every call.
std::vector<LocalIpv4Address> getLocalIpv4Networks();

// The addresses of getLocalIpv4Networks alone, in the same order.
std::vector<std::string> getLocalIpv4Addresses();

// The host's address in the peer's network: the local address whose network
// contains the peer (a dotted IPv4 address); of several such networks the
// narrowest, of equally narrow ones the first. Empty when no network
// contains the peer or the peer is no dotted IPv4 address.
std::string localAddressInNetworkOf(const std::string& peer, const std::vector<LocalIpv4Address>& localAddresses);

// Whether the text is an IPv4 address in dotted form ("192.168.1.10").
bool isDottedIpv4(const std::string& text);

// Where getLocalIpv4Networks takes its list from; tests and the command
// line's address choice supply their own. An empty source restores the
// system's. Returns the previous source.
using LocalAddressSource = std::function<std::vector<LocalIpv4Address>()>;
LocalAddressSource setLocalAddressSource(LocalAddressSource source);

}  // namespace tavrin
