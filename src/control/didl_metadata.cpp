/*
 * Builds the DIDL-Lite metadata sent with a push, and derives item titles from URLs and file
 * paths. buildDidlMetadata puts a fixed head and tail around three parts: the cleaned, escaped
 * title; the class chosen from the MIME type's prefix; and one res element whose protocolInfo is
 * http-get:*:type:features. The title helpers decode and cut in UTF-8 and return GBK, the encoding
 * MediaItem.title holds.
 */
#include "control/didl_metadata.h"

#include <algorithm>

#include "httpclient/url_parts.h"
#include "text/gbk_text.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

const char kDidlHead[] =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
    "<item id=\"0\" parentID=\"-1\" restricted=\"1\">";
const char kDidlTail[] = "</item></DIDL-Lite>";

// XML 1.0 allows no control characters but tab and line breaks; in a title
// none of them means anything.
std::string cleanTitle(const std::string& gbk) {
  std::string title;
  for (size_t at = 0; at < gbk.size();) {
    const size_t length = gbkCharLength(gbk, at);
    // Stops before a character that would go past kMaxMetadataTitle, so a two-byte character is
    // never split.
    if (title.size() + length > kMaxMetadataTitle) break;
    const auto byte = static_cast<unsigned char>(gbk[at]);
    // Only single-byte characters are tested, since a two-byte GBK character starts at 0x81 or
    // above.
    if (length == 1 && (byte < 0x20 || byte == 0x7f)) {
      title += ' ';
    } else {
      title.append(gbk, at, length);
    }
    at += length;
  }
  return title;
}

}  // namespace

std::string upnpClassOf(const std::string& mimeType) {
  // rfind at position 0 is a prefix test: "audio/mpeg" matches, but "x-audio/mpeg" does not.
  if (mimeType.rfind("audio/", 0) == 0) return "object.item.audioItem.musicTrack";
  if (mimeType.rfind("image/", 0) == 0) return "object.item.imageItem.photo";
  return "object.item.videoItem";
}

std::string buildDidlMetadata(const MediaItem& item) {
  std::string resource = "<res protocolInfo=\"http-get:*:" + escapeXmlChars(item.mimeType) + ":" +
                         escapeXmlChars(item.features) + "\"";
  // A negative size leaves the attribute out.
  if (item.size >= 0) resource += " size=\"" + std::to_string(item.size) + "\"";
  resource += ">" + escapeXmlChars(item.url) + "</res>";
  // The 256-byte cut comes before escaping, so an escaped title can be longer.
  return kDidlHead + ("<dc:title>" + escapeXmlChars(cleanTitle(item.title)) + "</dc:title>") +
         "<upnp:class>" + upnpClassOf(item.mimeType) + "</upnp:class>" + resource + kDidlTail;
}

std::string titleOfUrl(const std::string& url) {
  const std::string utf8 = gbkToUtf8(url);
  const size_t scheme = utf8.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  // The query and fragment take no part in the title.
  const size_t end = utf8.find_first_of("?#", start);
  // Authority and path; a text without a scheme is all path.
  const std::string rest = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // With a scheme, the path starts at the first '/' after the authority, or at its end when there
  // is none. Without a scheme, everything is path.
  const size_t path = scheme == std::string::npos ? 0 : std::min(rest.find('/'), rest.size());
  const size_t lastSlash = rest.rfind('/');
  std::string segment = lastSlash == std::string::npos || lastSlash < path ? rest.substr(path)
                                                                            : rest.substr(lastSlash + 1);
  if (segment.empty()) {
    // The host, without the user name and password a URL may carry.
    const std::string authority = rest.substr(0, path);
    segment = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  }
  return utf8ToGbk(percentDecoded(segment));
}

std::string titleOfFile(const std::string& path) {
  // Everything after the last '/' is the name; a path without one is taken whole.
  const size_t slash = path.rfind('/');
  return utf8ToGbk(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace tavrin
