// Captured casts as playlists: what the network sent must not forge a
// playlist line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/capture_export.h"
#include "fixtures/temporary_path.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

CastCapture castOf(const std::string& url, const std::string& title = "", const std::string& userAgent = "") {
  CastCapture capture;
  capture.url = url;
  capture.title = title;
  capture.userAgent = userAgent;
  return capture;
}

CastCapture castFrom(const std::string& sender, const std::string& url) {
  CastCapture capture = castOf(url);
  capture.sender = sender;
  return capture;
}

TEST(M3uEntry, TitleLineThenTheUrlLineInUtf8) {
  const struct {
    CastCapture capture;
    std::string entry;
  } cases[] = {
      {castOf(utf8ToGbk("http://10.77.0.9/节目.m3u8?a=1&b=2"), utf8ToGbk("节目 & 1")),
       "#EXTINF:-1,节目 & 1\nhttp://10.77.0.9/节目.m3u8?a=1&b=2\n"},
      // No title from the cast: the URL's.
      {castOf("http://10.77.0.9/v/clip.mp4?t=1"), "#EXTINF:-1,clip.mp4\nhttp://10.77.0.9/v/clip.mp4?t=1\n"},
      // Line breaks forge no line: in the URL they become %XX, in a title
      // (the URL's own, percent-decoded, too) spaces.
      {castOf("http://a/x\r\n#EXTINF:-1,evil\nhttp://evil/", "T\n#EXTM3U"),
       "#EXTINF:-1,T #EXTM3U\nhttp://a/x%0D%0A#EXTINF:-1,evil%0Ahttp://evil/\n"},
      {castOf("http://a/x%0Ahttp%3A%2F%2Fevil"), "#EXTINF:-1,x http://evil\nhttp://a/x%0Ahttp%3A%2F%2Fevil\n"},
      // A proxy on the phone is played at the phone's address.
      {castFrom("10.77.0.3", "http://LOCALHOST:8080/v/clip.mp4?t=1"),
       "#EXTINF:-1,clip.mp4\nhttp://10.77.0.3:8080/v/clip.mp4?t=1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(m3uEntry(c.capture), c.entry) << c.capture.url;
  EXPECT_EQ(m3uPlaylist({cases[0].capture, cases[1].capture}), "#EXTM3U\n" + cases[0].entry + cases[1].entry);
  EXPECT_EQ(m3uPlaylist({}), "#EXTM3U\n");
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(AppendToM3u, WritesTheHeaderOnlyIntoANewOrEmptyFile) {
  testing::TemporaryPath dir("tavrin-m3u");
  ASSERT_FALSE(dir.dir().empty());
  const std::string path = dir.dir() + "/casts.m3u";
  std::string error;
  ASSERT_TRUE(appendToM3u(path, castOf("http://a/1.mp4", "one"), error)) << error;
  ASSERT_TRUE(appendToM3u(path, castOf("http://a/2.mp4", "two"), error)) << error;
  EXPECT_EQ(fileText(path), "#EXTM3U\n#EXTINF:-1,one\nhttp://a/1.mp4\n#EXTINF:-1,two\nhttp://a/2.mp4\n");

  dir.write("empty.m3u", "");
  ASSERT_TRUE(appendToM3u(dir.dir() + "/empty.m3u", castOf("http://a/1.mp4", "one"), error));
  EXPECT_EQ(fileText(dir.dir() + "/empty.m3u"), "#EXTM3U\n#EXTINF:-1,one\nhttp://a/1.mp4\n");

  // A playlist of the user's own is added to as it is.
  dir.write("own.m3u", "#EXTM3U\nhttp://own/\n");
  ASSERT_TRUE(appendToM3u(dir.dir() + "/own.m3u", castOf("http://a/1.mp4", "one"), error));
  EXPECT_EQ(fileText(dir.dir() + "/own.m3u"), "#EXTM3U\nhttp://own/\n#EXTINF:-1,one\nhttp://a/1.mp4\n");

  EXPECT_FALSE(appendToM3u(dir.dir() + "/no/such/dir.m3u", castOf("http://a/"), error));
  EXPECT_NE(error.find("no/such/dir.m3u"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavrin
