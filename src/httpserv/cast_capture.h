#pragma once
// What one cast carried: the URL, when and from whom it came, and what the
// sender said of the media in the cast's DIDL-Lite metadata. Every text
// comes from the network: bounded here, and free of control characters but
// in the URL, which is kept as cast.
#include <chrono>
#include <cstddef>
#include <string>

#include "http_server/served_request.h"

namespace tavrin {

struct CastCapture {
  std::string url;  // GBK, XML entities resolved
  std::chrono::system_clock::time_point time;
  std::string sender;        // the sender's address ("10.77.0.3"); empty when unknown
  std::string userAgent;     // GBK; empty when none was sent
  std::string title;         // GBK, from the metadata; empty when it gave none
  std::string protocolInfo;  // of the metadata's first resource; empty when none
};

// The title and protocolInfo of a DIDL-Lite description.
struct CastMetadata {
  std::string title;
  std::string protocolInfo;
};

// Metadata longer than this is not read at all.
constexpr size_t kMaxCastMetadataBytes = 64 * 1024;
// Title and protocolInfo are cut to this many bytes, at a character boundary.
constexpr size_t kMaxCastText = 256;
constexpr size_t kMaxCastUserAgent = 512;

// Reads CurrentURIMetaData as it stands between its tags in a SOAP body
// (GBK): XML-escaped once, in a CDATA section, or written as plain markup.
// The document's root must be DIDL-Lite (any prefix); the title is the
// first title element's text, protocolInfo the attribute of the first res
// element, each looked for in the root's children and grandchildren. No DTD
// is read and no entity beyond the predefined ones expanded; anything not
// well-formed, too long or without DIDL-Lite gives empty members. Control
// characters become spaces, and both ends are trimmed.
CastMetadata readCastMetadata(const std::string& bodyText);

// What a SetAVTransportURI says of its media: CurrentURI and
// CurrentURIMetaData as they stand between their tags in the body (GBK,
// still escaped); empty where the body has no such element.
struct CastArguments {
  std::string currentUri;
  std::string metadata;
};

// The cast's arguments, cut once from its body converted to GBK.
CastArguments castArgumentsOf(const std::string& gbkBody);

// The capture of a SetAVTransportURI with those arguments: the CurrentURI
// unescaped, the metadata read, the sender's address and User-Agent from
// the request, and the time given.
CastCapture castCaptureOf(const CastArguments& cast, const ServedRequest& request,
                          std::chrono::system_clock::time_point time);

// The URL to play the cast with off the phone. Some apps cast a proxy they
// run on the phone itself (http://127.0.0.1:PORT/..., any 127.x.y.z,
// localhost in any case, [::1]); there its host becomes the sender's IPv4
// address, and scheme, port, path and query stay as cast. Every other URL is
// returned as it is: another scheme (file://localhost/... names no phone), a
// URL with userinfo (whose host a reader could take differently), an
// authority that is not exactly host[:port], and any URL when the sender is
// no IPv4 address.
std::string playUrlOf(const std::string& url, const std::string& sender);

// The time in ISO 8601, UTC, to the second: "2026-12-13T03:40:12Z".
std::string isoUtcTime(std::chrono::system_clock::time_point time);

}  // namespace tavrin
