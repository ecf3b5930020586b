// What a cast carried: the DIDL-Lite reader on literal bytes (as senders
// write them and as attackers do), the record the renderer hands to the
// capture routine, and the time as the records print it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "httpserv/cast_capture.h"
#include "httpserv/sniffing_renderer.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

// Opening tag of a DIDL-Lite root declaring the default, dc and upnp namespaces; didl() appends
// one item to it.
const char kDidlOpen[] =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";

// A DIDL-Lite document of one item with these children.
std::string didl(const std::string& itemChildren) {
  // The children go in as given, unescaped; a case escapes the whole result when it needs the
  // SOAP-embedded form.
  return std::string(kDidlOpen) + "<item id=\"1\" parentID=\"0\" restricted=\"1\">" + itemChildren +
         "</item></DIDL-Lite>";
}

// The protocolInfo attribute of this res is what the reader must report; the URL text inside it is
// not checked.
const char kVideoRes[] = "<res protocolInfo=\"http-get:*:video/mp4:DLNA.ORG_OP=01\">http://10.77.0.9/a.mp4</res>";

// One row: bodyText is passed to readCastMetadata as the raw text between the metadata tags, and
// title and protocolInfo are the expected results, empty where nothing is to be read.
struct MetadataCase {
  const char* name;
  std::string bodyText;  // between the CurrentURIMetaData tags, GBK
  std::string title;     // GBK
  std::string protocolInfo;
};

// Each table row runs as its own test, named by its name field.
class ReadCastMetadata : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(ReadCastMetadata, GivesTitleAndProtocolInfo) {
  const CastMetadata metadata = readCastMetadata(GetParam().bodyText);
  EXPECT_EQ(metadata.title, GetParam().title);
  EXPECT_EQ(metadata.protocolInfo, GetParam().protocolInfo);
}

// Lets rows be written as UTF-8 literals while inputs and expected titles stay GBK.
std::string gbk(const std::string& utf8) { return utf8ToGbk(utf8); }

// depth opening tags followed by as many closing ones; 9000 levels beside the title and res must
// not stop the reader.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// 255 single bytes, then two-byte GBK characters, so a 256-byte cut falls inside the first of
// them; the expected title drops that character and keeps only the 255 x's.
const std::string kLongTitle = std::string(255, 'x') + gbk("节目");

// A root with a prefix is still recognised, and a title after res is still found. A title nested
// inside res is not taken, and a document whose root is not DIDL-Lite gives nothing. A document
// cut at 200 bytes, or one over kMaxCastMetadataBytes, yields neither field, not even a title that
// came before the cut or the excess.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCastMetadata,
    ::testing::Values(
        // As phones send it: the document escaped once inside the SOAP body,
        // its own "&amp;" escaped again.
        MetadataCase{"escaped_once",
                     escapeXmlChars(gbk(didl("<dc:title>节目 Tom &amp; Jerry</dc:title><upnp:class>"
                                             "object.item.videoItem</upnp:class>" +
                                             std::string(kVideoRes)))),
                     gbk("节目 Tom & Jerry"), "http-get:*:video/mp4:DLNA.ORG_OP=01"},
        MetadataCase{"cdata", "<![CDATA[" + gbk(didl("<dc:title>节目 &amp; 1</dc:title>" + std::string(kVideoRes))) + "]]>",
                     gbk("节目 & 1"), "http-get:*:video/mp4:DLNA.ORG_OP=01"},
        MetadataCase{"plain_markup", " " + didl("<dc:title>A &amp; B</dc:title>") + "\r\n", "A & B", ""},
        MetadataCase{"character_reference", escapeXmlChars(didl("<dc:title>&#x4E2D;&#25991;</dc:title>")),
                     gbk("中文"), ""},
        MetadataCase{"prefixed_root_and_title_after_res",
                     "<d:DIDL-Lite xmlns:d=\"x\"><d:item>" + std::string(kVideoRes) +
                         "<dc:title>T</dc:title></d:item></d:DIDL-Lite>",
                     "T", "http-get:*:video/mp4:DLNA.ORG_OP=01"},
        MetadataCase{"no_title", escapeXmlChars(didl(kVideoRes)), "", "http-get:*:video/mp4:DLNA.ORG_OP=01"},
        MetadataCase{"res_without_protocol_info", didl("<dc:title>T</dc:title><res>http://a/</res>"), "T", ""},
        MetadataCase{"empty", "", "", ""},
        MetadataCase{"not_markup", "NOT_IMPLEMENTED", "", ""},
        MetadataCase{"other_root", "<item><dc:title>T</dc:title></item>", "", ""},
        MetadataCase{"not_well_formed", escapeXmlChars(didl("<dc:title>T</dc:title>")).substr(0, 200), "", ""},
        MetadataCase{"title_too_deep", didl("<res><dc:title>T</dc:title></res>"), "", ""},
        // Control characters would forge lines where the title is written.
        MetadataCase{"control_characters", didl("<dc:title>\tA\r\n#EXTINF:-1,B&#10;</dc:title>"),
                     "A #EXTINF:-1,B", ""},
        // Cut to 256 bytes without splitting the character at the cut.
        MetadataCase{"long_title", didl("<dc:title>" + kLongTitle + "</dc:title>"), std::string(255, 'x'), ""},
        // A DTD is skipped unread: its entities stay as written, none is
        // expanded and no external one is fetched.
        MetadataCase{"internal_entities",
                     escapeXmlChars("<!DOCTYPE DIDL-Lite [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" +
                                    didl("<dc:title>&b;</dc:title>")),
                     "&b;", ""},
        MetadataCase{"external_entity",
                     "<!DOCTYPE DIDL-Lite [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + didl("<dc:title>&x;</dc:title>"),
                     "&x;", ""},
        MetadataCase{"deeply_nested", didl("<dc:title>T</dc:title>" + nested(9000) + kVideoRes), "T",
                     "http-get:*:video/mp4:DLNA.ORG_OP=01"},
        MetadataCase{"over_64_kib",
                     didl("<dc:title>T</dc:title>" + std::string(kMaxCastMetadataBytes, ' ') + kVideoRes), "", ""}),
    [](const ::testing::TestParamInfo<MetadataCase>& param) { return std::string(param.param.name); });

// Pairs with over_64_kib: a document of exactly kMaxCastMetadataBytes is still read, so the limit
// is inclusive.
TEST(ReadCastMetadataSize, TakesADocumentUpToTheLimit) {
  const std::string document = didl("<dc:title>T</dc:title>");
  // Spaces inside the item make up the difference, so the total equals the limit, as the assertion
  // confirms.
  const std::string padded =
      didl("<dc:title>T</dc:title>" + std::string(kMaxCastMetadataBytes - document.size(), ' '));
  ASSERT_EQ(padded.size(), kMaxCastMetadataBytes);
  EXPECT_EQ(readCastMetadata(padded).title, "T");
}

// Seconds since the Unix epoch print as YYYY-MM-DDThh:mm:ssZ; -1 steps back across the epoch, and
// 951782400 lands on the leap day of a century year divisible by 400.
TEST(IsoUtcTime, WritesTheCivilDateAndTimeInUtc) {
  const std::pair<long long, const char*> cases[] = {{0, "1970-01-01T00:00:00Z"},
                                                     {-1, "1969-12-31T23:59:59Z"},
                                                     {951782400, "2000-02-29T00:00:00Z"},
                                                     {1796960412, "2026-12-11T03:40:12Z"},
                                                     {4102444799, "2099-12-31T23:59:59Z"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(isoUtcTime(std::chrono::system_clock::time_point(std::chrono::seconds(seconds))), text) << seconds;
  }
}

// A phone's loopback URL is played at the phone; nothing else is touched,
// least of all a host that only looks like loopback.
TEST(PlayUrlOf, PointsThePhonesLoopbackAtThePhone) {
  // An IPv4 sender; per the last rows, an empty or IPv6 sender replaces nothing.
  const char* const kPhone = "10.77.0.3";
  const struct {
    const char* url;
    const char* sender;
    const char* playUrl;
  } cases[] = {
      {"http://127.0.0.1:8080/live/a.m3u8?t=1&k=2#f", kPhone, "http://10.77.0.3:8080/live/a.m3u8?t=1&k=2#f"},
      {"http://127.1.2.3:8080/a.mp4", kPhone, "http://10.77.0.3:8080/a.mp4"},
      {"HTTPS://127.0.0.1/a.mp4", kPhone, "HTTPS://10.77.0.3/a.mp4"},
      {"http://127.0.0.1", kPhone, "http://10.77.0.3"},
      {"http://127.0.0.1?x=1", kPhone, "http://10.77.0.3?x=1"},
      {"http://localhost:9000/a", kPhone, "http://10.77.0.3:9000/a"},
      {"http://LocalHost/a", kPhone, "http://10.77.0.3/a"},
      {"http://[::1]:8080/a", kPhone, "http://10.77.0.3:8080/a"},
      {"http://[::1]/a", kPhone, "http://10.77.0.3/a"},
      // Not loopback, or not only: as cast.
      {"http://10.77.0.9:8080/a", kPhone, "http://10.77.0.9:8080/a"},
      {"http://localhost.example.com/a", kPhone, "http://localhost.example.com/a"},
      {"http://localhostx/a", kPhone, "http://localhostx/a"},
      {"http://1270.0.0.1/a", kPhone, "http://1270.0.0.1/a"},
      {"http://127.0.0.1.example.com/a", kPhone, "http://127.0.0.1.example.com/a"},
      {"http://128.0.0.1/a", kPhone, "http://128.0.0.1/a"},
      {"http://127.0.0.256/a", kPhone, "http://127.0.0.256/a"},
      {"http://[::1]x/a", kPhone, "http://[::1]x/a"},
      {"http://127.0.0.1:80x/a", kPhone, "http://127.0.0.1:80x/a"},
      {"http://127.0.0.1:/a", kPhone, "http://127.0.0.1:/a"},
      {"http://127.0.0.1:65536/a", kPhone, "http://127.0.0.1:65536/a"},
      // Userinfo stays as cast, whichever side names loopback.
      {"http://user:pw@127.0.0.1:8080/a", kPhone, "http://user:pw@127.0.0.1:8080/a"},
      {"http://127.0.0.1@evil.example/a", kPhone, "http://127.0.0.1@evil.example/a"},
      {"http://localhost:80@evil.example/a", kPhone, "http://localhost:80@evil.example/a"},
      {"http://127.0.0.1\\@evil.example/a", kPhone, "http://127.0.0.1\\@evil.example/a"},
      // Other schemes name no proxy on the phone.
      {"rtsp://127.0.0.1:8554/a", kPhone, "rtsp://127.0.0.1:8554/a"},
      {"file://localhost/etc/passwd", kPhone, "file://localhost/etc/passwd"},
      {"127.0.0.1:8080/a", kPhone, "127.0.0.1:8080/a"},
      // Only an IPv4 sender is put in.
      {"http://127.0.0.1:8080/a", "", "http://127.0.0.1:8080/a"},
      {"http://127.0.0.1:8080/a", "fe80::1", "http://127.0.0.1:8080/a"},
      {"http://[::1]:8080/a", "::1", "http://[::1]:8080/a"},
  };
  // Only the host is replaced; scheme case, port, path, query and fragment stay as cast, and a
  // malformed port (80x, empty, 65536) leaves the whole URL untouched.
  for (const auto& c : cases) EXPECT_EQ(playUrlOf(c.url, c.sender), c.playUrl) << c.url << " from " << c.sender;
}

// A SetAVTransportURI request for instance 0; uri and metadata go in as given, so callers pass
// them already XML-escaped.
std::string castBody(const std::string& uri, const std::string& metadata) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<u:SetAVTransportURI xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID>"
         "<CurrentURI>" + uri + "</CurrentURI><CurrentURIMetaData>" + metadata +
         "</CurrentURIMetaData></u:SetAVTransportURI></s:Body></s:Envelope>";
}

// Through the renderer's handler as the server's workers call it: the
// record carries the request's sender and User-Agent, and the metadata.
TEST(CastCaptureOf, TheRendererHandsWhatTheCastCarried) {
  AppState state;
  initAppState(state);
  std::vector<CastCapture> captured;
  // Collects every capture the handler reports; the lambda holds the local vector by reference.
  state.captureCallback = [&captured](const CastCapture& capture) { captured.push_back(capture); };
  // Metadata escaped once as a whole, as phones send it per the escaped_once row.
  const std::string metadata = escapeXmlChars(didl("<dc:title>节目 &amp; 1</dc:title>" + std::string(kVideoRes)));
  // A User-Agent carrying CRLF plus 600 bytes: the record must show CR and LF as spaces and be cut
  // to kMaxCastUserAgent.
  const std::string longAgent = "Phone/1.0\r\nX-Forged: 1 " + std::string(600, 'u');
  // before and after bracket the call, so the capture time must fall between them.
  const auto before = std::chrono::system_clock::now();
  HttpResponse response;
  // The request's last argument is the peer address, which the capture carries as sender.
  ASSERT_TRUE(handleRendererRequest(
      state,
      ServedRequest("POST", "/_urn:schemas-upnp-org:service:AVTransport_control",
                    {{"user-agent", longAgent}}, castBody("http://10.77.0.9/a.m3u8?x=1&amp;y=2", metadata),
                    "10.77.0.3"),
      response));
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(captured.size(), 1u);
  const CastCapture& capture = captured[0];
  // The captured URL is XML-unescaped, &amp; turning into &.
  EXPECT_EQ(capture.url, "http://10.77.0.9/a.m3u8?x=1&y=2");
  EXPECT_EQ(capture.sender, "10.77.0.3");
  // CR and LF each become one space before the cut, so the CRLF pair turns into two spaces.
  EXPECT_EQ(capture.userAgent, ("Phone/1.0  X-Forged: 1 " + std::string(600, 'u')).substr(0, kMaxCastUserAgent));
  EXPECT_EQ(capture.title, gbk("节目 & 1"));
  EXPECT_EQ(capture.protocolInfo, "http-get:*:video/mp4:DLNA.ORG_OP=01");
  EXPECT_TRUE(capture.time >= before && capture.time <= after);
  // GetMediaInfo still reports the URI as it stood in the body.
  EXPECT_EQ(state.lastCapturedUri.get(), "http://10.77.0.9/a.m3u8?x=1&amp;y=2");

  // Nothing said: empty members, the URL captured all the same.
  captured.clear();
  ASSERT_TRUE(handleRendererRequest(state,
                                    ServedRequest("POST", "/_urn:schemas-upnp-org:service:AVTransport_control", {},
                                                  castBody("http://10.77.0.9/b", ""), ""),
                                    response));
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].url, "http://10.77.0.9/b");
  // The concatenation is empty only if all four members are empty.
  EXPECT_EQ(captured[0].sender + captured[0].userAgent + captured[0].title + captured[0].protocolInfo, "");
  // Cleared before shutdown so the state holds no callback still referring to the local vector.
  state.captureCallback = nullptr;
  shutdownAppState(state);
}

}  // namespace
}  // namespace tavrin
