/*
 * Builds the body of a UPnP event NOTIFY for one of the complete renderer's three services.
 * eventPropertySet wraps the service's evented variables in an e:propertyset. AVTransport and
 * RenderingControl send a single LastChange property whose text is an escaped Event document made
 * of changed() elements. ConnectionManager sends its variables as plain properties. Values are
 * read from RendererState at the moment of the call, and the finished text is converted from GBK
 * to UTF-8 as the last step.
 */
#include "httpserv/renderer_events.h"

#include "httpserv/complete_renderer.h"
#include "httpserv/renderer_state.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

const char kPropertySetStart[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">";
const char kPropertySetEnd[] = "</e:propertyset>";

// One evented variable; the value is escaped here.
std::string property(const std::string& name, const std::string& value) {
  // The element name is inserted as is, so callers pass only fixed names; only the value is
  // escaped.
  return "<e:property><" + name + ">" + escapeXmlChars(value) + "</" + name + "></e:property>";
}

// An element of a LastChange Event: <name val="value"/>, the value escaped.
std::string changed(const std::string& name, const std::string& value, const std::string& attributes = "") {
  // attributes is pasted raw before val and must already be well formed: " channel=\"Master\""
  // with value 30 gives <Volume channel="Master" val="30"/>.
  return "<" + name + attributes + " val=\"" + escapeXmlChars(value) + "\"/>";
}

// Values escaped by changed() are escaped again by property(), so a '&' in a URI reaches the
// subscriber as &amp;amp;, which reads back as the inner document's &amp;.
std::string lastChange(const std::string& eventNamespace, const std::string& variables) {
  // The whole Event document is the text of LastChange: escaped once more.
  return property("LastChange", "<Event xmlns=\"" + eventNamespace + "\"><InstanceID val=\"0\">" + variables +
                                    "</InstanceID></Event>");
}

std::string avTransportVariables(const TransportSnapshot& transport) {
  // An empty URI counts as no media: storage medium NONE and zero tracks. Any other URI gives
  // NETWORK and one track.
  const bool media = !transport.uri.empty();
  return changed("TransportState", transport.state) + changed("TransportStatus", "OK") +
         changed("PlaybackStorageMedium", media ? "NETWORK" : "NONE") + changed("CurrentPlayMode", "NORMAL") +
         changed("TransportPlaySpeed", "1") + changed("NumberOfTracks", media ? "1" : "0") +
         changed("CurrentTrack", media ? "1" : "0") + changed("CurrentTrackDuration", transport.trackDuration) +
         changed("CurrentMediaDuration", transport.trackDuration) + changed("CurrentTrackURI", transport.uri) +
         changed("AVTransportURI", transport.uri) + changed("CurrentTrackMetaData", transport.metadata) +
         changed("AVTransportURIMetaData", transport.metadata) +
         changed("CurrentTransportActions", transport.actions);
}

}  // namespace

std::string eventPropertySet(const RendererState& state, EventedService service) {
  std::string body = kPropertySetStart;
  switch (service) {
    case EventedService::AvTransport:
      body += lastChange("urn:schemas-upnp-org:metadata-1-0/AVT/",
                         avTransportVariables(state.rendererTransport.snapshot()));
      break;
    case EventedService::RenderingControl:
      body += lastChange("urn:schemas-upnp-org:metadata-1-0/RCS/",
                         changed("Volume", std::to_string(state.renderingSettings.volume.load()),
                                 " channel=\"Master\"") +
                             changed("Mute", state.renderingSettings.mute ? "1" : "0", " channel=\"Master\""));
      break;
    case EventedService::ConnectionManager:
      // ConnectionManager's variables go out as top-level properties rather than inside
      // LastChange, with SourceProtocolInfo empty and a single connection ID 0.
      body += property("SourceProtocolInfo", "") + property("SinkProtocolInfo", kSinkProtocolInfo) +
              property("CurrentConnectionIDs", "0");
      break;
  }
  body += kPropertySetEnd;
  // The transport's texts are GBK; subscribers get UTF-8.
  return gbkToUtf8(body);
}

}  // namespace tavrin
