/*
 * Drives pushUrl, findService and fetchCurrentUri against a ScriptedHttpServer that plays the
 * renderer, then checks what it recorded: the control path each request hit, its SOAPAction header
 * and its SOAP body. The fixture owns an AppState whose device list receives KeyValueMap records
 * built by the service and device helpers. add returns the list's count after appending, which
 * deviceRecord and fetchCurrentUri take as the record's index. The server answers every request
 * with reply_, so a test sets reply_ before the call it scripts. SetUp initialises the state and
 * TearDown shuts it down around each test.
 */
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "control/av_transport.h"
#include "fixtures/scripted_http_server.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;

// Builds one service entry with fixed serviceId and SCPDURL; the tests vary only the service type
// and the control URL.
KeyValueMap service(const std::string& type, const std::string& control) {
  return KeyValueMap::createMapFromPairs(
      {{"serviceId", "id"}, {"SCPDURL", "/scpd.xml"}, {"serviceType", type}, {"controlURL", control}});
}

// Builds a device record whose services form a list value under "service"; url is the base that a
// control URL with no urlBase or location resolves against.
KeyValueMap device(const std::string& url, std::vector<KeyValue> services) {
  return KeyValueMap::createMapFromPairs(
      {{"uuid", "u"}, {"name", "TV"}, {"url", url}, {"service", KeyValue::listOf(std::move(services))}});
}

// Cuts the SOAPAction header value out of the raw head, quotes included: 12 is the length of
// "SOAPAction: ", and the value runs to the next CRLF, so the header must be present.
std::string soapAction(const RecordedRequest& request) {
  size_t start = request.head.find("SOAPAction: ");
  return request.head.substr(start + 12, request.head.find("\r\n", start) - start - 12);
}

class AvTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { initAppState(state_); }
  void TearDown() override { shutdownAppState(state_); }

  // Base URL of the scripted renderer, from the port it listens on, with no trailing slash.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(renderer_.port()); }
  // The count after appending is the new record's index, so the first record added is 1 and the
  // next 2.
  int add(const KeyValueMap& record) {
    state_.deviceList->appendMap(record);
    return state_.deviceList->count();
  }

  // Answer sent for every request; a test replaces it before the call whose reply it scripts.
  std::string reply_ = ScriptedHttpServer::answer("");
  // Declared after reply_, so reply_ is initialised first; the lambda reads reply_ at each
  // request, so later assignments take effect.
  ScriptedHttpServer renderer_{[this](const RecordedRequest&) { return reply_; }};
  AppState state_;
};

TEST_F(AvTransportTest, PushSendsSetUriThenPlayToTheTransportService) {
  int index = add(device(base(), {service("urn:schemas-upnp-org:service:ConnectionManager:1", "/cm"),
                                  service("urn:schemas-upnp-org:service:AVTransport:1", "/avt"),
                                  service("urn:schemas-upnp-org:service:RenderingControl:1", "/rc")}));
  // The URL mixes raw ampersands with an already escaped &amp;, to show escaping is applied
  // exactly once on the way out.
  pushUrl(deviceRecord(*state_.deviceList, index), "http://h/live.m3u8?a=1&b=2&amp;c");
  std::vector<RecordedRequest> requests = renderer_.requests();
  // ASSERT stops the test before requests[1] is indexed when fewer than two requests arrived.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path(), "/avt");
  EXPECT_EQ(requests[1].path(), "/avt");
  EXPECT_EQ(soapAction(requests[0]), "\"urn:schemas-upnp-org:service:AVTransport:1#SetAVTransportURI\"");
  EXPECT_EQ(soapAction(requests[1]), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
  // The argument block must appear verbatim, six-space indent and CRLF line ends included. Each &
  // of the input becomes &amp;, so the input's &amp; becomes &amp;amp;, and the metadata element
  // goes out empty. On failure the whole body is printed.
  EXPECT_NE(requests[0].body.find("      <InstanceID>0</InstanceID>\r\n"
                                  "<CurrentURI>http://h/live.m3u8?a=1&amp;b=2&amp;amp;c</CurrentURI>\r\n"
                                  "<CurrentURIMetaData></CurrentURIMetaData>\r\n\r\n"),
            std::string::npos)
      << requests[0].body;
  // Play carries instance 0 and speed 1.
  EXPECT_NE(requests[1].body.find("      <InstanceID>0</InstanceID>\r\n<Speed>1</Speed>\r\n\r\n"), std::string::npos);
}

TEST_F(AvTransportTest, AnotherVersionIsUsedWithItsOwnTypeAndNoServiceMeansTheBase) {
  int version2 = add(device(base() + "/", {service("urn:schemas-upnp-org:service:ConnectionManager:2", "/cm"),
                                           service("urn:schemas-upnp-org:service:AVTransport:2", "/avt2")}));
  // With no AVTransport service, requests go to the record's base URL, hence path "/" for
  // requests[2], and the action falls back to the AVTransport:1 type.
  int none = add(device(base(), {service("urn:schemas-upnp-org:service:ConnectionManager:1", "/cm")}));
  pushUrl(deviceRecord(*state_.deviceList, version2), "http://h/a.mp4");
  pushUrl(deviceRecord(*state_.deviceList, none), "http://h/a.mp4");
  std::vector<RecordedRequest> requests = renderer_.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The found service's own version is used: its control path /avt2, and AVTransport:2 in the
  // action.
  EXPECT_EQ(requests[0].path(), "/avt2");
  EXPECT_EQ(soapAction(requests[1]), "\"urn:schemas-upnp-org:service:AVTransport:2#Play\"");
  EXPECT_EQ(requests[2].path(), "/");
  EXPECT_EQ(soapAction(requests[3]), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
}

std::string envelope(const std::string& inBody) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
         inBody + "</s:Body></s:Envelope>";
}

// A 200 answer whose body is the prefixed empty ActionResponse element for the named action.
std::string response(const std::string& action) {
  return ScriptedHttpServer::answer(
      envelope("<u:" + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"/>"));
}

// A 500 answer carrying a SOAP fault with a UPnPError detail; prefix renames the envelope's
// namespace prefix, and a SOAP-ENV case expects the same message as one with s.
std::string upnpError(const std::string& code, const std::string& description, const std::string& prefix = "s") {
  const std::string body =
      "<?xml version=\"1.0\"?><" + prefix + ":Envelope xmlns:" + prefix +
      "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body><" + prefix +
      ":Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" + code + "</errorCode>"
      "<errorDescription>" + description + "</errorDescription></UPnPError></detail></" + prefix + ":Fault></" +
      prefix + ":Body></" + prefix + ":Envelope>";
  return ScriptedHttpServer::answer(body, "", "500 Internal Server Error");
}

// What the device answers decides what the user is told, and whether Play
// follows SetAVTransportURI.
TEST(AvTransportOutcome, TheUserIsToldWhatTheDeviceAnswered) {
  // One scripted exchange: the answers to the first and the second request, the expected UTF-8
  // message, and the number of requests the renderer must see. A null message means the text is
  // checked by prefix, by the absence of ESC and by length instead.
  struct Case {
    std::string setUriAnswer, playAnswer;
    const char* message;  // UTF-8
    size_t requests;
  };
  // 400 bytes, so the fault text alone would exceed the 250-byte bound checked on the whole
  // message.
  const std::string longText(400, 'x');
  // Every case expects two requests, so Play is still sent after SetAVTransportURI fails, and the
  // failure message names the action that failed.
  const Case cases[] = {
      {response("SetAVTransportURI"), response("Play"), "完成", 2},
      // Unprefixed response elements are common enough: status 200 says it.
      {ScriptedHttpServer::answer(envelope("<SetAVTransportURIResponse/>")), response("Play"), "完成", 2},
      {upnpError("714", "Illegal MIME-type"), response("Play"),
       "推送失败：设备返回错误 714：Illegal MIME-type（SetAVTransportURI）", 2},
      {upnpError("714", "Illegal MIME-type", "SOAP-ENV"), response("Play"),
       "推送失败：设备返回错误 714：Illegal MIME-type（SetAVTransportURI）", 2},
      // A media server that names itself like the TV.
      {ScriptedHttpServer::answer("", "", "500 Internal Server Error"), response("Play"),
       "推送失败：设备回答 HTTP 500（SetAVTransportURI）", 2},
      {response("SetAVTransportURI"), upnpError("701", "Transition not available"),
       "推送失败：设备返回错误 701：Transition not available（Play）", 2},
      {ScriptedHttpServer::answer("<html>gone</html>", "", "404 Not Found"), response("Play"),
       "推送失败：设备回答 HTTP 404（SetAVTransportURI）", 2},
      // A fault with status 200 is still a fault; the device's words are
      // bounded and lose their control characters.
      {ScriptedHttpServer::answer(envelope("<s:Fault><faultstring>no\x1b[2J" + longText + "</faultstring></s:Fault>")),
       response("Play"), nullptr, 2},
  };
  for (const Case& c : cases) {
    int request = 0;
    // A fresh server per case; the counter sends setUriAnswer to the first request and playAnswer
    // to every later one.
    ScriptedHttpServer renderer([&](const RecordedRequest&) { return request++ == 0 ? c.setUriAnswer : c.playAnswer; });
    // A fresh state per case keeps this device as the only record, at index 1.
    AppState state;
    initAppState(state);
    state.deviceList->appendMap(device("http://127.0.0.1:" + std::to_string(renderer.port()),
                                       {service("urn:schemas-upnp-org:service:AVTransport:1", "/avt")}));
    const ActionOutcome outcome = pushUrl(deviceRecord(*state.deviceList, 1), "http://h/a.mp4");
    // pushMessage returns GBK text; converting it lets it compare with the UTF-8 literals.
    const std::string message = gbkToUtf8(pushMessage(outcome));
    if (c.message) {
      EXPECT_EQ(message, c.message) << c.setUriAnswer;
    } else {
      // rfind at position 0 tests for a prefix: the fixed lead-in, then the fault string with its
      // ESC byte turned into a space.
      EXPECT_EQ(message.rfind("推送失败：设备返回错误：no [2J", 0), 0u) << message;
      EXPECT_EQ(message.find('\x1b'), std::string::npos);
      // The 400 x's are cut, so the whole message stays under 250 bytes.
      EXPECT_LT(message.size(), 250u);
    }
    // Success must coincide exactly with the success text, so no failure message may equal it.
    EXPECT_EQ(outcome.succeeded(), std::string(message) == "完成");
    EXPECT_EQ(renderer.requests().size(), c.requests) << c.setUriAnswer;
    shutdownAppState(state);
  }
}

// No answer at all: the device is not there, and Play is not sent.
TEST(AvTransportOutcome, ARefusedConnectionSendsNoPlay) {
  // The server is destroyed at the end of the inner block, so nothing listens on its port when
  // pushUrl connects.
  int closedPort = 0;
  {
    ScriptedHttpServer gone([](const RecordedRequest&) { return std::string(); });
    closedPort = gone.port();
  }
  AppState state;
  initAppState(state);
  state.deviceList->appendMap(device("http://127.0.0.1:" + std::to_string(closedPort),
                                     {service("urn:schemas-upnp-org:service:AVTransport:1", "/avt")}));
  const ActionOutcome outcome = pushUrl(deviceRecord(*state.deviceList, 1), "http://h/a.mp4");
  // The failure is charged to SetAVTransportURI, the first action, and classed as a refused
  // connection.
  EXPECT_EQ(outcome.action, "SetAVTransportURI");
  EXPECT_EQ(outcome.transport, HttpFailure::refused);
  EXPECT_EQ(gbkToUtf8(pushMessage(outcome)), "推送失败：设备拒绝连接（SetAVTransportURI）");
  shutdownAppState(state);
}

// Control URLs resolve against URLBase, else against the location; an
// absolute one stands as it is. Whatever they say, requests go only to the
// host and port the description came from.
TEST_F(AvTransportTest, ControlUrlsResolveAsTheDescriptionMeansThemButOnlyToTheDevice) {
  // A port that never equals the renderer's: 2 when the renderer happens to listen on 1, else 1.
  const std::string otherPort = "http://127.0.0.1:" + std::to_string(renderer_.port() == 1 ? 2 : 1);
  struct Case {
    std::string urlBase, location, control, path;  // path empty: nothing is sent
  };
  const Case cases[] = {
      {"", base() + "/dev/desc.xml", "ctl/avt", "/dev/ctl/avt"},
      {"", base() + "/dev/desc.xml", "/ctl/avt", "/ctl/avt"},
      {base() + "/u/", base() + "/dev/desc.xml", "ctl", "/u/ctl"},
      {"", base() + "/dev/desc.xml", base() + "/abs/avt", "/abs/avt"},
      {"", "", "ctl", "/ctl"},  // a record without them: its base URL
      {"", base() + "/dev/desc.xml", otherPort + "/abs/avt", ""},
      {"", base() + "/dev/desc.xml", "http://127.0.0.2:" + std::to_string(renderer_.port()) + "/avt", ""},
      {otherPort + "/", base() + "/dev/desc.xml", "/avt", ""},
      {"", base() + "/dev/desc.xml", "http://user:pw@127.0.0.1:" + std::to_string(renderer_.port()) + "/avt",
       "/avt"},
  };
  for (const Case& c : cases) {
    // Every case adds another record to the same fixture state, so add returns a growing index.
    KeyValueMap record = device(base(), {service("urn:schemas-upnp-org:service:AVTransport:1", c.control)});
    // The two fields are set only when given; the case with neither checks the fallback to the
    // record's url.
    if (!c.urlBase.empty()) record.setText("urlBase", c.urlBase);
    if (!c.location.empty()) record.setText("location", c.location);
    // The fixture's server keeps recording across cases, so counts are taken relative to this one.
    const size_t before = renderer_.requests().size();
    const ActionOutcome outcome = pushUrl(deviceRecord(*state_.deviceList, add(record)), "http://h/a.mp4");
    if (c.path.empty()) {
      // A rejected target sends nothing at all, not even Play, and the message names
      // SetAVTransportURI.
      EXPECT_EQ(renderer_.requests().size(), before) << c.control;
      EXPECT_EQ(gbkToUtf8(pushMessage(outcome)),
                "推送失败：设备的控制地址指向另一台主机或端口，没有发送（SetAVTransportURI）")
          << c.control;
      continue;
    }
    // Each accepted case sends two requests; the first, SetAVTransportURI, carries the resolved
    // path.
    ASSERT_EQ(renderer_.requests().size(), before + 2) << c.control;
    EXPECT_EQ(renderer_.requests()[before].path(), c.path) << c.control;
  }
}

TEST_F(AvTransportTest, FindServicePrefersTheExactType) {
  KeyValueMap record = device(base(), {service("urn:schemas-upnp-org:service:AVTransport:2", "/2"),
                                       service("urn:schemas-upnp-org:service:AVTransport:1", "/1")});
  // Positions are 1-based: the exact type at position 2 wins over the AVTransport:2 entry before
  // it.
  EXPECT_EQ(findService(record, "urn:schemas-upnp-org:service:AVTransport:1"), 2);
  // With no exact type, the AVTransport entry of another version, at position 1, is taken.
  EXPECT_EQ(findService(record, "urn:schemas-upnp-org:service:AVTransport:3"), 1);
  // With no entry of that service, the result is the entry count plus one, here 3.
  EXPECT_EQ(findService(record, "urn:schemas-upnp-org:service:RenderingControl:1"), 3);
  // An empty record gives 1, again one past its zero entries.
  EXPECT_EQ(findService(KeyValueMap(), "urn:schemas-upnp-org:service:AVTransport:1"), 1);
}

// The CurrentURI text comes back unescaped, &amp; turning into &; an empty element, a fault or a
// body that is not XML each give an empty string.
TEST_F(AvTransportTest, FetchReturnsTheCurrentUriOrNothing) {
  int index = add(device(base(), {service("urn:schemas-upnp-org:service:AVTransport:1", "/avt")}));
  const std::string head =
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
  struct Case {
    std::string body, uri;
  };
  const Case cases[] = {
      {head + "<u:GetMediaInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><NrTracks>1</NrTracks>"
              "<CurrentURI>http://h/a.m3u8?x=1&amp;y=2</CurrentURI></u:GetMediaInfoResponse></s:Body></s:Envelope>",
       "http://h/a.m3u8?x=1&y=2"},
      {head + "<u:GetMediaInfoResponse xmlns:u=\"x\"><CurrentURI></CurrentURI></u:GetMediaInfoResponse>"
              "</s:Body></s:Envelope>",
       ""},
      {head + "<s:Fault><faultcode>s:Client</faultcode><detail><UPnPError><errorCode>701</errorCode></UPnPError>"
              "</detail></s:Fault></s:Body></s:Envelope>",
       ""},
      {"garbage", ""},
  };
  for (const Case& c : cases) {
    // The fixture's server answers with reply_, so it is set before each call.
    reply_ = ScriptedHttpServer::answer(c.body);
    EXPECT_EQ(fetchCurrentUri(*state_.deviceList, index), c.uri) << c.body;
  }
  std::vector<RecordedRequest> requests = renderer_.requests();
  ASSERT_EQ(requests.size(), 4u);
  // GetMediaInfo carries instance 0 inside the element namespaced by AVTransport:1.
  EXPECT_NE(requests[0].body.find("<u:GetMediaInfo xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\r\n"
                                  "      <InstanceID>0</InstanceID>\r\n\r\n    </u:GetMediaInfo>"),
            std::string::npos);
  // Index 0 names no record: the result is empty and, as the next check shows, nothing is sent.
  EXPECT_EQ(fetchCurrentUri(*state_.deviceList, 0), "");
  EXPECT_EQ(renderer_.requests().size(), 4u);
}

}  // namespace
}  // namespace tavrin
