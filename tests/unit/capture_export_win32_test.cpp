// The player command line on Windows, typed at cmd.exe: it reaches the player
// as exactly the words meant, however hostile the URL and User-Agent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/capture_export.h"
#include "fixtures/temporary_path.h"
#include "host/command_runner.h"
#include "host/program_path.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

CastCapture castOf(const std::string& url, const std::string& userAgent) {
  CastCapture capture;
  capture.url = utf8ToGbk(url);
  capture.userAgent = utf8ToGbk(userAgent);
  return capture;
}

TEST(PlayerCommandLine, QuotesUserAgentAndUrlAsOneWordEachForCmd) {
  EXPECT_EQ(playerCommandLine(castOf("http://a/b?x=1&y=2", "")), R"(mpv -- "http://a/b?x=1&y=2")");
  EXPECT_EQ(playerCommandLine(castOf("http://a/%E8", "UA \"q\"")),
            R"(mpv --user-agent="UA  q " -- "http://a/"%"E8")");
}

// A stand-in mpv (argument_printer, built beside the test programs) prints
// the arguments it was given; an injected command would print more.
TEST(PlayerCommandLine, CmdPassesExactlyTheseWords) {
  testing::TemporaryPath dir("tavrin-mpv");
  ASSERT_FALSE(dir.dir().empty());
  const std::filesystem::path programs = std::filesystem::u8path(programPath()).parent_path();
  std::error_code error;
  std::filesystem::copy_file(programs / "argument_printer.exe", std::filesystem::u8path(dir.dir() + "/mpv.exe"),
                             error);
  ASSERT_FALSE(error) << error.message();
  // Found first; the rest of the path stays for what wine itself starts.
  const char* path = std::getenv("PATH");
  dir.setPath(dir.dir() + (path ? ";" + std::string(path) : std::string()));
  const struct {
    std::string url;
    std::string userAgent;
    std::string printed;
  } cases[] = {
      {"http://a/节目?x=1&y=2 & mpv injected", "", "[--][http://a/节目?x=1&y=2 & mpv injected]"},
      {"http://a/%CD%BD%PATH%&mpv injected|x^y", "UA\" & mpv injected & \"%CD%\\",
       "[--user-agent=UA  & mpv injected &  %CD%\\][--][http://a/%CD%BD%PATH%&mpv injected|x^y]"},
      {"http://a/\"q\"!x!%CD:~0,1%(y)>out", "UA\\", "[--user-agent=UA\\][--][http://a/ q !x!%CD:~0,1%(y)>out]"},
  };
  for (const auto& c : cases) {
    const std::string line = playerCommandLine(castOf(c.url, c.userAgent));
    const CommandResult result = runCommandWithStatus(utf8ToGbk(line));
    EXPECT_EQ(result.output, c.printed) << line;
    EXPECT_EQ(result.exitStatus, 0) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir.dir() + "/out")));
}

}  // namespace
}  // namespace tavrin
