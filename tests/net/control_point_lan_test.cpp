// The control point across the test LAN: the program's core on "host" lists
// fixture renderers in "tv" through its own discovery, pushes URLs to them
// and asks what they play; the fixture reports every request it gets byte
// for byte, so the requests are compared with what the UPnP control
// protocol and the program's own header lines make of them.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "control/av_transport.h"
#include "control/push_ladder.h"
#include "discovery_session.h"
#include "fixtures/fixture_program.h"
#include "fixtures/fixture_renderer_documents.h"

namespace tavrin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How a request line of the fixture starts when the request is a POST
// ("request " and the hex of "POST").
constexpr char kPostReport[] = "request 504f5354";

// The POST requests the fixture got, whole, in the order they came.
std::vector<std::string> postedRequests(const LanProcess& fixture) {
  std::vector<std::string> posts;
  for (const std::string& line : fixture.lines()) {
    if (line.rfind(kPostReport, 0) == 0) posts.push_back(fromHex(line.substr(8)));
  }
  return posts;
}

// Waits until the fixture has reported `count` POSTs in all, then a little
// longer so that one too many would show.
std::vector<std::string> waitForPosts(const LanProcess& fixture, size_t count) {
  EXPECT_TRUE(fixture.waitForLines(kPostReport, count, seconds(10))) << "fewer than " << count << " requests";
  std::this_thread::sleep_for(milliseconds(200));
  return postedRequests(fixture);
}

// A SOAP action request as the program sends it: its header lines in their
// order (the library's Host and Content-Length included) and the envelope
// with the argument elements, each ended by CR LF.
std::string soapRequest(const std::string& authority, const std::string& path, const std::string& serviceType,
                        const std::string& action, const std::string& argumentElements) {
  const std::string envelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
      "  <s:Body>\r\n"
      "    <u:" + action + " xmlns:u=\"" + serviceType + "\">\r\n"
      "      " + argumentElements + "\r\n"
      "    </u:" + action + ">\r\n"
      "  </s:Body>\r\n"
      "</s:Envelope>";
  return "POST " + path + " HTTP/1.1\r\n"
         "Host: " + authority + "\r\n"
         "SOAPAction: \"" + serviceType + "#" + action + "\"\r\n"
         "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\n"
         "Content-Type: text/xml; charset=\"utf-8\"\r\n"
         "Accept: */*\r\n"
         "Referer: http://" + authority + path + "\r\n"
         "Accept-Language: zh-cn\r\n"
         "Content-Length: " + std::to_string(envelope.size()) + "\r\n"
         "\r\n" + envelope;
}

const char kAvTransport1[] = "urn:schemas-upnp-org:service:AVTransport:1";
const char kAvTransport2[] = "urn:schemas-upnp-org:service:AVTransport:2";
const char kPlayArguments[] = "<InstanceID>0</InstanceID>\r\n<Speed>1</Speed>\r\n";
const char kMediaInfoArguments[] = "<InstanceID>0</InstanceID>\r\n";
const char kInstanceArguments[] = "<InstanceID>0</InstanceID>\r\n";

std::string setUriArguments(const std::string& escapedUri) {
  return "<InstanceID>0</InstanceID>\r\n<CurrentURI>" + escapedUri +
         "</CurrentURI>\r\n<CurrentURIMetaData></CurrentURIMetaData>\r\n";
}

// The fixture in tv with the devices, listed by the core through discovery.
struct ListedFixture {
  std::unique_ptr<LanProcess> tv;
  std::string authority;            // "10.77.0.2:<port>"
  std::map<std::string, int> index;  // by uuid
};

void listFixture(DiscoverySession& session, const std::vector<std::string>& args, size_t devices,
                 ListedFixture& listed) {
  listed.tv = startFixture("tv", args, 30);
  const int port = waitUntilReady(*listed.tv);
  ASSERT_GT(port, 0);
  listed.authority = "10.77.0.2:" + std::to_string(port);
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.waitForCallbacks(devices, seconds(15)));
  const std::vector<ListedDevice> list = session.devices();
  for (size_t i = 0; i < list.size(); ++i) listed.index[list[i].uuid] = static_cast<int>(i) + 1;
  ASSERT_EQ(listed.index.size(), devices);
}

TEST(ControlPointLan, PushSendsSetUriThenPlayToTheTransportServiceOfEachKindOfDevice) {
  DiscoverySession session;
  ListedFixture fixture;
  // Each control answer comes 200 ms late, so a Play sent before the
  // SetAVTransportURI answer would show in the fixture's order of lines.
  // The fourth device has no transport service and is not listed.
  ASSERT_NO_FATAL_FAILURE(listFixture(session,
                                      {"--device", "cm-avt-rc", "--device", "cm-avt-rc+urlbase", "--device", "avt2",
                                       "--device", "notransport", "--answer-delay-ms", "200"},
                                      3, fixture));
  const LanProcess& tv = *fixture.tv;
  const std::string& authority = fixture.authority;
  // The URLBase "http://10.77.0.2:<port>/" is the second device's base.
  EXPECT_EQ(session.text(fixture.index["fixture-tv-2"], "url"), "http://" + authority + "/");

  struct PushCase {
    const char* uuid;
    std::string url;   // as the program holds it
    std::string sent;  // in CurrentURI
    const char* controlPath;
    const char* serviceType;
  };
  const PushCase pushes[] = {
      // ConnectionManager, AVTransport, RenderingControl: the second
      // service's control URL; every "&" escaped, also one that begins an
      // entity; the non-ASCII path goes out as UTF-8.
      {"fixture-tv-1", utf8ToGbk("http://10.77.0.9:8080/live/频道.m3u8?a=1&b=2&amp;c=3"),
       "http://10.77.0.9:8080/live/频道.m3u8?a=1&amp;b=2&amp;amp;c=3", "/c/1/avt", kAvTransport1},
      // A URLBase ending in "/" and a control URL beginning with "/": one "/".
      {"fixture-tv-2", "http://10.77.0.9/a.mp4", "http://10.77.0.9/a.mp4", "/c/2/avt", kAvTransport1},
      // Only a version 2 transport: its own control URL, with its own type.
      {"fixture-tv-3", "http://10.77.0.9/b.mp4", "http://10.77.0.9/b.mp4", "/c/3/avt", kAvTransport2},
  };
  std::vector<std::string> exchanges;
  for (size_t i = 0; i < std::size(pushes); ++i) {
    const PushCase& push = pushes[i];
    SCOPED_TRACE(push.uuid);
    pushUrl(deviceRecord(*session.state.deviceList, fixture.index[push.uuid]), push.url);
    const std::vector<std::string> posts = waitForPosts(tv, 2 * (i + 1));
    ASSERT_EQ(posts.size(), 2 * (i + 1));
    EXPECT_EQ(posts[2 * i], soapRequest(authority, push.controlPath, push.serviceType, "SetAVTransportURI",
                                        setUriArguments(push.sent)));
    EXPECT_EQ(posts[2 * i + 1], soapRequest(authority, push.controlPath, push.serviceType, "Play", kPlayArguments));
    const std::string fetch = std::string("fetch ") + push.controlPath;
    const std::string end = std::string("end ") + push.controlPath;
    exchanges.insert(exchanges.end(), {fetch, end, fetch, end});
  }
  // Each Play request came only after the SetAVTransportURI answer was out.
  std::vector<std::string> exchange;
  for (const std::string& line : tv.lines()) {
    if (line.rfind("fetch /c/", 0) == 0 || line.rfind("end /c/", 0) == 0) {
      exchange.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    }
  }
  EXPECT_EQ(exchange, exchanges);

  // The device without a transport was read and left out: there is nothing
  // to push to.
  EXPECT_TRUE(tv.waitForLines("end /d/4.xml", 1, seconds(10)));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(session.state.deviceList->count(), 3);
  EXPECT_EQ(fixture.index.count("fixture-tv-4"), 0u);

  // Every action reached a transport service: none went to a
  // ConnectionManager or RenderingControl URL.
  EXPECT_EQ(tv.countLines("fetch /c/1/avt "), 2u);
  EXPECT_EQ(tv.countLines("fetch /c/1/cm "), 0u);
  EXPECT_EQ(tv.countLines("fetch /c/1/rc "), 0u);
  EXPECT_EQ(tv.countLines("fetch /c/4/"), 0u);
  EXPECT_EQ(tv.countLines("action "), 6u);
  EXPECT_TRUE(session.messages.messages().empty());
}

TEST(ControlPointLan, FetchReturnsTheReportedUriAndTheEmptyTextForEveryOtherAnswer) {
  DiscoverySession session;
  ListedFixture fixture;
  ASSERT_NO_FATAL_FAILURE(listFixture(session,
                                      {"--device", "cm-avt-rc", "--device", "cm-avt-rc:empty", "--device",
                                       "cm-avt-rc:fault", "--device", "avt2:fixed"},
                                      4, fixture));
  const LanProcess& tv = *fixture.tv;
  const int last = fixture.index["fixture-tv-1"];

  // Nothing set yet: an empty CurrentURI.
  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, last), "");
  const std::string url = "http://10.77.0.9/a.m3u8?x=1&y=2&amp;z";
  pushUrl(deviceRecord(*session.state.deviceList, last), url);
  // The renderer reports the URI escaped as it was sent; it comes back as
  // it was pushed.
  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, last), url);
  std::vector<std::string> posts = waitForPosts(tv, 4);
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, "GetMediaInfo", kMediaInfoArguments));
  EXPECT_EQ(posts[3], posts[0]);

  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, fixture.index["fixture-tv-2"]), "");
  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, fixture.index["fixture-tv-3"]), "");
  // A version 2 transport asked with its own type; a non-ASCII URI comes
  // back as the program's text.
  EXPECT_EQ(gbkToUtf8(fetchCurrentUri(*session.state.deviceList, fixture.index["fixture-tv-4"])), kFixtureFixedUri);
  posts = waitForPosts(tv, 7);
  ASSERT_EQ(posts.size(), 7u);
  EXPECT_EQ(posts[4], soapRequest(fixture.authority, "/c/2/avt", kAvTransport1, "GetMediaInfo", kMediaInfoArguments));
  EXPECT_EQ(posts[5], soapRequest(fixture.authority, "/c/3/avt", kAvTransport1, "GetMediaInfo", kMediaInfoArguments));
  EXPECT_EQ(posts[6], soapRequest(fixture.authority, "/c/4/avt", kAvTransport2, "GetMediaInfo", kMediaInfoArguments));

  // No device selected (index 0), or an index past the list: the empty text,
  // and nothing reaches any renderer.
  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, 0), "");
  EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, 5), "");
  EXPECT_EQ(waitForPosts(tv, 7).size(), 7u);
  EXPECT_EQ(session.state.deviceList->count(), 4);
}

// The actions device 1 of the fixture got, by name, in order.
std::vector<std::string> actionNames(const LanProcess& fixture) {
  std::vector<std::string> names;
  for (const std::string& line : fixture.lines()) {
    if (line.rfind("action 1 ", 0) != 0) continue;
    const std::string rest = line.substr(9);
    names.push_back(rest.substr(0, rest.find(' ')));
  }
  return names;
}

// A renderer of each kind of fussiness, pushed to twice: from STOPPED, then
// while it plays. Each rung is taken only where the renderer refuses the
// plain push, whose two requests stay as they are; after the second push
// the renderer is asked whether it took the new URL.
TEST(ControlPointLan, TheLadderClimbsOnlyAsFarAsEachRendererNeeds) {
  using Names = std::vector<std::string>;
  const std::string first = "http://10.77.0.9/live/频道.m3u8?a=1&b=2";
  const std::string second = "http://10.77.0.9/b.mp4";
  struct Case {
    const char* fussy;  // nullptr: a renderer that takes the plain push
    Names firstPush, secondPush;
  };
  const Names plain = {"SetAVTransportURI", "Play"};
  const Names checked = {"SetAVTransportURI", "Play", "GetMediaInfo"};
  const Case cases[] = {
      {nullptr, plain, checked},
      {"metadata",
       {"SetAVTransportURI", "Play", "SetAVTransportURI", "Play"},
       {"SetAVTransportURI", "Play", "SetAVTransportURI", "Play", "GetMediaInfo"}},
      {"ignore", plain, {"SetAVTransportURI", "Play", "GetMediaInfo", "Stop", "SetAVTransportURI", "Play"}},
      {"play701", plain, {"SetAVTransportURI", "Play", "GetTransportInfo", "GetMediaInfo"}},
      {"locked", plain, {"SetAVTransportURI", "Play", "Stop", "SetAVTransportURI", "Play", "GetMediaInfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fussy ? c.fussy : "plain");
    DiscoverySession session;
    ListedFixture fixture;
    std::vector<std::string> args = {"--device", "cm-avt-rc"};
    if (c.fussy) args.insert(args.end(), {"--fussy", c.fussy});
    ASSERT_NO_FATAL_FAILURE(listFixture(session, args, 1, fixture));
    const LanProcess& tv = *fixture.tv;

    EXPECT_TRUE(
        pushTypedUrl(deviceRecord(*session.state.deviceList, 1), session.state.pushHistory, utf8ToGbk(first))
            .succeeded());
    std::vector<std::string> posts = waitForPosts(tv, c.firstPush.size());
    EXPECT_EQ(actionNames(tv), c.firstPush);
    ASSERT_GE(posts.size(), 2u);
    // The plain push first, byte for byte.
    EXPECT_EQ(posts[0], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, "SetAVTransportURI",
                                    setUriArguments("http://10.77.0.9/live/频道.m3u8?a=1&amp;b=2")));
    EXPECT_EQ(posts[1], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, "Play", kPlayArguments));

    const size_t before = posts.size();
    EXPECT_TRUE(
        pushTypedUrl(deviceRecord(*session.state.deviceList, 1), session.state.pushHistory, second).succeeded());
    posts = waitForPosts(tv, before + c.secondPush.size());
    Names all = c.firstPush;
    all.insert(all.end(), c.secondPush.begin(), c.secondPush.end());
    EXPECT_EQ(actionNames(tv), all);
    EXPECT_EQ(fetchCurrentUri(*session.state.deviceList, 1), second);
    for (size_t i = before; i < posts.size(); ++i) {
      const std::string name = c.secondPush[i - before];
      if (name == "Stop" || name == "GetTransportInfo" || name == "GetMediaInfo") {
        EXPECT_EQ(posts[i], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, name, kInstanceArguments));
      }
    }
    EXPECT_TRUE(session.messages.messages().empty());
  }
}

// The metadata of a typed URL: its name decoded as the title, its type by
// its extension, nothing claimed of seeking; escaped once inside, and again
// as the argument.
TEST(ControlPointLan, MetadataIsSentOnlyToTheRendererThatRefusesAPushWithout) {
  DiscoverySession session;
  ListedFixture fixture;
  ASSERT_NO_FATAL_FAILURE(listFixture(session, {"--device", "cm-avt-rc", "--fussy", "metadata"}, 1, fixture));
  const std::string url = "http://10.77.0.9/live/%E9%A2%91%E9%81%93%20HD.m3u8?a=1&b=2";
  EXPECT_TRUE(pushTypedUrl(deviceRecord(*session.state.deviceList, 1), session.state.pushHistory, url).succeeded());
  const std::vector<std::string> posts = waitForPosts(*fixture.tv, 4);
  ASSERT_EQ(posts.size(), 4u);
  const std::string didl =
      "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
      "<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>频道 HD.m3u8</dc:title>"
      "<upnp:class>object.item.videoItem</upnp:class>"
      "<res protocolInfo=\"http-get:*:application/vnd.apple.mpegurl:*\">"
      "http://10.77.0.9/live/%E9%A2%91%E9%81%93%20HD.m3u8?a=1&amp;b=2</res></item></DIDL-Lite>";
  EXPECT_EQ(posts[2], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, "SetAVTransportURI",
                                  "<InstanceID>0</InstanceID>\r\n<CurrentURI>" + escapeXml(url) +
                                      "</CurrentURI>\r\n<CurrentURIMetaData>" + escapeXml(didl) +
                                      "</CurrentURIMetaData>\r\n"));
  EXPECT_EQ(posts[3], soapRequest(fixture.authority, "/c/1/avt", kAvTransport1, "Play", kPlayArguments));
}

}  // namespace
}  // namespace tavrin::testing
