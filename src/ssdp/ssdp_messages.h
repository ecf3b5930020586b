#pragma once
// The SSDP texts the program sends: its search for root devices, the answers
// it gives on behalf of the sniffing renderer, and the renderer's
// announcements.
#include <string>
#include <vector>

namespace tavrin {

constexpr const char* kSsdpGroup = "239.255.255.250";
constexpr int kSsdpPort = 1900;

// The search's MX: devices spread their answers over up to this many seconds.
constexpr int kSearchMxSeconds = 5;

// What the sniffing renderer is, as searches and announcements name it.
constexpr const char* kRendererUuid = "uuid:KQVDKQVDKQVD";
constexpr const char* kRendererDeviceType = "urn:schemas-upnp-org:device:MediaRenderer:1";
constexpr const char* kRendererAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
// The services that a complete renderer has besides AVTransport.
constexpr const char* kRendererConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";
constexpr const char* kRendererRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";

// The M-SEARCH datagram: seven header lines and the empty line, 173 bytes.
std::string buildSearchDatagram();

// The search target (ST) of a search datagram; empty when it has none.
std::string searchTargetOf(const std::string& search);

// The answer naming the renderer's "address:port", as UTF-8 with a final
// zero byte. A search for the renderer's uuid, its device type, its
// AVTransport type or one of `extraTypes` is answered with that target and
// the matching USN, because strict control points drop an answer whose ST is
// not the one they searched for; every other target (ssdp:all,
// upnp:rootdevice, anything else) gets the one fixed answer for
// upnp:rootdevice.
std::string buildSearchAnswer(const std::string& rendererAddress, const std::string& searchTarget = "",
                              const std::vector<std::string>& extraTypes = {});

// The notification types the renderer announces: the root device, its uuid
// and its device type.
std::vector<std::string> rendererNotificationTypes();

// "NOTIFY * HTTP/1.1" with NTS ssdp:alive for the notification type, its
// location on the renderer's "address:port", valid for 1800 seconds.
std::string buildAliveNotify(const std::string& rendererAddress, const std::string& notificationType);

// "NOTIFY * HTTP/1.1" with NTS ssdp:byebye for the notification type.
std::string buildByebyeNotify(const std::string& notificationType);

}  // namespace tavrin
