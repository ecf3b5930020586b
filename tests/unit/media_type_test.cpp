// The media type of a pushed URL: by its extension, else by a HEAD of it
// that only a web URL gets.
#include <gtest/gtest.h>

#include "control/media_type.h"
#include "fixtures/scripted_http_server.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;

TEST(MediaType, OfAnAnswerIsAMediaTypeOrNothing) {
  // The header name is matched in any case, the value lower-cased, trimmed and cut at ";", bare LF
  // line ends are accepted, and x-mpegURL is given as application/vnd.apple.mpegurl.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: video/MP4\r\n\r\n", "video/mp4"},
      {"HTTP/1.1 200 OK\r\nserver: x\r\ncontent-type:  application/x-mpegURL; charset=utf-8\r\n",
       "application/vnd.apple.mpegurl"},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/dash+xml\r\n", "application/dash+xml"},
      {"HTTP/1.1 200 OK\r\nContent-Type: audio/aac\n", "audio/aac"},
      // A login or error page, an unknown binary, nonsense, nothing.
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\x1b[2J\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Type: video/\r\n", ""},
      {"HTTP/1.1 200 OK\r\nX-Content-Type: video/mp4\r\n", ""},
      {"", ""},
  };
  for (const auto& [block, type] : cases) EXPECT_EQ(mediaTypeOfAnswer(block), type) << block;
  // A subtype of 200 characters gives nothing as well.
  EXPECT_EQ(mediaTypeOfAnswer("Content-Type: video/" + std::string(200, 'x') + "\r\n"), "");
}

TEST(MediaType, OfAUrlAsksOnlyAWebUrlWithoutATellingExtension) {
  std::string answer;
  ScriptedHttpServer server([&](const RecordedRequest&) { return answer; });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

  // The extension tells: nothing is asked.
  EXPECT_EQ(mediaTypeOfUrl(base + "/live/index.M3U8?token=1"), "application/vnd.apple.mpegurl");
  EXPECT_EQ(mediaTypeOfUrl(base + "/a.mkv#t=10"), "video/x-matroska");
  // Another scheme is never asked, whatever it names.
  EXPECT_EQ(mediaTypeOfUrl("ftp://127.0.0.1:" + std::to_string(server.port()) + "/stream"), kFallbackMediaType);
  EXPECT_EQ(mediaTypeOfUrl("rtsp://127.0.0.1:" + std::to_string(server.port()) + "/stream"), kFallbackMediaType);
  // Neither the extension lookups nor the other schemes reached the server.
  EXPECT_TRUE(server.requests().empty());

  struct Case {
    std::string answer, type;
  };
  // Only a successful answer with a media type counts; a 404, an HTML page, an unfollowed 302 and
  // an empty answer all give kFallbackMediaType.
  const Case cases[] = {
      {ScriptedHttpServer::answer("", "Content-Type: application/vnd.apple.mpegurl\r\n"),
       "application/vnd.apple.mpegurl"},
      {ScriptedHttpServer::answer("", "Content-Type: video/mp4\r\n", "404 Not Found"), kFallbackMediaType},
      {ScriptedHttpServer::answer("", "Content-Type: text/html\r\n"), kFallbackMediaType},
      {ScriptedHttpServer::answer("", "Location: /live.m3u8\r\nContent-Type: video/mp4\r\n", "302 Found"),
       kFallbackMediaType},
      {"", kFallbackMediaType},
  };
  for (const Case& c : cases) {
    answer = c.answer;
    EXPECT_EQ(mediaTypeOfUrl(base + "/play?id=7"), c.type) << c.answer;
  }
  const std::vector<RecordedRequest> requests = server.requests();
  // One request each: no redirect was followed.
  ASSERT_EQ(requests.size(), 5u);
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.method(), "HEAD");
    EXPECT_EQ(request.path(), "/play?id=7");
  }
}

}  // namespace
}  // namespace tavrin
