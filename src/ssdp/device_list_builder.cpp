#include "ssdp/device_list_builder.h"

#include <algorithm>
#include <mutex>

#include "httpclient/http_request.h"
#include "httpclient/url_parts.h"
#include "text/gbk_text.h"
#include "os/local_addresses.h"
#include "text/text_between.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"
#include "ssdp/description_location.h"
#include "ssdp/discovery_state.h"
#include "ssdp/header_map.h"

namespace tavrin {
namespace {

// The device's id: the USN's text between its first and second ":".
std::string deviceId(const HeaderMap& headers) { return textBetween(headers.get("usn"), ":", ":"); }

bool alreadyListed(const KeyValueList& devices, const std::string& id) {
  for (int i = 1; i <= devices.count(); ++i) {
    if (devices.getText(i, "uuid") == id) return true;
  }
  return false;
}

// Whether the services hold one of the AVTransport family, in any version:
// what a push needs.
bool hasAvTransport(const KeyValueList& services) {
  const std::string family = "urn:schemas-upnp-org:service:AVTransport";
  for (int j = 1; j <= services.count(); ++j) {
    const std::string type = services.getText(j, "serviceType");
    size_t lastColon = type.rfind(':');
    if (lastColon != std::string::npos && type.compare(0, lastColon, family) == 0) return true;
  }
  return false;
}

KeyValueList serviceEntries(const XmlDocument& description) {
  KeyValueList services;
  // Each "@j" step walks the list from its start, so reading n services costs
  // n squared: 100,000 of them would hold the list's lock for minutes.
  int count = std::min(description.childCount("root/device/serviceList"), kMaxServicesPerDevice);
  for (int j = 1; j <= count; ++j) {
    std::string service = "root/device/serviceList/@" + std::to_string(j);
    services.appendMap(KeyValueMap::createMapFromPairs({
        {"serviceId", description.nodeText(service + "/serviceId")},
        {"SCPDURL", description.nodeText(service + "/SCPDURL")},
        {"serviceType", description.nodeText(service + "/serviceType")},
        {"controlURL", description.nodeText(service + "/controlURL")},
    }));
  }
  return services;
}

// Records whose description came from the host.
int recordsOfHost(const KeyValueList& devices, const std::string& host) {
  int count = 0;
  for (int i = 1; i <= devices.count(); ++i) {
    WebUrl location;
    if (parseWebUrl(devices.getText(i, "location"), location) && location.host == host) ++count;
  }
  return count;
}

// Appends the record of a new DLNA device with an AVTransport service;
// returns its position, or 0 when nothing was added.
int appendDevice(DiscoveryState& state, const DescriptionRequest& request, const XmlDocument& description) {
  WriteGuard guard(*state.deviceListLock);
  // An answer to an earlier search: "N" emptied the list since.
  if (request.search != state.searchGeneration) return 0;
  if (request.id.empty() || alreadyListed(*state.deviceList, request.id)) return 0;
  if (description.nodeText("root/device/dlna:X_DLNADOC").empty()) return 0;
  KeyValueList services = serviceEntries(description);
  if (!hasAvTransport(services)) return 0;
  WebUrl location;
  parseWebUrl(request.location, location);
  if (state.deviceList->count() >= kMaxDevices || recordsOfHost(*state.deviceList, location.host) >= kMaxDevicesPerHost) {
    return 0;
  }
  const std::string urlBase = description.nodeText("root/URLBase");
  // The relative URLs of the description (control URLs) resolve against
  // URLBase, else against the location: both are kept beside the base URL.
  state.deviceList->appendMap(KeyValueMap::createMapFromPairs({
      {"uuid", request.id},
      {"name", cutText(description.nodeText("root/device/friendlyName"), kMaxFriendlyNameBytes)},
      {"url", urlBase.empty() ? baseUrlFromLocation(request.location) : urlBase},
      {"service", services},
      {"location", request.location},
      {"urlBase", urlBase},
  }));
  return state.deviceList->count();
}

}  // namespace

std::string baseUrlFromLocation(const std::string& location) {
  size_t slash = location.find('/', 9);
  return slash == std::string::npos ? location : location.substr(0, slash);
}

bool readDescriptionRequest(DiscoveryState& state, const std::string& datagram, const std::string& sender,
                            DescriptionRequest& request) {
  HeaderMap headers;
  headers.parse(datagram);
  request.location = headers.get("location");
  if (request.location.empty()) return false;
  // A device names itself as a rule: the host's networks (a system call)
  // are read only for a location on another address.
  WebUrl location;
  const bool ownAddress = parseWebUrl(request.location, location) && location.host == sender;
  if (!mayFetchDescription(request.location, sender,
                           ownAddress ? std::vector<LocalIpv4Address>() : getLocalIpv4Networks())) {
    return false;
  }
  if (state.descriptionFailures.skips(request.location, FetchFailureMemory::Clock::now())) return false;
  request.id = deviceId(headers);
  request.sender = sender;
  request.search = state.searchGeneration;
  return true;
}

void addDescribedDevice(DiscoveryState& state, const DescriptionRequest& request, const DescriptionFetch& fetch) {
  HttpExchange exchange;
  exchange.cancel = &state.stopping;
  exchange.limits = kDescriptionTimeLimits;
  exchange.maxBody = kMaxDescriptionBytes;
  // A device names its description; where it would send the program next
  // is not the device's to choose.
  exchange.noRedirect = true;
  const std::string body = fetch(request.location, exchange);
  state.descriptionFailures.record(request.location, exchange.failure, FetchFailureMemory::Clock::now());
  if (exchange.failure == HttpFailure::tooLarge) return;
  XmlDocument description;
  description.loadBytes(utf8ToGbk(body));
  // Positions are told in the order they were given.
  std::lock_guard<std::mutex> telling(state.deviceTelling);
  const int index = appendDevice(state, request, description);
  if (index > 0 && state.deviceFoundCallback) state.deviceFoundCallback(index);
}

void handleSsdpAnswer(DiscoveryState& state, const std::string& datagram, const std::string& sender,
                      const DescriptionFetch& fetch) {
  DescriptionRequest request;
  if (readDescriptionRequest(state, datagram, sender, request)) addDescribedDevice(state, request, fetch);
}

void handleSsdpAnswer(DiscoveryState& state, const std::string& datagram, const std::string& sender) {
  handleSsdpAnswer(state, datagram, sender, fetchDescription);
}

std::string fetchDescription(const std::string& location, HttpExchange& exchange) {
  return httpRequest(location, exchange);
}

}  // namespace tavrin
