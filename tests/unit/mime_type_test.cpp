/*
 * Checks that mimeTypeForPath picks a type by the extension of the last path segment in any case,
 * and gives application/octet-stream when the extension is missing, empty or unknown.
 */
#include "data/mime_type.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(MimeTypeTest, ChoosesTheTypeByExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/media/a.mp4", "video/mp4"},
      {"/media/A.MKV", "video/x-matroska"},
      {"/media/clip.ts", "video/mp2t"},
      {"/media/film.mpeg", "video/mpeg"},
      {"/media/song.flac", "audio/flac"},
      {"/media/p.JPG", "image/jpeg"},
      {"/media/list.m3u8", "application/vnd.apple.mpegurl"},
      {"/media/sub.srt", "application/x-subrip"},
      {"/media/sub.vtt", "text/vtt"},
      {"/media/sub.ass", "text/x-ssa"},
      {"/media/unknown.xyz", "application/octet-stream"},
      {"/media/no_extension", "application/octet-stream"},
      {"/media.mp4/no_extension", "application/octet-stream"},
      {"/media/trailing.", "application/octet-stream"},
  };
  // A dot in a directory name, as in "/media.mp4/", does not count as an extension.
  for (const auto& c : cases) {
    EXPECT_EQ(mimeTypeForPath(c.first), c.second) << c.first;
  }
}

}  // namespace
}  // namespace tavrin
