// The DIDL-Lite metadata of a push, byte for byte, and where its title and
// class come from.
#include <gtest/gtest.h>

#include "control/didl_metadata.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

const char kHead[] =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
    "<item id=\"0\" parentID=\"-1\" restricted=\"1\">";

TEST(DidlMetadata, ALocalFileWithAmpersandAndChineseInItsName) {
  MediaItem item;
  item.url = "http://10.77.0.1:16789/1?1565000000";
  item.title = titleOfFile("/home/u/视频/Tom & Jerry's 猫和老鼠.mp4");
  item.mimeType = "video/mp4";
  item.features = "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000";
  item.size = 123456;
  // GBK inside; as UTF-8 the title is the file's name, escaped once.
  EXPECT_EQ(gbkToUtf8(buildDidlMetadata(item)),
            std::string(kHead) +
                "<dc:title>Tom &amp; Jerry&apos;s 猫和老鼠.mp4</dc:title>"
                "<upnp:class>object.item.videoItem</upnp:class>"
                "<res protocolInfo=\"http-get:*:video/mp4:DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                "DLNA.ORG_FLAGS=01700000000000000000000000000000\" size=\"123456\">"
                "http://10.77.0.1:16789/1?1565000000</res></item></DIDL-Lite>");
}

TEST(DidlMetadata, ATypedUrlClaimsNothingAndItsQueryIsEscapedOnce) {
  MediaItem item;
  item.url = "http://h/live/a.m3u8?x=1&y=<2>";
  item.title = "a\x01\tb\x7f";
  item.mimeType = "application/vnd.apple.mpegurl";
  EXPECT_EQ(buildDidlMetadata(item),
            std::string(kHead) +
                "<dc:title>a  b </dc:title><upnp:class>object.item.videoItem</upnp:class>"
                "<res protocolInfo=\"http-get:*:application/vnd.apple.mpegurl:*\">"
                "http://h/live/a.m3u8?x=1&amp;y=&lt;2&gt;</res></item></DIDL-Lite>");
  // A long title is cut on a character boundary.
  item.title = "x" + std::string(400, '\xc4');
  const std::string metadata = buildDidlMetadata(item);
  const size_t start = metadata.find("<dc:title>") + 10;
  EXPECT_EQ(metadata.substr(start, metadata.find("</dc:title>") - start), "x" + std::string(254, '\xc4'));
}

TEST(DidlMetadata, ClassFollowsTheTopLevelType) {
  const std::pair<const char*, const char*> cases[] = {
      {"video/x-matroska", "object.item.videoItem"},
      {"audio/mpeg", "object.item.audioItem.musicTrack"},
      {"image/jpeg", "object.item.imageItem.photo"},
      {"application/vnd.apple.mpegurl", "object.item.videoItem"},
      {"application/octet-stream", "object.item.videoItem"},
  };
  for (const auto& [type, upnpClass] : cases) EXPECT_EQ(upnpClassOf(type), upnpClass) << type;
}

TEST(DidlMetadata, AUrlsTitleIsItsLastSegmentDecoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/live/%E9%A2%91%E9%81%93%201.m3u8?token=a/b#c", "频道 1.m3u8"},
      {"http://h/a/b/", "h"},
      {"http://user:secret@cdn.example.com:8080", "cdn.example.com:8080"},
      {"http://h/100%25%zz", "100%%zz"},
      {"clip.mp4", "clip.mp4"},
  };
  for (const auto& [url, title] : cases) EXPECT_EQ(gbkToUtf8(titleOfUrl(utf8ToGbk(url))), title) << url;
}

}  // namespace
}  // namespace tavrin
