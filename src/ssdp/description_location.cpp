/*
 * Allows a description fetch only by a plain-http IPv4 URL that points at the sender itself, or at
 * another address, neither loopback nor this host's own, that shares one of the local networks
 * with the sender.
 */
#include "ssdp/description_location.h"

#include "httpclient/url_parts.h"

namespace tavrin {
namespace {

bool onOneNetwork(const std::string& a, const std::string& b, const std::vector<LocalIpv4Address>& networks) {
  for (const LocalIpv4Address& network : networks) {
    if (!localAddressInNetworkOf(a, {network}).empty() && !localAddressInNetworkOf(b, {network}).empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool mayFetchDescription(const std::string& location, const std::string& sender,
                         const std::vector<LocalIpv4Address>& localNetworks) {
  WebUrl url;
  if (!parseWebUrl(location, url) || url.scheme != "http" || url.hasUserInfo || !isDottedIpv4(url.host)) return false;
  // The sender's own address passes before the network checks, so an empty network list is enough
  // for it.
  if (url.host == sender) return true;
  if (url.host.rfind("127.", 0) == 0) return false;
  for (const LocalIpv4Address& local : localNetworks) {
    if (local.address == url.host) return false;
  }
  return onOneNetwork(url.host, sender, localNetworks);
}

}  // namespace tavrin
