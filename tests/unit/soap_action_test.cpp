/*
 * Checks the SOAP control side against exact expected bytes: buildSoapEnvelope and
 * buildSoapHeaders fill fixed templates, and controlRequestUrl joins a device's base URL with its
 * control path. parseSoapResponse turns an answer body into JSON text holding a check flag and a
 * data object. sendSoapAction posts to a local ScriptedHttpServer, which records the request head
 * and body for comparison. In these cases check is true when the body element is the action name
 * plus "Response" under a namespace prefix, matched without regard to case. The child elements are
 * still returned as data when check is false. The last tests feed very large, deeply nested and
 * missing answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/soap_action.h"
#include "fixtures/placed_header_lines.h"
#include "fixtures/scripted_http_server.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;
using testing::withoutPlacedLines;

// Expected Play envelope, with InstanceID 0 and Speed 1, separated by CRLF throughout. The
// template indents the first argument by six spaces, later arguments start at column zero, and an
// empty line follows the last argument.
const char kPlayEnvelope[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
    "  <s:Body>\r\n"
    "    <u:Play xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\r\n"
    "      <InstanceID>0</InstanceID>\r\n"
    "<Speed>1</Speed>\r\n"
    "\r\n"
    "    </u:Play>\r\n"
    "  </s:Body>\r\n"
    "</s:Envelope>";

// Expected header block: the SOAPAction value is the service type, then '#', then the action name,
// all in quotes. The block ends without a line break after Content-Type.
const char kPlayHeaders[] =
    "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Play\"\r\n"
    "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\n"
    "Content-Type: text/xml; charset=\"utf-8\"";

// Arguments come out in the envelope in the order listed here, InstanceID before Speed, as
// kPlayEnvelope shows.
SoapArguments playArguments() { return {{"InstanceID", "0"}, {"Speed", "1"}}; }

TEST(SoapAction, BuildsTheEnvelopeAndHeadersExactly) {
  EXPECT_EQ(buildSoapEnvelope("urn:schemas-upnp-org:service:AVTransport:1", "Play", playArguments()),
            kPlayEnvelope);
  EXPECT_EQ(buildSoapHeaders("urn:schemas-upnp-org:service:AVTransport:1", "Play"), kPlayHeaders);
  // The templates themselves: 119 and 281 bytes ("[xmldata]" filled with nothing).
  EXPECT_EQ(buildSoapHeaders("[type]", "[fs]").size(), 119u);
  // With no arguments the [xmldata] slot is emptied, so the envelope is the 281-byte template less
  // those nine bytes: 272.
  EXPECT_EQ(buildSoapEnvelope("[deviceType]", "[action]", {}).size(), 281u - 9);
  // Without arguments the argument line is six spaces.
  std::string empty = buildSoapEnvelope("urn:x:1", "Stop", {});
  EXPECT_NE(empty.find("xmlns:u=\"urn:x:1\">\r\n      \r\n    </u:Stop>"), std::string::npos);
}

TEST(SoapAction, ResolvesTheControlUrlAgainstTheBase) {
  struct Case {
    const char *base, *control, *url;
  };
  // Each row is base, control path and expected URL. A base without a trailing slash still gets
  // one before the path, and an empty path yields the base plus a slash. An empty base, a non-http
  // base, or a control URL with another scheme yields an empty string.
  const Case cases[] = {
      {"http://10.0.0.7:18889", "_urn:schemas-upnp-org:service:AVTransport_control",
       "http://10.0.0.7:18889/_urn:schemas-upnp-org:service:AVTransport_control"},
      {"http://10.0.0.7:18889", "/ctl", "http://10.0.0.7:18889/ctl"},
      {"http://10.0.0.7:18889", "", "http://10.0.0.7:18889/"},
      {"http://10.0.0.2:49494/", "/upnp/control/rendertransport1",
       "http://10.0.0.2:49494/upnp/control/rendertransport1"},
      {"http://10.0.0.2:49494/", "ctl", "http://10.0.0.2:49494/ctl"},
      {"http://10.0.0.2:49494/", "", "http://10.0.0.2:49494/"},
      // As URL references: an absolute one stands, a relative one replaces
      // the base's last segment.
      {"http://10.0.0.2:49494/", "http://10.0.0.2:49494/ctl", "http://10.0.0.2:49494/ctl"},
      {"http://10.0.0.2:49494/dev/desc.xml", "ctl", "http://10.0.0.2:49494/dev/ctl"},
      {"http://10.0.0.2:49494/dev/desc.xml", "../x/ctl?a=1", "http://10.0.0.2:49494/x/ctl?a=1"},
      {"http://10.0.0.2:49494/dev/", "/ctl", "http://10.0.0.2:49494/ctl"},
      {"", "/ctl", ""},
      {"ftp://10.0.0.2/", "ctl", ""},
      {"http://10.0.0.2:49494/", "file:///etc/passwd", ""},
  };
  // Streaming the base and the path names the row that failed, since several rows share the same
  // expected URL shape.
  for (const Case& c : cases) EXPECT_EQ(controlRequestUrl(c.base, c.control), c.url) << c.base << c.control;
}

TEST(SoapAction, ParsesAnswersIntoActionResults) {
  struct Case {
    std::string body, action, result;
  };
  const std::string envelope = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
  const std::string end = "</s:Body></s:Envelope>";
  // Rows show the rules: &amp; is unescaped in values, and a repeated element keeps its last value
  // (A becomes 2). An empty element gives "", and keys keep their first-seen order (A before B). A
  // Fault gives check false but still returns its children, and non-XML or empty text gives check
  // false with empty data.
  const Case cases[] = {
      {envelope + "<u:GetMediaInfoResponse xmlns:u=\"urn:x\"><NrTracks>1</NrTracks><CurrentURI>http://a/b?x=1&amp;y=2</CurrentURI></u:GetMediaInfoResponse>" + end,
       "GetMediaInfo", "{\"check\":true,\"data\":{\"NrTracks\":\"1\",\"CurrentURI\":\"http://a/b?x=1&y=2\"}}"},
      {envelope + "<U:getmediainforesponse xmlns:U=\"urn:x\"/>" + end, "GetMediaInfo", "{\"check\":true,\"data\":{}}"},
      {envelope + "<GetMediaInfoResponse><A>1</A></GetMediaInfoResponse>" + end, "GetMediaInfo",
       "{\"check\":false,\"data\":{\"A\":\"1\"}}"},
      {envelope + "<u:PlayResponse xmlns:u=\"urn:x\"><A>1</A><B/><A>2</A></u:PlayResponse>" + end, "Play",
       "{\"check\":true,\"data\":{\"A\":\"2\",\"B\":\"\"}}"},
      {envelope + "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring></s:Fault>" + end,
       "Play", "{\"check\":false,\"data\":{\"faultcode\":\"s:Client\",\"faultstring\":\"UPnPError\"}}"},
      {"<SOAP-ENV:Envelope><SOAP-ENV:Body><u:PlayResponse/></SOAP-ENV:Body></SOAP-ENV:Envelope>", "Play",
       "{\"check\":false,\"data\":{}}"},
      {"not xml at all", "Play", "{\"check\":false,\"data\":{}}"},
      {"", "Play", "{\"check\":false,\"data\":{}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSoapResponse(c.body, c.action), c.result) << c.body;
}

// The answer's non-ASCII text arrives as UTF-8 and comes back in GBK, so the expected value is
// utf8ToGbk of the same URL.
TEST(SoapAction, ReadsNonAsciiAnswersAsTheProgramsTexts) {
  std::string body =
      "<s:Envelope xmlns:s=\"e\"><s:Body><u:GetMediaInfoResponse><CurrentURI>http://tv/电影.mp4</CurrentURI>"
      "</u:GetMediaInfoResponse></s:Body></s:Envelope>";
  KeyValueMap result;
  // The JSON must parse before its data.CurrentURI entry can be read.
  ASSERT_TRUE(result.fromJson(parseSoapResponse(body, "GetMediaInfo")));
  EXPECT_EQ(result.getText("//data.CurrentURI"), utf8ToGbk("http://tv/电影.mp4"));
}

TEST(SoapAction, PostsTheEnvelopeAsUtf8WithTheSoapHeaders) {
  // Every request gets the same minimal envelope; the test is about what was sent, not what came
  // back.
  ScriptedHttpServer renderer([](const RecordedRequest&) {
    return ScriptedHttpServer::answer("<s:Envelope/>");
  });
  std::string base = "http://127.0.0.1:" + std::to_string(renderer.port()) + "/";
  const SoapArguments arguments{
      {"InstanceID", "0"}, {"CurrentURI", utf8ToGbk("http://h/电影.mp4")}, {"CurrentURIMetaData", ""}};
  std::string body;
  const ActionOutcome outcome = sendSoapAction(base, "/ctl", "urn:schemas-upnp-org:service:AVTransport:1",
                                               "SetAVTransportURI", arguments, &body);
  EXPECT_EQ(body, "<s:Envelope/>");
  EXPECT_TRUE(outcome.succeeded());
  ASSERT_EQ(renderer.requests().size(), 1u);
  const RecordedRequest request = renderer.requests()[0];
  // Referer carries the full control URL: the base already ends in '/', so "ctl" is appended
  // without the path's own slash.
  std::string url = base + "ctl";
  std::vector<std::string> placed;
  // withoutPlacedLines takes the Content-Length, Host and User-Agent lines out of the head into
  // placed. That lets the remaining header order be compared exactly, with those three lines
  // checked separately below.
  EXPECT_EQ(withoutPlacedLines(request.head, placed),
            "POST /ctl HTTP/1.1\r\n"
            "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#SetAVTransportURI\"\r\n"
            "Content-Type: text/xml; charset=\"utf-8\"\r\n"
            "Accept: */*\r\n"
            "Referer: " + url + "\r\n"
            "Accept-Language: zh-cn\r\n\r\n");
  // Content-Length must equal the recorded body size, and Host must carry the port the scripted
  // server was bound to.
  EXPECT_EQ(placed, (std::vector<std::string>{"Content-Length: " + std::to_string(request.body.size()),
                                              "Host: 127.0.0.1:" + std::to_string(renderer.port()),
                                              "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13"}));
  EXPECT_NE(request.body.find("      <InstanceID>0</InstanceID>\r\n<CurrentURI>http://h/电影.mp4</CurrentURI>\r\n"
                              "<CurrentURIMetaData></CurrentURIMetaData>\r\n\r\n    </u:SetAVTransportURI>"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(SoapActionBadInput, HugeAndDeepAnswersEndInCheckFalseOrTheirData) {
  const std::string head = "<s:Envelope xmlns:s=\"e\"><s:Body><u:PlayResponse xmlns:u=\"x\">";
  const std::string tail = "</u:PlayResponse></s:Body></s:Envelope>";
  std::string many = head;
  for (int i = 0; i < 100000; ++i) many += "<A>" + std::to_string(i) + "</A>";
  // 100000 repeated A elements end with only the last value kept, 99999.
  EXPECT_EQ(parseSoapResponse(many + tail, "Play"), "{\"check\":true,\"data\":{\"A\":\"99999\"}}");

  std::string deep = "<s:Envelope xmlns:s=\"e\"><s:Body>";
  for (int i = 0; i < 200000; ++i) deep += "<d>";
  // 200000 unclosed d elements give check false with empty data.
  EXPECT_EQ(parseSoapResponse(deep, "Play"), "{\"check\":false,\"data\":{}}");
  for (int i = 0; i < 200000; ++i) deep += "</d>";
  deep += "</s:Body></s:Envelope>";
  // Once every d is closed, the answer is read, and only the outermost d appears, with empty text.
  EXPECT_EQ(parseSoapResponse(deep, "Play"), "{\"check\":false,\"data\":{\"d\":\"\"}}");
}

TEST(SoapActionBadInput, AnAnswerThatNeverComesGivesNothing) {
  // Accepts and reads the request but closes without a word.
  ScriptedHttpServer silent([](const RecordedRequest&) { return std::string(); });
  // body starts non-empty so the test proves sendSoapAction clears it when nothing arrives.
  std::string body = "before";
  const ActionOutcome outcome = sendSoapAction("http://127.0.0.1:" + std::to_string(silent.port()), "/ctl",
                                               "urn:schemas-upnp-org:service:AVTransport:1", "Play", {}, &body);
  EXPECT_EQ(body, "");
  // A connection closed without a byte counts as not answered; the empty body then parses to check
  // false like any empty input.
  EXPECT_FALSE(outcome.answered());
  EXPECT_EQ(parseSoapResponse(body, "Play"), "{\"check\":false,\"data\":{}}");
}

}  // namespace
}  // namespace tavrin
