// The command line of tavrin-cli: what each form parses to, and every usage
// error as status 2 with one line and a hint, before anything touches the
// network.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "tavrin_version.h"

namespace tavrin {
namespace {

// One row of the usage table: the arguments given to runCli, starting at the command (an empty
// list means no command at all), and a fragment that the single error line must contain. The
// fragment is matched with find, so a partial text such as "one of --device" is enough.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;  // a part of the one line
};

// Value-parameterized fixture: the Table instantiation below runs IsStatus2WithOneLineAndAHint
// once for each UsageCase.
class CliUsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Each refused command line must meet four checks: status kExitUsage, nothing on standard output,
// exactly one line on the error stream, and that line holds both the case's fragment and a pointer
// to --help.
TEST_P(CliUsageErrorTest, IsStatus2WithOneLineAndAHint) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runCli(GetParam().arguments, out, err), kExitUsage);
  EXPECT_EQ(out.str(), "");
  const std::string line = err.str();
  ASSERT_FALSE(line.empty());
  // The first newline equals size() - 1 only when it is also the last character, so the error text
  // is exactly one terminated line. For example, "a\nb\n" gives 1 against 3 and fails.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_NE(line.find(GetParam().message), std::string::npos) << line;
  EXPECT_NE(line.find("--help"), std::string::npos) << line;
}

// Several rows pin down value rules. "soon", "-1" and "inf" all fail as "--wait needs seconds"
// while 1.5 parses below. A flag given "=yes" is refused. "--name=" and "--m3u=" (empty attached
// value) get a different message than a missing value. "--device 0" and "x1" are not device
// numbers. "1:60" is no position. Levels 101 and -1 fall outside 0 to 100. "mute" accepts only on
// or off.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageErrorTest,
    ::testing::Values(UsageCase{{}, "no command"}, UsageCase{{"play"}, "unknown command 'play'"},
                      UsageCase{{"list", "--colour"}, "unknown option '--colour'"},
                      UsageCase{{"list", "--wait"}, "--wait needs a value"},
                      UsageCase{{"list", "--wait", "soon"}, "--wait needs seconds"},
                      UsageCase{{"list", "--wait", "-1"}, "--wait needs seconds"},
                      UsageCase{{"list", "--wait", "inf"}, "--wait needs seconds"},
                      UsageCase{{"list", "--json=yes"}, "takes no value"},
                      UsageCase{{"list", "extra"}, "unexpected argument 'extra'"},
                      UsageCase{{"list", "--device", "1"}, "list takes no option --device"},
                      UsageCase{{"list", "--complete"}, "list takes no option --complete"},
                      UsageCase{{"push", "http://a/b"}, "one of --device N or --name NAME"},
                      UsageCase{{"push", "--device", "1", "--name", "TV", "http://a/b"}, "one of --device"},
                      UsageCase{{"push", "--device", "0", "http://a/b"}, "--device needs a device number"},
                      UsageCase{{"push", "--device", "x1", "http://a/b"}, "--device needs a device number"},
                      UsageCase{{"push", "--device", "1"}, "needs a URL or a file"},
                      UsageCase{{"push", "--device", "1", "a", "b"}, "unexpected argument 'b'"},
                      UsageCase{{"push", "--json", "--device", "1", "a"}, "push takes no option --json"},
                      UsageCase{{"now-playing"}, "one of --device N or --name NAME"},
                      UsageCase{{"now-playing", "--name="}, "--name needs a name"},
                      UsageCase{{"sniff", "--device", "2"}, "sniff takes no option --device"},
                      UsageCase{{"sniff", "--wait", "2"}, "sniff takes no option --wait"},
                      UsageCase{{"sniff", "--m3u"}, "--m3u needs a value"},
                      UsageCase{{"sniff", "--m3u="}, "--m3u needs a file"},
                      UsageCase{{"list", "--m3u", "a.m3u"}, "list takes no option --m3u"},
                      UsageCase{{"sniff", "--address", "10.0.0"}, "--address needs an address"},
                      UsageCase{{"sniff", "--address", "10.0.0.1", "--interface", "eth0"}, "either --interface"},
                      UsageCase{{"pause"}, "pause needs one of --device N or --name NAME"},
                      UsageCase{{"pause", "--device", "1", "now"}, "pause: unexpected argument 'now'"},
                      UsageCase{{"stop", "--device", "1", "--json"}, "stop takes no option --json"},
                      UsageCase{{"seek", "--device", "1"}, "seek needs a position"},
                      UsageCase{{"seek", "--device", "1", "1:60"}, "seek needs a position"},
                      UsageCase{{"volume", "--name", "TV", "101"}, "volume needs a level from 0 to 100"},
                      UsageCase{{"volume", "--name", "TV", "-1"}, "volume needs a level"},
                      UsageCase{{"volume", "--device", "1", "50", "60"}, "volume: unexpected argument '60'"},
                      UsageCase{{"mute", "--device", "1"}, "mute needs on or off"},
                      UsageCase{{"mute", "--device", "1", "yes"}, "mute needs on or off"},
                      UsageCase{{"forget", "--device", "1"}, "forget takes no option --device"},
                      UsageCase{{"forget", "TV"}, "forget: unexpected argument 'TV'"}));

// --verbose comes before the command and --wait=1.5 after it, so options are taken on either side
// of the command and in the name=value form.
TEST(CliOptions, ParsesEachCommandWithOptionsBeforeOrAfterIt) {
  CliParseResult list = parseCliArguments({"--verbose", "list", "--wait=1.5", "--json"});
  ASSERT_TRUE(list.ok) << list.error;
  EXPECT_EQ(list.options.command, CliCommand::List);
  EXPECT_DOUBLE_EQ(list.options.waitSeconds, 1.5);
  EXPECT_TRUE(list.options.json);
  EXPECT_TRUE(list.options.verbose);

  // "--" ends option parsing, so "--file" becomes the target instead of an unknown option.
  // deviceIndex stays 0 when only --name is given, which matches 0 being refused as a device
  // number.
  CliParseResult push = parseCliArguments({"push", "--name", "客厅 电视", "--address", "10.77.0.1", "--", "--file"});
  ASSERT_TRUE(push.ok) << push.error;
  EXPECT_EQ(push.options.command, CliCommand::Push);
  EXPECT_EQ(push.options.deviceName, "客厅 电视");
  EXPECT_EQ(push.options.deviceIndex, 0);
  EXPECT_EQ(push.options.target, "--file");
  EXPECT_EQ(push.options.address, "10.77.0.1");
  // The search asks for answers within MX 5: a second more covers the last.
  EXPECT_DOUBLE_EQ(push.options.waitSeconds, 6.0);

  CliParseResult now = parseCliArguments({"now-playing", "--device", "12", "--interface", "eth0"});
  ASSERT_TRUE(now.ok) << now.error;
  EXPECT_EQ(now.options.deviceIndex, 12);
  EXPECT_EQ(now.options.interfaceName, "eth0");

  // A position of h:m:s counts as 1*3600 + 2*60 + 3 = 3723 seconds. A bare number such as "90" is
  // taken as seconds already.
  CliParseResult seek = parseCliArguments({"seek", "--device", "2", "1:02:03"});
  ASSERT_TRUE(seek.ok) << seek.error;
  EXPECT_EQ(seek.options.command, CliCommand::Seek);
  EXPECT_EQ(seek.options.deviceIndex, 2);
  EXPECT_EQ(seek.options.seekSeconds, 3723);
  EXPECT_EQ(parseCliArguments({"seek", "--device", "2", "90"}).options.seekSeconds, 90);
  // Without a level, volume is left at -1. That keeps "no level given" apart from the valid level
  // 0 parsed on the next line.
  EXPECT_EQ(parseCliArguments({"volume", "--device", "1"}).options.volume, -1);
  EXPECT_EQ(parseCliArguments({"volume", "--device", "1", "0"}).options.volume, 0);
  EXPECT_TRUE(parseCliArguments({"mute", "--name", "TV", "on"}).options.mute);
  EXPECT_FALSE(parseCliArguments({"mute", "--name", "TV", "off"}).options.mute);
  // Unlike pause or stop, status takes --json and --wait.
  CliParseResult status = parseCliArguments({"status", "--json", "--name", "客厅", "--wait", "2"});
  ASSERT_TRUE(status.ok) << status.error;
  EXPECT_TRUE(status.options.json);
  EXPECT_EQ(status.options.deviceName, "客厅");

  CliParseResult forget = parseCliArguments({"forget", "--name", "客厅 电视"});
  ASSERT_TRUE(forget.ok) << forget.error;
  EXPECT_EQ(forget.options.command, CliCommand::Forget);
  EXPECT_EQ(forget.options.deviceName, "客厅 电视");
  // forget needs no device: the bare command parses as well as the --name form above.
  EXPECT_TRUE(parseCliArguments({"forget"}).ok);
  CliParseResult sniff = parseCliArguments({"sniff", "--complete", "--json", "--m3u", "casts.m3u"});
  ASSERT_TRUE(sniff.ok) << sniff.error;
  EXPECT_EQ(sniff.options.rendererName, "Morla小站");
  EXPECT_TRUE(sniff.options.complete);
  EXPECT_EQ(sniff.options.m3uPath, "casts.m3u");
  EXPECT_EQ(parseCliArguments({"sniff"}).options.m3uPath, "");
  EXPECT_EQ(parseCliArguments({"sniff", "--name", "书房"}).options.rendererName, "书房");
}

// Each pair gives arguments and the text standard output must begin with. An empty expectation
// marks a case that must end in a usage error instead. The list case shows --help still wins over
// a later invalid --wait value.
TEST(CliOptions, HelpAndVersionWinOverEverythingElseAndGoToStandardOutput) {
  for (const auto& [arguments, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--help"}, "Usage: tavrin-cli COMMAND"},
           {{"push", "--help"}, "Usage: tavrin-cli push"},
           {{"sniff", "--bogus-later", "--help"}, ""},
           {{"list", "--help", "--wait", "x"}, "Usage: tavrin-cli list"},
           {{"--version"}, std::string("tavrin-cli ") + kTavrinVersion + "\n"}}) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(arguments, out, err);
    if (expected.empty()) {
      // An unknown option is found before --help is looked at.
      EXPECT_EQ(status, kExitUsage);
      continue;
    }
    EXPECT_EQ(status, kExitSuccess) << arguments[0];
    // rfind(expected, 0) only looks at position 0, so this is a starts-with check. For --version
    // the expected text ends in a newline, so the output must begin with the whole version line.
    EXPECT_EQ(out.str().rfind(expected, 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
  }
}

// The help and the parser read one table: a command takes exactly the
// options its help lists.
TEST(CliOptions, EachCommandTakesExactlyTheOptionsItsHelpLists) {
  // Every known option with a value that parses for it. An empty value marks a flag that is given
  // alone.
  const std::pair<std::string, std::string> options[] = {
      {"--device", "1"},  {"--name", "TV"},          {"--wait", "1"},
      {"--json", ""},     {"--complete", ""},        {"--interface", "eth0"},
      {"--address", "10.0.0.1"}, {"--verbose", ""}, {"--m3u", "a.m3u"}};
  for (const char* name : {"list", "push", "now-playing", "pause", "resume", "stop", "seek", "volume", "mute",
                           "status", "sniff"}) {
    // "NAME --help" must parse successfully; its command field is what cliUsage needs to print
    // that command's help.
    const CliParseResult command = parseCliArguments({name, "--help"});
    ASSERT_TRUE(command.ok) << name;
    const std::string help = cliUsage(command.options.command);
    EXPECT_EQ(help.rfind(std::string("Usage: tavrin-cli ") + name + " ", 0), 0u) << help;
    for (const auto& [option, value] : options) {
      // An option counts as listed only when a help line starts with two spaces, the option and a
      // blank.
      const bool listed = help.find("\n  " + option + " ") != std::string::npos;
      std::vector<std::string> arguments = {name, option};
      if (!value.empty()) arguments.push_back(value);
      const CliParseResult parsed = parseCliArguments(arguments);
      // Only the " takes no option " message counts as a refusal. Other failures, such as push
      // missing its device, leave the option accepted. The check demands that an option is refused
      // exactly when the help omits it.
      const bool refused = parsed.error.find(" takes no option ") != std::string::npos;
      EXPECT_NE(listed, refused) << name << " " << option << ": " << parsed.error;
    }
  }
}

TEST(CliOptions, AnAddressThatIsNotTheHostsIsAFailureNotAUsageError) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runCli({"list", "--address", "192.0.2.77"}, out, err), kExitFailure);
  EXPECT_NE(err.str().find("192.0.2.77 is not an address of this host"), std::string::npos) << err.str();
  // The same streams serve both calls, so the final check covers standard output of both runs.
  EXPECT_EQ(runCli({"list", "--interface", "no-such-if0"}, out, err), kExitFailure);
  EXPECT_EQ(out.str(), "");
}

// A capture with only url set; every other member keeps its default value.
CastCapture castOf(const std::string& url) {
  CastCapture capture;
  capture.url = url;
  return capture;
}

// The text form is the index, a tab and the URL. CR, LF and tab become %0D, %0A and %09 so one
// capture stays on one line, while & and = pass unchanged.
TEST(CliSniffLine, NumbersTheUrlAndKeepsItOnOneLine) {
  EXPECT_EQ(sniffLine(3, castOf("http://a/b?c=1&d=2"), false), "3\thttp://a/b?c=1&d=2");
  EXPECT_EQ(sniffLine(1, castOf("http://a/x\r\ny\tz"), false), "1\thttp://a/x%0D%0Ay%09z");
  // GBK inside, UTF-8 out.
  const std::string gbk = "http://a/\xbd\xda\xc4\xbf\"q\".m3u8";
  EXPECT_EQ(sniffLine(2, castOf(gbk), false), "2\thttp://a/节目\"q\".m3u8");

  // The text form is the URL alone, whatever else the cast carried.
  CastCapture full = castOf(gbk);
  full.title = "\xbd\xda\xc4\xbf";
  full.sender = "10.77.0.3";
  EXPECT_EQ(sniffLine(2, full, false), "2\thttp://a/节目\"q\".m3u8");
}

// The JSON form has a fixed member order, with empty strings for unknown members. The time is
// printed in UTC with a trailing Z, and quotes and backslashes are escaped (the title's "\"
// becomes "\\").
TEST(CliSniffLine, JsonHasTheUrlFirstThenEveryMemberEmptyWhenUnknown) {
  CastCapture capture = castOf("http://a/\xbd\xda\xc4\xbf\"q\".m3u8");
  // A fixed time point keeps the expected time text stable.
  capture.time = std::chrono::system_clock::time_point(std::chrono::seconds(1796960412));
  EXPECT_EQ(sniffLine(2, capture, true),
            "{\"index\":2,\"url\":\"http://a/节目\\\"q\\\".m3u8\",\"playUrl\":\"http://a/节目\\\"q\\\".m3u8\","
            "\"time\":\"2026-12-11T03:40:12Z\",\"sender\":\"\","
            "\"userAgent\":\"\",\"title\":\"\",\"protocolInfo\":\"\"}");
  capture.sender = "10.77.0.3";
  capture.userAgent = "Phone/1.0 \"x\"";
  capture.title = "\xbd\xda\xc4\xbf & \\";
  capture.protocolInfo = "http-get:*:video/mp4:*";
  EXPECT_EQ(sniffLine(7, capture, true),
            "{\"index\":7,\"url\":\"http://a/节目\\\"q\\\".m3u8\",\"playUrl\":\"http://a/节目\\\"q\\\".m3u8\","
            "\"time\":\"2026-12-11T03:40:12Z\","
            "\"sender\":\"10.77.0.3\",\"userAgent\":\"Phone/1.0 \\\"x\\\"\",\"title\":\"节目 & \\\\\","
            "\"protocolInfo\":\"http-get:*:video/mp4:*\"}");
}

// A proxy on the phone: url is what was cast, playUrl where to play it.
TEST(CliSniffLine, JsonPlayUrlPointsAPhonesLoopbackUrlAtThePhone) {
  CastCapture capture = castOf("http://127.0.0.1:8080/a.m3u8");
  capture.sender = "10.77.0.3";
  capture.time = std::chrono::system_clock::time_point(std::chrono::seconds(1796960412));
  EXPECT_EQ(sniffLine(1, capture, true),
            "{\"index\":1,\"url\":\"http://127.0.0.1:8080/a.m3u8\",\"playUrl\":\"http://10.77.0.3:8080/a.m3u8\","
            "\"time\":\"2026-12-11T03:40:12Z\",\"sender\":\"10.77.0.3\",\"userAgent\":\"\",\"title\":\"\","
            "\"protocolInfo\":\"\"}");
  EXPECT_EQ(sniffLine(1, capture, false), "1\thttp://127.0.0.1:8080/a.m3u8");
}

}  // namespace
}  // namespace tavrin
