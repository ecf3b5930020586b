// Feeds what a cast carries to the DIDL-Lite reader and to the capture
// record built from a SetAVTransportURI body: CurrentURIMetaData as it
// stands between its tags (raw, or a document escaped once as phones send
// it), and a whole body with a User-Agent. Checks: title, protocolInfo and
// User-Agent stay within their bounds and hold no control byte; input over
// the metadata limit gives nothing; a document and its escaped form read the
// same; a read repeated gives the same. The bytes as a cast URL from
// 10.77.0.3: its play URL is the URL itself, or it puts the sender in the
// place of a host the HTTP library also reads as loopback, without
// userinfo, and changes nothing else.
//
// Input: [bytes...][mode byte]
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "httpclient/url_parts.h"
#include "httpserv/cast_capture.h"
#include "text/ascii_case.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

using fuzz::require;

bool printable(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

void checkMetadata(const CastMetadata& metadata) {
  require(metadata.title.size() <= kMaxCastText && printable(metadata.title));
  require(metadata.protocolInfo.size() <= kMaxCastText && printable(metadata.protocolInfo));
}

void readMetadata(const std::string& text) {
  const CastMetadata metadata = readCastMetadata(text);
  checkMetadata(metadata);
  if (text.size() > kMaxCastMetadataBytes) require(metadata.title.empty() && metadata.protocolInfo.empty());
  const CastMetadata again = readCastMetadata(text);
  require(again.title == metadata.title && again.protocolInfo == metadata.protocolInfo);

  // The escaped form of markup is unescaped once: the same document.
  const std::string escaped = escapeXmlChars(text);
  if (!text.empty() && text[0] == '<' && text.compare(0, 9, "<![CDATA[") != 0 &&
      escaped.size() <= kMaxCastMetadataBytes) {
    const CastMetadata fromEscaped = readCastMetadata(escaped);
    require(fromEscaped.title == metadata.title && fromEscaped.protocolInfo == metadata.protocolInfo);
  }
}

void playAtSender(const std::string& url) {
  const std::string sender = "10.77.0.3";
  const std::string played = playUrlOf(url, sender);
  if (played == url) return;
  const size_t authorityStart = url.find("://") + 3;
  require(played.compare(0, authorityStart, url, 0, authorityStart) == 0);
  require(played.compare(authorityStart, sender.size(), sender) == 0);
  const std::string rest = played.substr(authorityStart + sender.size());
  require(url.size() >= rest.size() && url.compare(url.size() - rest.size(), rest.size(), rest) == 0);
  WebUrl parsed;
  if (!parseWebUrl(url, parsed)) return;
  require(!parsed.hasUserInfo);
  const std::string host = lowerAscii(parsed.host);
  require(host == "localhost" || host == "[::1]" || host.compare(0, 4, "127.") == 0);
}

}  // namespace
}  // namespace tavrin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  FuzzedDataProvider input(data, size);
  const uint8_t mode = input.ConsumeIntegral<uint8_t>();
  const std::string bytes = fuzz::gbkText(input.ConsumeRemainingBytesAsString());
  if (mode % 3 == 0) {
    readMetadata(bytes);
    return 0;
  }
  if (mode % 3 == 2) {
    playAtSender(bytes);
    return 0;
  }
  const std::string body = "<s:Body><u:SetAVTransportURI><CurrentURI>http://a/</CurrentURI><CurrentURIMetaData>" +
                           bytes + "</CurrentURIMetaData></u:SetAVTransportURI></s:Body>";
  const ServedRequest request("POST", "/", {{"User-Agent", bytes}}, body, "10.77.0.3");
  const CastCapture capture = castCaptureOf(castArgumentsOf(body), request, std::chrono::system_clock::now());
  require(capture.sender == "10.77.0.3");
  require(capture.userAgent.size() <= kMaxCastUserAgent && printable(capture.userAgent));
  checkMetadata({capture.title, capture.protocolInfo});
  return 0;
}
