#include "ssdp/ssdp_messages.h"

#include <algorithm>

#include "text/text_encoding.h"
#include "ssdp/header_map.h"

namespace tavrin {
namespace {

const char kSearchDatagram[] =
    "M-SEARCH * HTTP/1.1\r\n"
    "MX: 5\r\n"
    "ST: upnp:rootdevice\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\n"
    "Connection: close\r\n"
    "Host: 239.255.255.250:1900\r\n"
    // The empty line that ends an HTTP message: libupnp and GUPnP renderers
    // ignore a search without it.
    "\r\n";

const char kRootDevice[] = "upnp:rootdevice";

// With "[st]" and "[usn]" for upnp:rootdevice this is the fixed answer that
// every search gets unless it names the renderer more precisely.
const char kAnswerTemplate[] =
    "HTTP/1.1 200 OK\r\n"
    "ST: [st]\r\n"
    "USN: [usn]\r\n"
    "Location: http://[ip]/description.xml\r\n"
    "OPT:\"http://schemas.upnp.org/upnp/1/0/\"; ns=01\r\n"
    "Cache-Control: max-age=1800\r\n"
    "Server: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
    "Ext: \r\n"
    "\r\n";

const char kAliveTemplate[] =
    "NOTIFY * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "CACHE-CONTROL: max-age=1800\r\n"
    "LOCATION: http://[ip]/description.xml\r\n"
    "NT: [nt]\r\n"
    "NTS: ssdp:alive\r\n"
    "SERVER: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
    "USN: [usn]\r\n"
    "\r\n";

const char kByebyeTemplate[] =
    "NOTIFY * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "NT: [nt]\r\n"
    "NTS: ssdp:byebye\r\n"
    "USN: [usn]\r\n"
    "\r\n";

// Every occurrence of the placeholder, written exactly so, by the value.
std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
  return text;
}

// The unique service name of the renderer under one of its types: the uuid
// alone for the uuid itself.
std::string uniqueServiceName(const std::string& type) {
  return type == kRendererUuid ? type : std::string(kRendererUuid) + "::" + type;
}

bool namesTheRenderer(const std::string& target, const std::vector<std::string>& extraTypes) {
  return target == kRendererUuid || target == kRendererDeviceType || target == kRendererAvTransportType ||
         std::find(extraTypes.begin(), extraTypes.end(), target) != extraTypes.end();
}

}  // namespace

std::string buildSearchDatagram() { return kSearchDatagram; }

std::string searchTargetOf(const std::string& search) {
  HeaderMap headers;
  headers.parse(search);
  return headers.get("ST");
}

std::string buildSearchAnswer(const std::string& rendererAddress, const std::string& searchTarget,
                              const std::vector<std::string>& extraTypes) {
  const std::string target = namesTheRenderer(searchTarget, extraTypes) ? searchTarget : kRootDevice;
  std::string answer = replaced(kAnswerTemplate, "[st]", target);
  answer = replaced(answer, "[usn]", uniqueServiceName(target));
  return encodeUtf8WithZero(replaced(answer, "[ip]", rendererAddress));
}

std::vector<std::string> rendererNotificationTypes() { return {kRootDevice, kRendererUuid, kRendererDeviceType}; }

std::string buildAliveNotify(const std::string& rendererAddress, const std::string& notificationType) {
  std::string notify = replaced(kAliveTemplate, "[nt]", notificationType);
  notify = replaced(notify, "[usn]", uniqueServiceName(notificationType));
  return replaced(notify, "[ip]", rendererAddress);
}

std::string buildByebyeNotify(const std::string& notificationType) {
  return replaced(replaced(kByebyeTemplate, "[nt]", notificationType), "[usn]", uniqueServiceName(notificationType));
}

}  // namespace tavrin
