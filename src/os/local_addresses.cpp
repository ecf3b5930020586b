/*
 * Lists the host's IPv4 networks, taken from the system or from a source swapped in under a mutex,
 * and picks the local address that shares a peer's network. getLocalIpv4Networks and
 * getLocalIpv4Addresses read through the current source, while localAddressInNetworkOf works only
 * on the list it is given.
 */
#include "os/local_addresses.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <bitset>
#include <cstdint>
#include <mutex>

#include "os/interface_addresses.h"

namespace tavrin {
namespace {

// The address in host byte order; false when the text is no dotted IPv4
// address.
bool parseIpv4(const std::string& text, uint32_t& value) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  value = ntohl(parsed.s_addr);
  return true;
}

// Guards the stored source for both the copy in getLocalIpv4Networks and the swap in
// setLocalAddressSource.
std::mutex sourceMutex;

LocalAddressSource& currentSource() {
  static LocalAddressSource source;
  return source;
}

}  // namespace

std::vector<LocalIpv4Address> getLocalIpv4Networks() {
  LocalAddressSource source;
  {
    std::lock_guard<std::mutex> lock(sourceMutex);
    // The source is copied under the lock and called after the lock is released, so it runs
    // without the mutex held.
    source = currentSource();
  }
  return source ? source() : systemIpv4Networks();
}

std::vector<std::string> getLocalIpv4Addresses() {
  std::vector<std::string> addresses;
  for (const LocalIpv4Address& local : getLocalIpv4Networks()) addresses.push_back(local.address);
  return addresses;
}

bool isDottedIpv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string localAddressInNetworkOf(const std::string& peer, const std::vector<LocalIpv4Address>& localAddresses) {
  uint32_t peerValue = 0;
  if (!parseIpv4(peer, peerValue)) return {};
  const LocalIpv4Address* chosen = nullptr;
  size_t chosenBits = 0;
  for (const LocalIpv4Address& local : localAddresses) {
    uint32_t address = 0;
    uint32_t mask = 0;
    // An entry whose address or netmask does not parse is skipped rather than failing the whole
    // choice.
    if (!parseIpv4(local.address, address) || !parseIpv4(local.netmask, mask)) continue;
    if ((address & mask) != (peerValue & mask)) continue;
    size_t bits = std::bitset<32>(mask).count();
    if (!chosen || bits > chosenBits) {
      chosen = &local;
      chosenBits = bits;
    }
  }
  return chosen ? chosen->address : std::string();
}

LocalAddressSource setLocalAddressSource(LocalAddressSource source) {
  std::lock_guard<std::mutex> lock(sourceMutex);
  currentSource().swap(source);
  return source;
}

}  // namespace tavrin
