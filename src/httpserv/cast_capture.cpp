/*
 * Turns the body of a SetAVTransportURI into a CastCapture. castArgumentsOf cuts the still-escaped
 * CurrentURI and metadata out of the GBK body. castCaptureOf then unescapes the URI, reads title
 * and protocolInfo through readCastMetadata, and adds the sender, User-Agent and time from the
 * request. Texts that are shown pass through shownText, while playUrlOf and isoUtcTime work on a
 * finished capture's url, sender and time.
 */
#include "httpserv/cast_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "os/local_addresses.h"
#include "text/ascii_case.h"
#include "text/gbk_text.h"
#include "text/text_between.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

const char kCdataOpen[] = "<![CDATA[";
const char kCdataClose[] = "]]>";

bool isLoopbackHost(const std::string& host) {
  const std::string lower = lowerAscii(host);
  if (lower == "localhost" || lower == "[::1]") return true;
  // A "127." prefix counts only when isDottedIpv4 accepts the whole host, so a name such as
  // "127.example" is no loopback host.
  return isDottedIpv4(host) && host.compare(0, 4, "127.") == 0;
}

bool isPort(const std::string& text) {
  // Five digits at most keep std::stoi from overflowing before the range check: "8080" passes,
  // while "65536", "" and "-1" fail.
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos &&
         std::stoi(text) <= 65535;
}

// Control characters as spaces, then trimmed and cut: for texts that are
// shown, written into playlists and command lines.
std::string shownText(const std::string& text, size_t maxBytes) {
  std::string shown = text;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up stay, so GBK double-byte characters survive; only C0 controls and DEL
    // become spaces.
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return cutText(trimText(shown), maxBytes);
}

// The DIDL-Lite markup of the metadata text: a CDATA section is taken as it
// is, escaped markup is unescaped once, plain markup stays.
std::string didlMarkup(const std::string& bodyText) {
  const std::string text = trimText(bodyText);
  const size_t open = sizeof kCdataOpen - 1;
  const size_t close = sizeof kCdataClose - 1;
  // Both markers must fit without overlapping: "<![CDATA[>" is too short and falls to the
  // plain-markup test, which returns it as it is.
  if (text.compare(0, open, kCdataOpen) == 0 && text.size() >= open + close &&
      text.compare(text.size() - close, close, kCdataClose) == 0) {
    return text.substr(open, text.size() - open - close);
  }
  if (!text.empty() && text[0] == '<') return text;
  // Escaped markup such as "&lt;DIDL-Lite ..." is unescaped once into "<DIDL-Lite ...".
  return unescapeXmlChars(text);
}

// Days since 1970-01-01 to year, month, day (proleptic Gregorian).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Day 0 traces to era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and shiftedMonth 10, so
  // month 1, day 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;
  // Subtracting 146096 first makes the division round down, not toward zero, for negative days.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  // shiftedMonth counts from March, so January and February fall in the following year, which the
  // year line adds.
  month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

CastMetadata readCastMetadata(const std::string& bodyText) {
  CastMetadata metadata;
  // The bound is checked on the raw text, before any markup is parsed.
  if (bodyText.size() > kMaxCastMetadataBytes) return metadata;
  XmlDocument document;
  if (!document.loadBytes(didlMarkup(bodyText))) return metadata;
  if (document.pathOfFirstNamed("DIDL-Lite", 1).empty()) return metadata;
  const std::string titlePath = document.pathOfFirstNamed("title", 3);
  if (!titlePath.empty()) metadata.title = shownText(document.nodeText(titlePath), kMaxCastText);
  const std::string resPath = document.pathOfFirstNamed("res", 3);
  if (!resPath.empty()) {
    metadata.protocolInfo = shownText(document.nodeAttribute(resPath, "protocolInfo"), kMaxCastText);
  }
  return metadata;
}

CastArguments castArgumentsOf(const std::string& gbkBody) {
  return {textBetween(gbkBody, "<CurrentURI>", "</CurrentURI>"),
          textBetween(gbkBody, "<CurrentURIMetaData>", "</CurrentURIMetaData>")};
}

CastCapture castCaptureOf(const CastArguments& cast, const ServedRequest& request,
                          std::chrono::system_clock::time_point time) {
  CastCapture capture;
  // Only unescaped: unlike the other texts, the URL keeps its control characters and length as
  // cast.
  capture.url = unescapeXmlChars(cast.currentUri);
  capture.time = time;
  capture.sender = request.peerAddress();
  // The header is converted before cutting, so kMaxCastUserAgent counts GBK bytes like the other
  // bounds.
  capture.userAgent = shownText(utf8ToGbk(request.header("User-Agent")), kMaxCastUserAgent);
  const CastMetadata metadata = readCastMetadata(cast.metadata);
  capture.title = metadata.title;
  capture.protocolInfo = metadata.protocolInfo;
  return capture;
}

std::string playUrlOf(const std::string& url, const std::string& sender) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || !isDottedIpv4(sender)) return url;
  const std::string scheme = lowerAscii(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return url;
  const size_t authorityStart = schemeEnd + 3;
  const size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
  const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // The port follows the first colon behind the host (behind "]" in a
  // bracketed address).
  const size_t portColon = authority.find(':', authority.empty() || authority[0] != '[' ? 0 : authority.find(']'));
  const std::string host = authority.substr(0, portColon);
  if (!isLoopbackHost(host)) return url;
  if (portColon != std::string::npos && !isPort(authority.substr(portColon + 1))) return url;
  return url.substr(0, authorityStart) + sender + authority.substr(host.size()) + url.substr(authorityEnd);
}

std::string isoUtcTime(std::chrono::system_clock::time_point time) {
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero: one second before 1970 gives days 0 and rest -1, corrected to
  // day -1 at 86399 seconds, that is "1969-12-31T23:59:59Z".
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civilFromDays(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

}  // namespace tavrin
