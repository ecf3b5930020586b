#pragma once
// The DIDL-Lite description of one media item, as renderers that refuse a
// SetAVTransportURI without metadata want it: title, UPnP class and one
// resource with its protocolInfo (and size, when known).
#include <cstdint>
#include <string>

namespace tavrin {

struct MediaItem {
  std::string url;       // the resource, as pushed (GBK)
  std::string title;     // GBK
  std::string mimeType;  // e.g. "video/mp4"
  // The fourth field of protocolInfo: the DLNA flags the server sends, or
  // "*" when nothing is claimed (no seeking by byte range either).
  std::string features = "*";
  int64_t size = -1;     // bytes; negative: unknown, no size attribute
};

// "object.item.videoItem", "object.item.audioItem.musicTrack" or
// "object.item.imageItem.photo" by the MIME type's top-level type; a
// playlist or anything else is taken as video.
std::string upnpClassOf(const std::string& mimeType);

// The item's DIDL-Lite document (GBK). Title and URL are XML-escaped here,
// once; a title loses its control characters and is cut to
// kMaxMetadataTitle bytes at a character boundary.
std::string buildDidlMetadata(const MediaItem& item);

constexpr size_t kMaxMetadataTitle = 256;

// The title of a URL's media: its last path segment, percent-decoded (as
// UTF-8) and made a GBK text; the host when the path ends in "/" or is
// empty.
std::string titleOfUrl(const std::string& url);

// The name of the file at the path (file-system bytes, UTF-8) as a GBK text.
std::string titleOfFile(const std::string& path);

}  // namespace tavrin
