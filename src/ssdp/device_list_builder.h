#pragma once
#include <functional>
#include <string>

#include "httpclient/http_request.h"

namespace tavrin {

struct DiscoveryState;

// Reads the description at a location; httpRequest on the network.
using DescriptionFetch = std::function<std::string(const std::string& location, HttpExchange& exchange)>;

// What a datagram asks the program to read: a description's location, the
// device's id (the USN's uuid), who sent it, and during which search.
struct DescriptionRequest {
  std::string location;
  std::string id;
  std::string sender;
  unsigned search = 0;  // state.searchGeneration when the datagram came
};

// Reads an SSDP answer or announcement (cheap: on the receive thread). True
// with the request when it names a location the sender may have the
// program fetch (mayFetchDescription) that is not remembered as failing
// lately (state.descriptionFailures).
bool readDescriptionRequest(DiscoveryState& state, const std::string& datagram, const std::string& sender,
                            DescriptionRequest& request);

// Fetches the description and, for a DLNA device not yet in the device list
// that can play (a service of the AVTransport family, in any version, among
// the services kept; media servers carry the DLNA element too and are left
// out), appends its record and tells deviceFoundCallback its position. Runs
// on a fetch worker; records are appended and told one at a time, so that
// positions are told in order. Nothing is added for a request of an
// earlier search, past kMaxDevicesPerHost records of the location's host or
// kMaxDevices in all.
void addDescribedDevice(DiscoveryState& state, const DescriptionRequest& request, const DescriptionFetch& fetch);

// Both steps in turn on the calling thread, the description read by fetch
// (for a datagram path without the network) or by httpRequest.
void handleSsdpAnswer(DiscoveryState& state, const std::string& datagram, const std::string& sender,
                      const DescriptionFetch& fetch);
void handleSsdpAnswer(DiscoveryState& state, const std::string& datagram, const std::string& sender);

// Fetches description requests from the network.
std::string fetchDescription(const std::string& location, HttpExchange& exchange);

// Time limits of a description fetch: descriptions are small documents
// from the local network. A peer that drips its answer is given up after
// as long as the total allows.
constexpr HttpTimeLimits kDescriptionTimeLimits{3, 5, 10};

// A description longer than this is refused.
constexpr size_t kMaxDescriptionBytes = 256 * 1024;

// A friendly name is cut here (never inside a character).
constexpr size_t kMaxFriendlyNameBytes = 256;

// Records at most, in all and of one host, until the next search empties
// the list.
constexpr int kMaxDevices = 256;
constexpr int kMaxDevicesPerHost = 8;

// A record keeps at most this many services, the first ones of the
// description; renderers have a handful.
constexpr int kMaxServicesPerDevice = 256;

// The device's base URL when its description has no URLBase: the location
// cut before the first "/" from its tenth character on (scheme, host, port).
std::string baseUrlFromLocation(const std::string& location);

}  // namespace tavrin
