// The complete renderer's documents and actions, through its request
// handler as the server's workers call it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/app_state.h"
#include "control/renderer_control.h"
#include "httpserv/complete_renderer.h"
#include "httpserv/renderer_switch.h"
#include "text/text_between.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

// Builds a SOAP request for the action in namespace type, always with InstanceID 0 first. The
// arguments are inserted as given, so callers pass ready XML with its own escaping.
std::string soap(const std::string& type, const std::string& action, const std::string& arguments) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<u:" + action + " xmlns:u=\"" + type + "\"><InstanceID>0</InstanceID>" + arguments + "</u:" + action +
         "></s:Body></s:Envelope>";
}

// The fixture sets up a complete renderer with a fixed address and a friendly name stored as GBK.
// Each test gets fresh state, released in TearDown.
class CompleteRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    initAppState(state);
    state.rendererComplete = true;
    state.rendererAddress.set("10.77.0.1:18889");
    state.rendererFriendlyName.set(utf8ToGbk("Morla小站"));
  }
  void TearDown() override { shutdownAppState(state); }

  std::string get(const std::string& path) {
    HttpResponse response;
    // Through the running renderer's handler: the documents the complete
    // renderer shares with the sniffing one are answered there.
    EXPECT_TRUE(rendererRequestHandler(state)(ServedRequest("GET", path, {}, ""), response));
    // The EXPECT_TRUE above requires that the handler claimed the request; the body is returned
    // either way.
    return response.body();
  }
  std::string post(const std::string& service, const std::string& type, const std::string& action,
                   const std::string& arguments = "") {
    HttpResponse response;
    // The control path is "/_urn:schemas-upnp-org:service:" plus the service name plus "_control",
    // sent straight to handleCompleteRendererRequest.
    const std::string path = "/_urn:schemas-upnp-org:service:" + service + "_control";
    EXPECT_TRUE(handleCompleteRendererRequest(state, ServedRequest("POST", path, {}, soap(type, action, arguments)),
                                              response));
    return response.body();
  }

  AppState state;
};

TEST_F(CompleteRenderer, DescriptionListsThreeServicesWhoseDocumentsAreServedAndWellFormed) {
  const std::string description = get("/description.xml");
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(description));
  EXPECT_EQ(document.nodeText("root/URLBase"), "http://10.77.0.1:18889");
  EXPECT_EQ(document.nodeText("root/device/friendlyName"), "Morla小站");
  ASSERT_EQ(document.childCount("root/device/serviceList"), 3);
  // With a child count of 3, the loop reads @1 to @3 as the three services. Each SCPDURL from the
  // description, prefixed with "/", must be served and must parse with at least one action.
  for (int i = 1; i <= 3; ++i) {
    const std::string service = "root/device/serviceList/@" + std::to_string(i);
    const std::string scpd = get("/" + document.nodeText(service + "/SCPDURL"));
    XmlDocument parsed;
    EXPECT_TRUE(parsed.loadBytes(scpd)) << document.nodeText(service + "/SCPDURL");
    EXPECT_GT(parsed.childCount("scpd/actionList"), 0);
  }
  EXPECT_EQ(document.nodeText("root/device/serviceList/@2/serviceType"), kRendererConnectionManagerType);
  EXPECT_EQ(document.nodeText("root/device/serviceList/@3/serviceType"), kRenderingControlType);
  EXPECT_NE(get("/ConnectionManager.scpd.xml").find("<name>GetProtocolInfo</name>"), std::string::npos);
  EXPECT_NE(get("/RenderingControl.scpd.xml").find("<name>SetVolume</name>"), std::string::npos);
}

TEST_F(CompleteRenderer, ConnectionManagerAnswersWithSinkProtocolsAndTheOneConnection) {
  const std::string info = post("ConnectionManager", kRendererConnectionManagerType, "GetProtocolInfo");
  EXPECT_NE(info.find("<u:GetProtocolInfoResponse xmlns:u=\"" + std::string(kRendererConnectionManagerType) + "\">"),
            std::string::npos);
  // The Source list is empty and the Sink list names what the renderer accepts. The single
  // connection has ID 0 and direction Input.
  EXPECT_NE(info.find("<Source></Source><Sink>"), std::string::npos);
  for (const char* type : {"http-get:*:video/mp4:*", "http-get:*:audio/mpeg:*", "http-get:*:image/jpeg:*"}) {
    EXPECT_NE(info.find(type), std::string::npos) << type;
  }
  EXPECT_NE(post("ConnectionManager", kRendererConnectionManagerType, "GetCurrentConnectionIDs")
                .find("<ConnectionIDs>0</ConnectionIDs>"),
            std::string::npos);
  const std::string connection = post("ConnectionManager", kRendererConnectionManagerType, "GetCurrentConnectionInfo",
                                      "<ConnectionID>0</ConnectionID>");
  EXPECT_NE(connection.find("<Direction>Input</Direction><Status>OK</Status>"), std::string::npos) << connection;
}

TEST_F(CompleteRenderer, RenderingControlKeepsVolumeAndMuteAndIgnoresInvalidValues) {
  const auto volume = [&] { return post("RenderingControl", kRenderingControlType, "GetVolume"); };
  // Before any SetVolume the level is 30. Afterwards each bad value tried (above 100, negative,
  // non-numeric, empty, huge) must leave 57 in place.
  EXPECT_NE(volume().find("<CurrentVolume>30</CurrentVolume>"), std::string::npos);
  post("RenderingControl", kRenderingControlType, "SetVolume", "<Channel>Master</Channel><DesiredVolume>57</DesiredVolume>");
  EXPECT_NE(volume().find("<CurrentVolume>57</CurrentVolume>"), std::string::npos);
  for (const char* bad : {"101", "-3", "loud", "", "99999"}) {
    post("RenderingControl", kRenderingControlType, "SetVolume",
         std::string("<Channel>Master</Channel><DesiredVolume>") + bad + "</DesiredVolume>");
    EXPECT_NE(volume().find("<CurrentVolume>57</CurrentVolume>"), std::string::npos) << bad;
  }
  EXPECT_NE(post("RenderingControl", kRenderingControlType, "GetMute").find("<CurrentMute>0</CurrentMute>"),
            std::string::npos);
  // DesiredMute "true" is accepted, and GetMute answers 1 rather than true.
  post("RenderingControl", kRenderingControlType, "SetMute", "<Channel>Master</Channel><DesiredMute>true</DesiredMute>");
  EXPECT_NE(post("RenderingControl", kRenderingControlType, "GetMute").find("<CurrentMute>1</CurrentMute>"),
            std::string::npos);
}

const char kAvTransport[] = "urn:schemas-upnp-org:service:AVTransport:1";

std::string transportState(const std::string& answer) {
  return textBetween(answer, "<CurrentTransportState>", "</CurrentTransportState>");
}

TEST_F(CompleteRenderer, ACastIsCapturedAndAnsweredAsAPlayerWould) {
  std::string captured;
  std::string title;
  // The callback sees each cast as it is captured; the test keeps only its URL and title.
  state.captureCallback = [&captured, &title](const CastCapture& capture) {
    captured = capture.url;
    title = capture.title;
  };
  // The metadata as casters send it: the DIDL-Lite document escaped once.
  const std::string metadata =
      "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot;&gt;&lt;item&gt;"
      "&lt;dc:title&gt;猫 &amp;amp; 鼠&lt;/dc:title&gt;&lt;res duration=&quot;1:30:00.000&quot; "
      "protocolInfo=&quot;http-get:*:video/mp4:*&quot;&gt;http://x/a.mp4&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";
  // The URI's &amp; arrives as & in the capture. The title's "&amp;amp;" is unescaped twice, once
  // from the SOAP XML and once from DIDL, and is delivered as GBK.
  const std::string answer = post("AVTransport", kAvTransport, "SetAVTransportURI",
                                  "<CurrentURI>http://x/a.m3u8?a=1&amp;b=2</CurrentURI><CurrentURIMetaData>" +
                                      metadata + "</CurrentURIMetaData>");
  EXPECT_NE(answer.find("SetAVTransportURIResponse"), std::string::npos);
  EXPECT_EQ(captured, "http://x/a.m3u8?a=1&b=2");
  EXPECT_EQ(title, utf8ToGbk("猫 & 鼠"));
  // Right after SetAVTransportURI the transport reports TRANSITIONING, not PLAYING.
  EXPECT_EQ(transportState(post("AVTransport", kAvTransport, "GetTransportInfo")), "TRANSITIONING");

  const std::string position = post("AVTransport", kAvTransport, "GetPositionInfo");
  // The metadata is echoed exactly as it arrived and the URI is escaped again. The duration
  // "1:30:00.000" from res becomes "01:30:00", and both times start at zero.
  EXPECT_NE(position.find("<Track>1</Track><TrackDuration>01:30:00</TrackDuration><TrackMetaData>" + metadata +
                          "</TrackMetaData><TrackURI>http://x/a.m3u8?a=1&amp;b=2</TrackURI>"
                          "<RelTime>00:00:00</RelTime><AbsTime>00:00:00</AbsTime>"),
            std::string::npos)
      << position;
  const std::string media = post("AVTransport", kAvTransport, "GetMediaInfo");
  EXPECT_NE(media.find("<NrTracks>1</NrTracks><MediaDuration>01:30:00</MediaDuration>"
                       "<CurrentURI>http://x/a.m3u8?a=1&amp;b=2</CurrentURI>"),
            std::string::npos)
      << media;
  XmlDocument parsed;
  EXPECT_TRUE(parsed.loadBytes(media));

  const struct {
    const char* action;
    const char* state;
  } steps[] = {{"Play", "PLAYING"}, {"Pause", "PAUSED_PLAYBACK"}, {"Play", "PLAYING"}, {"Stop", "STOPPED"}};
  for (const auto& step : steps) {
    EXPECT_NE(post("AVTransport", kAvTransport, step.action).find(std::string(step.action) + "Response"),
              std::string::npos);
    EXPECT_EQ(transportState(post("AVTransport", kAvTransport, "GetTransportInfo")), step.state) << step.action;
  }
  post("AVTransport", kAvTransport, "Seek", "<Unit>REL_TIME</Unit><Target>0:42:07</Target>");
  // The REL_TIME target "0:42:07" is kept and printed as "00:42:07".
  EXPECT_NE(post("AVTransport", kAvTransport, "GetPositionInfo").find("<RelTime>00:42:07</RelTime>"),
            std::string::npos);
  // After Stop, only Play and Seek are offered.
  EXPECT_NE(post("AVTransport", kAvTransport, "GetCurrentTransportActions").find("<Actions>Play,Seek</Actions>"),
            std::string::npos);
}

TEST_F(CompleteRenderer, ImpossibleTransportActionsAreUpnpFaults) {
  const struct {
    const char* action;
    const char* arguments;
    bool withMedia;
    const char* code;
  } cases[] = {
      {"Play", "", false, "701"},
      {"Pause", "", false, "701"},
      {"Seek", "<Unit>TRACK_NR</Unit><Target>1</Target>", true, "710"},
      {"Seek", "<Unit>REL_TIME</Unit><Target>soon</Target>", true, "711"},
      {"Seek", "<Unit>ABS_TIME</Unit><Target>0:61:00</Target>", true, "711"},
  };
  for (const auto& c : cases) {
    // The transport is reset for each case so media set by an earlier case cannot make Play or
    // Pause valid. withMedia loads a URI only where the fault must come from the Seek itself.
    state.rendererTransport.reset();
    if (c.withMedia) post("AVTransport", kAvTransport, "SetAVTransportURI", "<CurrentURI>http://x/a</CurrentURI>");
    HttpResponse response;
    ASSERT_TRUE(handleCompleteRendererRequest(
        state,
        ServedRequest("POST", "/_urn:schemas-upnp-org:service:AVTransport_control", {},
                      soap(kAvTransport, c.action, c.arguments)),
        response));
    EXPECT_EQ(response.status(), 500u) << c.action << " " << c.arguments;
    XmlDocument fault;
    ASSERT_TRUE(fault.loadBytes(response.body()));
    // The expected codes are 701 when there is nothing to play or pause, 710 for the TRACK_NR
    // unit, and 711 for a target that is not a time or has minute 61.
    EXPECT_EQ(fault.nodeText("s:Envelope/s:Body/s:Fault/detail/UPnPError/errorCode"), c.code) << c.arguments;
  }
}

// Each action that changes an evented variable is signalled once, for its
// own service; queries and refused actions are not.
TEST_F(CompleteRenderer, ChangesAreSignalledForTheirServiceAndQueriesAreNot) {
  std::vector<EventedService> signalled;
  state.rendererChanged = [&signalled](EventedService service) { signalled.push_back(service); };
  const struct {
    const char* service;
    const char* type;
    const char* action;
    const char* arguments;
    std::optional<EventedService> expected;
  } cases[] = {
      {"AVTransport", kAvTransport, "Play", "", std::nullopt},
      {"AVTransport", kAvTransport, "SetAVTransportURI", "<CurrentURI>http://x/a</CurrentURI>",
       EventedService::AvTransport},
      {"AVTransport", kAvTransport, "GetTransportInfo", "", std::nullopt},
      {"AVTransport", kAvTransport, "GetPositionInfo", "", std::nullopt},
      {"AVTransport", kAvTransport, "Play", "", EventedService::AvTransport},
      {"AVTransport", kAvTransport, "Seek", "<Unit>REL_TIME</Unit><Target>0:00:09</Target>",
       EventedService::AvTransport},
      {"AVTransport", kAvTransport, "Seek", "<Unit>REL_TIME</Unit><Target>x</Target>", std::nullopt},
      {"AVTransport", kAvTransport, "Pause", "", EventedService::AvTransport},
      {"AVTransport", kAvTransport, "Stop", "", EventedService::AvTransport},
      {"AVTransport", kAvTransport, "Unknown", "", std::nullopt},
      {"RenderingControl", kRenderingControlType, "SetVolume", "<DesiredVolume>12</DesiredVolume>",
       EventedService::RenderingControl},
      {"RenderingControl", kRenderingControlType, "SetVolume", "<DesiredVolume>loud</DesiredVolume>", std::nullopt},
      {"RenderingControl", kRenderingControlType, "SetMute", "<DesiredMute>1</DesiredMute>",
       EventedService::RenderingControl},
      {"RenderingControl", kRenderingControlType, "GetVolume", "", std::nullopt},
      {"ConnectionManager", kRendererConnectionManagerType, "GetProtocolInfo", "", std::nullopt},
  };
  for (const auto& c : cases) {
    signalled.clear();
    post(c.service, c.type, c.action, c.arguments);
    const std::vector<EventedService> expected =
        c.expected ? std::vector<EventedService>{*c.expected} : std::vector<EventedService>{};
    // Comparing whole vectors also catches a change signalled twice or for both services.
    EXPECT_EQ(signalled, expected) << c.action << " " << c.arguments;
  }
}

}  // namespace
}  // namespace tavrin
