/*
 * Finds the MIME type to announce for a pushed URL. It tries the path's extension first; failing
 * that, for a web URL only, it sends a HEAD request without redirects and reads Content-Type from
 * the answer's headers. Only types renderers play are kept. Anything unknown, malformed or refused
 * falls back to kFallbackMediaType.
 */
#include "control/media_type.h"

#include <cctype>

#include "httpclient/http_request.h"
#include "httpclient/url_parts.h"
#include "text/ascii_case.h"
#include "data/mime_type.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

constexpr size_t kMaxMediaType = 127;
constexpr char kUnknownType[] = "application/octet-stream";

// Playlists and manifests are no video/ or audio/ types, yet renderers play
// them.
bool isMediaType(const std::string& type) {
  // Each test is a prefix test on the lowered type.
  for (const char* top : {"video/", "audio/", "image/"}) {
    if (type.rfind(top, 0) == 0) return true;
  }
  return type == "application/vnd.apple.mpegurl" || type == "application/dash+xml";
}

bool isTypeCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string("!#$&^_.+-").find(c) != std::string::npos;
}

}  // namespace

std::string mediaTypeOfAnswer(const std::string& headerBlock) {
  size_t line = 0;
  while (line < headerBlock.size()) {
    size_t end = headerBlock.find('\n', line);
    if (end == std::string::npos) end = headerBlock.size();
    const std::string text = headerBlock.substr(line, end - line);
    line = end + 1;
    const size_t colon = text.find(':');
    // Header names are compared without regard to case. The first Content-Type line decides, even
    // a malformed one.
    if (colon == std::string::npos || lowerAscii(text.substr(0, colon)) != "content-type") continue;
    // Parameters after ';' are dropped, so "Video/MP4; codecs=x" becomes "video/mp4" once trimmed
    // and lowered. Without a ';' the length wraps and the rest of the line is taken.
    std::string type = text.substr(colon + 1, text.find(';', colon) - colon - 1);
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t\r") + 1);
    type = lowerAscii(type);
    const size_t slash = type.find('/');
    // Rejects types longer than 127 characters, and types with no slash or nothing on one side of
    // it, such as "/mp4" or "video/".
    if (type.size() > kMaxMediaType || slash == std::string::npos || slash == 0 || slash + 1 == type.size()) {
      return {};
    }
    for (size_t i = 0; i < type.size(); ++i) {
      // Only letters, digits and !#$&^_.+- may stand beside the first slash, so a second slash
      // fails too.
      if (i != slash && !isTypeCharacter(type[i])) return {};
    }
    // The older playlist name is mapped to the one isMediaType accepts.
    if (type == "application/x-mpegurl") return "application/vnd.apple.mpegurl";
    return isMediaType(type) ? type : std::string();
  }
  return {};
}

std::string mediaTypeOfUrl(const std::string& url) {
  const std::string utf8 = gbkToUtf8(url);
  const std::string byExtension = mimeTypeForPath(urlPathWithoutQuery(utf8));
  // A known extension wins, and no request is made.
  if (byExtension != kUnknownType) return byExtension;
  // Only a web URL is asked: anything else is no request of ours to make.
  if (urlAuthority(utf8).empty()) return kFallbackMediaType;
  HttpExchange head;
  head.method = kHttpHead;
  // Where the answer points is the network's choice, not the user's.
  head.noRedirect = true;
  // Connect, stall and total all get the same bound.
  head.limits.connect = kMediaTypeHeadSeconds;
  head.limits.stall = kMediaTypeHeadSeconds;
  head.limits.total = kMediaTypeHeadSeconds;
  httpRequest(utf8, head);
  const std::string type =
      head.status >= 200 && head.status < 300 ? mediaTypeOfAnswer(head.returnedHeaders) : std::string();
  return type.empty() ? kFallbackMediaType : type;
}

}  // namespace tavrin
