// The bodies of the complete renderer's events: each parses, and the
// LastChange text parses again into the values the services hold.
#include <gtest/gtest.h>

#include <string>

#include "httpserv/complete_renderer.h"
#include "httpserv/renderer_events.h"
#include "httpserv/renderer_state.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"

namespace tavrin {
namespace {

// The namespace every property set must declare as xmlns:e.
const char kEventNamespace[] = "urn:schemas-upnp-org:event-1-0";

// The Event document that is the text of the body's LastChange.
std::string lastChangeOf(const std::string& body) {
  // The body must parse, declare the event namespace and hold exactly one property. nodeText
  // returns LastChange with one level of escaping undone, ready to parse as the Event document.
  XmlDocument document;
  EXPECT_TRUE(document.loadBytes(body)) << body;
  EXPECT_EQ(document.nodeAttribute("e:propertyset", "xmlns:e"), kEventNamespace);
  EXPECT_EQ(document.childCount("e:propertyset"), 1);
  return document.nodeText("e:propertyset/e:property/LastChange");
}

TEST(EventPropertySet, AvTransportLastChangeCarriesTheTransportEscapedOnce) {
  RendererState state;
  // The URI holds non-ASCII characters and each of &, <, > and the double quote. The body escapes
  // them twice, once as an attribute of the Event document and again as LastChange text, so "<"
  // becomes "&lt;" and then "&amp;lt;".
  const std::string uri = "http://10.0.0.9/电影.mp4?a=1&b=<2>\"";
  const std::string didl =
      "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><item><dc:title>Tom &amp; 猫</dc:title>"
      "<res duration=\"0:42:00\">x</res></item></DIDL-Lite>";
  // The transport takes GBK, while the reparsed values below are compared with the UTF-8
  // originals.
  state.rendererTransport.setUri(utf8ToGbk(uri), utf8ToGbk(didl));
  state.rendererTransport.play();
  const std::string body = eventPropertySet(state, EventedService::AvTransport);
  // The body is declared UTF-8, and its declaration line ends in CR LF.
  EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<e:propertyset", 0), 0u) << body;
  // The URI's "&" is "&amp;" in the attribute and "&amp;amp;" in the body.
  EXPECT_NE(body.find("CurrentTrackURI val=&quot;http://10.0.0.9/电影.mp4?a=1&amp;amp;b=&amp;lt;2&amp;gt;&amp;quot;"),
            std::string::npos)
      << body;

  XmlDocument event;
  ASSERT_TRUE(event.loadBytes(lastChangeOf(body)));
  EXPECT_EQ(event.nodeAttribute("Event", "xmlns"), "urn:schemas-upnp-org:metadata-1-0/AVT/");
  EXPECT_EQ(event.nodeAttribute("Event/InstanceID", "val"), "0");
  // The duration comes from the DIDL res attribute "0:42:00" and is padded to two hour digits. A
  // playing transport offers Pause, Stop and Seek.
  const struct {
    const char* name;
    std::string value;
  } expected[] = {
      {"TransportState", "PLAYING"},  {"TransportStatus", "OK"},          {"CurrentPlayMode", "NORMAL"},
      {"CurrentTrackURI", uri},       {"AVTransportURI", uri},            {"CurrentTrackDuration", "00:42:00"},
      {"NumberOfTracks", "1"},        {"AVTransportURIMetaData", didl},   {"CurrentTransportActions", "Pause,Stop,Seek"},
  };
  for (const auto& variable : expected) {
    EXPECT_EQ(event.nodeAttribute("Event/InstanceID/" + std::string(variable.name), "val"), variable.value)
        << variable.name;
  }
}

TEST(EventPropertySet, AvTransportWithoutMediaSaysSo) {
  RendererState state;
  XmlDocument event;
  // With nothing set, the transport reports no media, zero tracks and an empty URI.
  ASSERT_TRUE(event.loadBytes(lastChangeOf(eventPropertySet(state, EventedService::AvTransport))));
  EXPECT_EQ(event.nodeAttribute("Event/InstanceID/TransportState", "val"), "NO_MEDIA_PRESENT");
  EXPECT_EQ(event.nodeAttribute("Event/InstanceID/NumberOfTracks", "val"), "0");
  EXPECT_EQ(event.nodeAttribute("Event/InstanceID/AVTransportURI", "val"), "");
}

TEST(EventPropertySet, RenderingControlGivesMasterVolumeAndMute) {
  RendererState state;
  // Mute true is sent as val 1. The body check spells out the once-escaped Event document, with
  // the Master channel on both volume and mute.
  state.renderingSettings.volume = 77;
  state.renderingSettings.mute = true;
  const std::string body = eventPropertySet(state, EventedService::RenderingControl);
  EXPECT_NE(body.find("<LastChange>&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/RCS/&quot;&gt;"
                      "&lt;InstanceID val=&quot;0&quot;&gt;&lt;Volume channel=&quot;Master&quot; val=&quot;77&quot;/&gt;"
                      "&lt;Mute channel=&quot;Master&quot; val=&quot;1&quot;/&gt;&lt;/InstanceID&gt;&lt;/Event&gt;"
                      "</LastChange>"),
            std::string::npos)
      << body;
  XmlDocument event;
  ASSERT_TRUE(event.loadBytes(lastChangeOf(body)));
  EXPECT_EQ(event.nodeAttribute("Event/InstanceID/Volume", "channel"), "Master");
}

TEST(EventPropertySet, ConnectionManagerSendsItsThreeVariablesPlain) {
  RendererState state;
  XmlDocument document;
  // ConnectionManager sends three plain properties and no LastChange: an empty SourceProtocolInfo
  // first, then a SinkProtocolInfo equal to kSinkProtocolInfo, and CurrentConnectionIDs "0".
  ASSERT_TRUE(document.loadBytes(eventPropertySet(state, EventedService::ConnectionManager)));
  ASSERT_EQ(document.childCount("e:propertyset"), 3);
  EXPECT_EQ(document.nodeName("e:propertyset/@1/@1"), "SourceProtocolInfo");
  EXPECT_EQ(document.nodeText("e:propertyset/@1/@1"), "");
  EXPECT_EQ(document.nodeText("e:propertyset/@2/SinkProtocolInfo"), kSinkProtocolInfo);
  EXPECT_EQ(document.nodeText("e:propertyset/@3/CurrentConnectionIDs"), "0");
}

}  // namespace
}  // namespace tavrin
