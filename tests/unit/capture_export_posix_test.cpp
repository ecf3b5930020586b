// The player command line through a real shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/capture_export.h"
#include "fixtures/temporary_path.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

CastCapture castOf(const std::string& url, const std::string& userAgent) {
  CastCapture capture;
  capture.url = url;
  capture.userAgent = userAgent;
  return capture;
}

TEST(PlayerCommandLine, QuotesUserAgentAndUrlAsOneWordEach) {
  EXPECT_EQ(playerCommandLine(castOf("http://a/b.m3u8", "")), "mpv -- 'http://a/b.m3u8'");
  EXPECT_EQ(playerCommandLine(castOf("http://a/it's", "UA 'q'")),
            "mpv --user-agent='UA '\\''q'\\''' -- 'http://a/it'\\''s'");
  CastCapture proxied = castOf("http://[::1]:8080/a.m3u8", "");
  proxied.sender = "10.77.0.3";
  EXPECT_EQ(playerCommandLine(proxied), "mpv -- 'http://10.77.0.3:8080/a.m3u8'");
}

// The line run by a shell reaches the player as exactly the words meant,
// however hostile the URL and User-Agent: a stand-in mpv prints them.
TEST(PlayerCommandLine, AShellPassesExactlyTheseWords) {
  testing::TemporaryPath dir("tavrin-mpv");
  ASSERT_FALSE(dir.dir().empty());
  dir.write("mpv", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n", 0755);
  dir.write("touch", "#!/bin/sh\necho ran >> \"" + dir.dir() + "/ran\"\n", 0755);
  dir.setPath(dir.dir());
  const CastCapture hostile = castOf(utf8ToGbk("http://a/节目?x=$(touch)&y=`touch`;touch 'q\"\n--z"),
                                     "UA'; touch; echo '$(touch)\\");
  FILE* shell = ::popen(playerCommandLine(hostile).c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string output;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) output.append(buffer, got);
  EXPECT_EQ(::pclose(shell), 0);
  EXPECT_EQ(output,
            "[--user-agent=UA'; touch; echo '$(touch)\\][--][http://a/节目?x=$(touch)&y=`touch`;touch 'q\"%0A--z]");
  EXPECT_TRUE(dir.lines("ran").empty());
}


}  // namespace
}  // namespace tavrin
