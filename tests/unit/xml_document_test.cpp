/*
 * Tests XmlDocument, which loads XML bytes and answers queries by path: each path segment is
 * either an element name written with its prefix or "@n" for the n-th child element, counted from
 * 1. A query that cannot be followed yields an empty text or name and a count of 0, and a failed
 * load leaves nothing to query. The tests cover entity and character reference decoding into GBK,
 * raw GBK bytes, a skipped DOCTYPE, deep and wide documents, attributes and pathOfFirstNamed,
 * which finds an element by its local name within a depth and returns a path that nodeText
 * accepts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text/text_encoding.h"
#include "data/xml_document.h"

namespace tavrin {
namespace {

// A renderer's device description as gmediarender and TVs send it, with a
// comment and blank text between the elements.
const char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\" xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">\r\n"
    "  <specVersion><major>1</major><minor>0</minor></specVersion>\r\n"
    "  <!-- the device -->\r\n"
    "  <device>\r\n"
    "    <deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>\r\n"
    "    <friendlyName>Living Room</friendlyName>\r\n"
    "    <dlna:X_DLNADOC>DMR-1.50</dlna:X_DLNADOC>\r\n"
    "    <serviceList>\r\n"
    "      <service>\r\n"
    "        <serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>\r\n"
    "        <serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId>\r\n"
    "        <SCPDURL>/rc.xml</SCPDURL>\r\n"
    "        <controlURL>/rc/control</controlURL>\r\n"
    "      </service>\r\n"
    "      <!-- a comment is no child element -->\r\n"
    "      <service>\r\n"
    "        <serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>\r\n"
    "        <serviceId>urn:upnp-org:serviceId:AVTransport</serviceId>\r\n"
    "        <SCPDURL>/avt.xml</SCPDURL>\r\n"
    "        <controlURL>/avt/control</controlURL>\r\n"
    "      </service>\r\n"
    "    </serviceList>\r\n"
    "  </device>\r\n"
    "  <URLBase>http://192.168.1.20:49152/</URLBase>\r\n"
    "</root>\r\n";

// A SOAP response whose CurrentURI holds an escaped "&amp;" and whose CurrentURIMetaData is empty,
// for tests that follow prefixed elements by position.
const char kSoapResponse[] =
    "<?xml version=\"1.0\"?>"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<s:Body><u:GetMediaInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
    "<NrTracks>1</NrTracks><CurrentURI>http://10.0.0.9/v.m3u8?a=1&amp;b=2</CurrentURI>"
    "<CurrentURIMetaData></CurrentURIMetaData>"
    "</u:GetMediaInfoResponse></s:Body></s:Envelope>";

// Only child elements count toward positions and childCount: the comment and the whitespace
// between elements are skipped, so root has 3 children (specVersion, device, URLBase) and
// device/@3 is dlna:X_DLNADOC after deviceType and friendlyName.
TEST(XmlDocument, ReadsADeviceDescriptionByPaths) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(kDescription));
  EXPECT_EQ(document.nodeText("root/device/friendlyName"), "Living Room");
  EXPECT_EQ(document.nodeText("root/device/dlna:X_DLNADOC"), "DMR-1.50");
  EXPECT_EQ(document.nodeText("root/URLBase"), "http://192.168.1.20:49152/");
  EXPECT_EQ(document.childCount("root/device/serviceList"), 2);
  EXPECT_EQ(document.nodeText("root/device/serviceList/@2/controlURL"), "/avt/control");
  EXPECT_EQ(document.nodeText("root/device/serviceList/@1/SCPDURL"), "/rc.xml");
  EXPECT_EQ(document.nodeName("root/device/@3"), "dlna:X_DLNADOC");
  EXPECT_EQ(document.nodeName("root"), "root");
  EXPECT_EQ(document.childCount("root"), 3);
  EXPECT_EQ(document.childCount("root/device/friendlyName"), 0);
}

// Names match exactly, with case and prefix, and a path starts with the root element's name. "@n"
// needs digits only, from 1 up to the child count, and a number too large for an int resolves to
// nothing. A leading, trailing or doubled slash fails the whole path.
TEST(XmlDocument, PathsThatCannotBeFollowedResolveToNothing) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(kDescription));
  const char* paths[] = {
      "",
      "/",
      "root/",
      "/root",
      "root//device",
      "Root/device",
      "device",
      "@1",
      "root/device/friendlyname",
      "root/device/X_DLNADOC",
      "root/device/DLNA:X_DLNADOC",
      "root/device/serviceList/@0",
      "root/device/serviceList/@3",
      "root/device/serviceList/@",
      "root/device/serviceList/@abc",
      "root/device/serviceList/@-1",
      "root/device/serviceList/@1x",
      "root/device/serviceList/@99999999999",
      "root/device/friendlyName/@1",
      "root/missing/friendlyName",
  };
  for (const char* path : paths) {
    EXPECT_EQ(document.nodeText(path), "") << path;
    EXPECT_EQ(document.nodeName(path), "") << path;
    EXPECT_EQ(document.childCount(path), 0) << path;
  }
}

// Here @1 under s:Body is u:GetMediaInfoResponse with 3 children, so @2 is CurrentURI with "&amp;"
// decoded, @3 exists but has empty text, and @4 has no name.
TEST(XmlDocument, ReadsASoapResponseByPositions) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(kSoapResponse));
  EXPECT_EQ(document.nodeName("s:Envelope/s:Body/@1"), "u:GetMediaInfoResponse");
  EXPECT_EQ(document.childCount("s:Envelope/s:Body/@1"), 3);
  EXPECT_EQ(document.nodeName("s:Envelope/s:Body/@1/@2"), "CurrentURI");
  EXPECT_EQ(document.nodeText("s:Envelope/s:Body/@1/@2"), "http://10.0.0.9/v.m3u8?a=1&b=2");
  EXPECT_EQ(document.nodeText("s:Envelope/s:Body/@1/@3"), "");
  EXPECT_EQ(document.nodeName("s:Envelope/s:Body/@1/@4"), "");
}

// The element name and the CDATA text are compared byte for byte, so any split on the GBK trail
// bytes 0x40, 0x5B, 0x5D or 0x5C, or any conversion from the declared encoding, would change them.
TEST(XmlDocument, KeepsGbkBytesWhole) {
  // GBK text with characters whose second byte reads as "@", "[", "]" and a
  // backslash, in a text, an element name and a CDATA section; the
  // declaration names another encoding, which must not cause a conversion.
  const std::string name = utf8ToGbk("客厅电视") + "\x81\x40\x81\x5B\x81\x5D\x95\x5C";
  const std::string element = utf8ToGbk("名称");
  const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root><device><friendlyName>" +
                          name + "</friendlyName><" + element + ">x</" + element + "><c><![CDATA[" +
                          name + "]]></c></device></root>";
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(xml));
  EXPECT_EQ(document.nodeText("root/device/friendlyName"), name);
  EXPECT_EQ(document.nodeText("root/device/" + element), "x");
  EXPECT_EQ(document.nodeName("root/device/@2"), element);
  EXPECT_EQ(document.nodeText("root/device/c"), name);
}

// Each case is wrapped in a <t> element. "&amp;lt;" is decoded once, to "&lt;". Character
// references become GBK, so U+4E2D gives D6 D0 and one GBK lacks gives "?". A reference to zero, a
// surrogate, a code point above 0x10FFFF, one with no digits, an uppercase X or stray letters
// stays as written, and so do unknown entities and a missing semicolon. CDATA stays raw, comments
// vanish, a child's text joins its parent's, and CRLF becomes LF.
TEST(XmlDocument, DecodesPredefinedEntitiesAndCharacterReferences) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const Case cases[] = {
      {"&lt;a&gt; &amp; &apos;b&apos; &quot;c&quot;", "<a> & 'b' \"c\""},
      {"&amp;lt;", "&lt;"},
      {"&#65;&#x42;&#x43;", "ABC"},
      {"&#x4E2D;&#20013;", "\xD6\xD0\xD6\xD0"},  // GBK, not UTF-8
      {"&#x1F600;", "?"},                        // a character GBK lacks
      {"&#0;&#xD800;&#x110000;&#;&#x;&#X41;&#12a;", "&#0;&#xD800;&#x110000;&#;&#x;&#X41;&#12a;"},
      {"&unknown; &lt &", "&unknown; &lt &"},
      {"<![CDATA[&lt;kept&gt;]]>", "&lt;kept&gt;"},
      {"a<!-- comment -->b", "ab"},
      {"one <b>two</b> three", "one two three"},
      {"line\r\nbreak", "line\nbreak"},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    ASSERT_TRUE(document.loadBytes("<t>" + c.content + "</t>")) << c.content;
    EXPECT_EQ(document.nodeText("t"), c.expected) << c.content;
  }
}

// Every case first loads the valid description, so an empty result shows that the failed load
// cleared the earlier content rather than keeping it. The cases cover no root, unclosed and
// mismatched tags, an unterminated attribute, trailing markup, a prolog alone and an embedded NUL
// byte.
TEST(XmlDocument, AFailedLoadLeavesTheDocumentEmpty) {
  const std::string malformed[] = {
      "",
      "plain text",
      "<root>",
      "<root><a></root>",
      "<root></Root>",
      "<root attr=\"x></root>",
      "<root>&</root><",
      "<!-- only a comment -->",
      "<?xml version=\"1.0\"?>",
      std::string("<root>\0</root>", 14),
  };
  for (const std::string& xml : malformed) {
    XmlDocument document;
    ASSERT_TRUE(document.loadBytes(kDescription));
    EXPECT_FALSE(document.loadBytes(xml)) << xml;
    EXPECT_EQ(document.nodeText("root/device/friendlyName"), "") << xml;
    EXPECT_EQ(document.childCount("root"), 0) << xml;
    EXPECT_EQ(document.nodeName("root"), "") << xml;
  }
}

// release empties the document, and each load replaces the previous tree: after the SOAP response
// loads, "root" no longer resolves.
TEST(XmlDocument, ReleaseAndReloadReplaceTheContent) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(kDescription));
  document.release();
  EXPECT_EQ(document.nodeText("root/device/friendlyName"), "");
  ASSERT_TRUE(document.loadBytes(kSoapResponse));
  EXPECT_EQ(document.nodeName("root"), "");
  ASSERT_TRUE(document.loadBytes(kDescription));
  EXPECT_EQ(document.nodeName("s:Envelope"), "");
  EXPECT_EQ(document.nodeText("root/device/friendlyName"), "Living Room");
}

// Nine levels of ten references each would expand &lol9; to 10^9 copies of "lol". The reference
// must instead stay literal, and the external general and parameter entities and the external DTD
// must load without anything read from outside.
TEST(XmlDocument, NeverExpandsDeclaredOrExternalEntities) {
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
  for (int i = 2; i <= 9; ++i) {
    std::string previous = "&lol" + std::to_string(i - 1) + ";";
    std::string value;
    for (int j = 0; j < 10; ++j) value += previous;
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + value + "\">";
  }
  bomb += "]><lolz>&lol9;</lolz>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">"
      "<!ENTITY % pe SYSTEM \"http://127.0.0.1:9/x.dtd\"> %pe;]><r>&xxe;</r>";
  const std::string externalDtd =
      "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>plain</r>";

  // The two-second bound over all three loads catches any expansion or fetch that is attempted and
  // then thrown away.
  auto started = std::chrono::steady_clock::now();
  XmlDocument document;
  // The DOCTYPE is skipped: the documents load, the references stay as
  // written, and nothing is read from outside.
  ASSERT_TRUE(document.loadBytes(bomb));
  EXPECT_EQ(document.nodeText("lolz"), "&lol9;");
  ASSERT_TRUE(document.loadBytes(external));
  EXPECT_EQ(document.nodeText("r"), "&xxe;");
  ASSERT_TRUE(document.loadBytes(externalDtd));
  EXPECT_EQ(document.nodeText("r"), "plain");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// The whole input goes through utf8ToGbk, so &#x732b; decodes to GBK bytes and the result is
// turned back into UTF-8 to compare. Attribute values decode predefined entities and character
// references but leave the declared &t; as written. Attribute names match with case and prefix.
TEST(XmlDocument, ReadsAttributesDecodedAsTextAndNeverThroughEntities) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(utf8ToGbk(
      "<!DOCTYPE d [<!ENTITY t \"0:01:00\">]><d:DIDL-Lite xmlns:d=\"urn:x\"><d:item>"
      "<d:res duration=\"&t;\" protocolInfo=\"http-get:*:video/mp4:a=1&amp;b=&#x732b;\">u</d:res>"
      "</d:item></d:DIDL-Lite>")));
  EXPECT_EQ(document.nodeAttribute("d:DIDL-Lite", "xmlns:d"), "urn:x");
  EXPECT_EQ(gbkToUtf8(document.nodeAttribute("d:DIDL-Lite/d:item/d:res", "protocolInfo")),
            "http-get:*:video/mp4:a=1&b=猫");
  EXPECT_EQ(document.nodeAttribute("d:DIDL-Lite/d:item/d:res", "duration"), "&t;");
  EXPECT_EQ(document.nodeAttribute("d:DIDL-Lite/d:item/d:res", "Duration"), "");
  EXPECT_EQ(document.nodeAttribute("d:DIDL-Lite/d:item/res", "duration"), "");
}

// 200000 nested levels would overflow the stack in a recursive parser or lookup; nodeText on the
// root still gathers "deep" from the innermost element.
TEST(XmlDocument, HandlesDeepNestingWithoutRecursion) {
  const int depth = 200000;
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  xml += "deep";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(xml));
  EXPECT_EQ(document.nodeText("a"), "deep");
  // "a/@1" is the second level and "/a" the third, whose single child is the fourth level.
  EXPECT_EQ(document.childCount("a/@1/a"), 1);
  // Looked for within a depth, a deep document costs only that depth.
  EXPECT_EQ(document.pathOfFirstNamed("b", 6), "");
}

// Depth counts the root as 1 and matching uses the part after the prefix. The returned path starts
// with the root's full name and then uses positions: Body is @2 after Header, and Fault is @2
// after <x/>. errorCode sits at depth 6 (Envelope, Body, Fault, detail, UPnPError, errorCode), so
// a limit of 5 misses it.
TEST(XmlDocument, FindsTheFirstElementOfALocalNameWithinADepth) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(
      "<SOAP-ENV:Envelope><SOAP-ENV:Header/><SOAP-ENV:Body><x/><SOAP-ENV:Fault><faultstring>f</faultstring>"
      "<detail><e:UPnPError><e:errorCode>714</e:errorCode></e:UPnPError></detail></SOAP-ENV:Fault>"
      "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
  EXPECT_EQ(document.pathOfFirstNamed("Envelope", 1), "SOAP-ENV:Envelope");
  EXPECT_EQ(document.pathOfFirstNamed("Fault", 3), "SOAP-ENV:Envelope/@2/@2");
  EXPECT_EQ(document.pathOfFirstNamed("Fault", 2), "");
  const std::string code = document.pathOfFirstNamed("errorCode", 6);
  EXPECT_EQ(code, "SOAP-ENV:Envelope/@2/@2/@2/@1/@1");
  EXPECT_EQ(document.nodeText(code), "714");
  EXPECT_EQ(document.pathOfFirstNamed("errorCode", 5), "");
  EXPECT_EQ(document.pathOfFirstNamed("Missing", 9), "");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// a's children are the three x elements; the comment and the text "t" are skipped. Reads go
// forward, backward, repeat and switch parent, and each must give the same answer. After a reload,
// r/@1/@2 must not find the earlier document's second x.
TEST(XmlDocumentPositions, ReadsChildrenInAnyOrderAndAcrossParents) {
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes("<r><a><x>1</x><!--c--><x>2</x>t<x>3</x></a><b><y>4</y><y>5</y></b></r>"));
  const std::pair<const char*, const char*> reads[] = {
      {"r/@1/@2", "2"}, {"r/@1/@3", "3"}, {"r/@1/@1", "1"}, {"r/@2/@2", "5"}, {"r/@1/@3", "3"},
      {"r/@1/@4", ""},  {"r/@1/@2", "2"}, {"r/@2/@1", "4"}, {"r/@1/@0", ""},  {"r/@3/@1", ""},
  };
  for (const auto& [path, text] : reads) EXPECT_EQ(document.nodeText(path), text) << path;
  ASSERT_TRUE(document.loadBytes("<r><a><x>9</x></a></r>"));
  EXPECT_EQ(document.nodeText("r/@1/@1"), "9");
  EXPECT_EQ(document.nodeText("r/@1/@2"), "");
}

// 100000 siblings read one by one by position: each @i must reach the i-th service, checked
// through its id text.
TEST(XmlDocumentPositions, WalksALongListInOrder) {
  std::string xml = "<root><device><serviceList>";
  const int services = 100000;
  for (int i = 1; i <= services; ++i) xml += "<service><id>" + std::to_string(i) + "</id></service>";
  xml += "</serviceList></device></root>";
  XmlDocument document;
  ASSERT_TRUE(document.loadBytes(xml));
  ASSERT_EQ(document.childCount("root/device/serviceList"), services);
  int matching = 0;
  for (int i = 1; i <= services; ++i) {
    std::string service = "root/device/serviceList/@" + std::to_string(i);
    // The comparison adds 1 on a match and 0 otherwise, so matching equals services only if every
    // position resolved correctly.
    matching += document.nodeText(service + "/id") == std::to_string(i);
  }
  EXPECT_EQ(matching, services);
}

}  // namespace
}  // namespace tavrin
