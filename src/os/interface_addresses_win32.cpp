/*
 * Asks GetAdaptersAddresses for the IPv4 adapter list, retrying with the size the system reports,
 * then walks the adapters and their unicast addresses through two visitor helpers.
 * systemIpv4Networks keeps adapters that are up and not loopback, and derives each netmask from
 * the on-link prefix length. systemInterfaceIpv4Address matches an adapter by friendly name or
 * adapter name and keeps the first printable IPv4 address. A failed lookup, or one that overflows
 * on every try, gives an empty result.
 */
#include "os/interface_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "text/wide_text.h"

namespace tavrin {
namespace {

// The list grows between two calls when an adapter comes meanwhile: a few
// tries with the size the system asked for last.
constexpr int kListTries = 4;
constexpr ULONG kFirstListBytes = 16 * 1024;
// Only unicast addresses are read, so anycast, multicast and DNS-server entries are not requested.
constexpr ULONG kListFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

std::string dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

std::string netmaskOfPrefix(unsigned prefixLength) {
  in_addr mask{};
  // A prefix of 24 gives 0xFFFFFF00, which prints as 255.255.255.0. Zero is handled apart because
  // shifting a 32-bit value by 32 is undefined, and longer prefixes are clamped to 32.
  const std::uint32_t bits = prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - std::min(prefixLength, 32u));
  mask.s_addr = htonl(bits);
  return dotted(mask);
}

// Calls visit with each adapter that has IPv4 addresses; nothing when the
// system gives no list.
void forEachAdapter(const std::function<void(const IP_ADAPTER_ADDRESSES&)>& visit) {
  // Words, so that the records in it are aligned.
  std::vector<std::uint64_t> storage;
  ULONG size = kFirstListBytes;
  for (int attempt = 0; attempt < kListTries; ++attempt) {
    // Rounds up to whole words: 16384 bytes gives 2049 words, or 16392 bytes.
    storage.assign(size / sizeof(std::uint64_t) + 1, 0);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data());
    // On ERROR_BUFFER_OVERFLOW the call writes the needed size into size, so the next try
    // allocates that much.
    const ULONG status = GetAdaptersAddresses(AF_INET, kListFlags, nullptr, first, &size);
    if (status == ERROR_BUFFER_OVERFLOW) continue;
    if (status != NO_ERROR) return;
    // The records point into storage, so every visit happens here, before storage is reassigned or
    // freed.
    for (const IP_ADAPTER_ADDRESSES* adapter = first; adapter; adapter = adapter->Next) visit(*adapter);
    return;
  }
}

// Calls visit with each IPv4 unicast address of the adapter.
template <typename Visit>
void forEachIpv4(const IP_ADAPTER_ADDRESSES& adapter, Visit visit) {
  for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast; unicast = unicast->Next) {
    const SOCKET_ADDRESS& address = unicast->Address;
    if (!address.lpSockaddr || address.lpSockaddr->sa_family != AF_INET) continue;
    visit(*unicast, reinterpret_cast<const sockaddr_in*>(address.lpSockaddr)->sin_addr);
  }
}

}  // namespace

std::vector<LocalIpv4Address> systemIpv4Networks() {
  std::vector<LocalIpv4Address> addresses;
  forEachAdapter([&](const IP_ADAPTER_ADDRESSES& adapter) {
    if (adapter.OperStatus != IfOperStatusUp || adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK) return;
    forEachIpv4(adapter, [&](const IP_ADAPTER_UNICAST_ADDRESS& unicast, const in_addr& address) {
      LocalIpv4Address local{dotted(address), netmaskOfPrefix(unicast.OnLinkPrefixLength)};
      if (!local.address.empty() && !local.netmask.empty()) addresses.push_back(local);
    });
  });
  return addresses;
}

std::string systemInterfaceIpv4Address(const std::string& interfaceName) {
  std::string found;
  forEachAdapter([&](const IP_ADAPTER_ADDRESSES& adapter) {
    // forEachAdapter cannot stop early, so later adapters are passed over once an address is
    // found.
    if (!found.empty()) return;
    // Either the friendly name, converted from wide text to UTF-8, or the adapter name matches.
    const bool named = (adapter.FriendlyName && utf8FromWide(adapter.FriendlyName) == interfaceName) ||
                       (adapter.AdapterName && interfaceName == adapter.AdapterName);
    if (!named) return;
    forEachIpv4(adapter, [&](const IP_ADAPTER_UNICAST_ADDRESS&, const in_addr& address) {
      // An address that does not print leaves found empty, so the next address, or the next
      // matching adapter, is tried.
      if (found.empty()) found = dotted(address);
    });
  });
  return found;
}

}  // namespace tavrin
