// tavrin-cli as a child process on "host": it lists the fixture renderers,
// pushes URLs and files to them, reads what they play, and records what a
// fixture phone casts to its renderer; Ctrl-C ends the long-running
// commands cleanly, and wrong usage is status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "discovery_session.h"
#include "fixtures/bounded_tcp.h"
#include "fixtures/fixture_program.h"
#include "control/push_history.h"
#include "data/key_value_map.h"
#include "text/text_between.h"
#include "text/text_encoding.h"

namespace tavrin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The program under test: the build's tavrin-cli, or the one named by
// TAVRIN_CLI_UNDER_TEST (the Windows build's, run through wine), whose lines
// end in CRLF as Windows text does: the test reads them without the CR.
const char* namedCliUnderTest() {
  const char* named = std::getenv("TAVRIN_CLI_UNDER_TEST");
  return named && *named ? named : nullptr;
}
const char* cliUnderTest() {
  return namedCliUnderTest() ? namedCliUnderTest() : TAVRIN_CLI;
}
std::string withoutCarriageReturns(std::string text) {
  if (namedCliUnderTest()) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The history file of tavrin-cli.exe under wine: wine sets LOCALAPPDATA
// from its own profile in the prefix, whatever the environment says.
std::string wineHistoryFile() {
  const char* prefix = std::getenv("TAVRIN_WINEPREFIX");
  const passwd* user = getpwuid(getuid());
  if (!prefix || !user) return {};
  return std::string(prefix) + "/drive_c/users/" + user->pw_name + "/AppData/Local/Tavrin/devices.json";
}

// The state folder of the running test, made on first use and removed when
// the program ends: what one test pushed is no other test's history, and
// the user's own is never touched. Under wine, where every run shares the
// prefix's profile, each test starts from an empty history instead.
class StateFolders {
 public:
  static std::string ofThisTest() {
    static StateFolders folders;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = "/tmp/tavrin-cli-state-" + std::to_string(getpid()) + "-" + test->name();
    if (folders.made_.insert(folder).second) {
      std::filesystem::create_directory(folder);
      if (namedCliUnderTest()) unlink(wineHistoryFile().c_str());
    }
    return folder;
  }
  ~StateFolders() {
    std::error_code error;
    for (const std::string& folder : made_) std::filesystem::remove_all(folder, error);
  }

 private:
  std::set<std::string> made_;
};

// The history file a run of the test's tavrin-cli reads and writes.
std::string pushHistoryOfThisTest() {
  const std::string folder = StateFolders::ofThisTest();
  return namedCliUnderTest() ? wineHistoryFile() : folder + "/tavrin/devices.json";
}

// tavrin-cli on "host", its standard error into a file and its process id
// printed first ("pid N"), so that the test can send it SIGINT. Its state
// folder is the test's (under wine, the Windows path of the same folder).
class CliRun {
 public:
  explicit CliRun(const std::vector<std::string>& arguments, int limit = 30)
      : errPath_("/tmp/tavrin-cli-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++)) {
    const std::string state = StateFolders::ofThisTest();
    std::string windowsState = "Z:" + state;
    std::replace(windowsState.begin(), windowsState.end(), '/', '\\');
    std::vector<std::string> command = {"sh", "-c", "echo pid $$; exec \"$0\" \"$@\" 2>" + errPath_, "env",
                                        "XDG_STATE_HOME=" + state, "LOCALAPPDATA=" + windowsState, cliUnderTest()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<LanProcess>(TAVRIN_LAN_SCRIPT, "host", command, seconds(limit));
    auto line = process_->waitForLine("pid ", seconds(10));
    if (line) pid_ = std::stoi(line->substr(4));
  }
  ~CliRun() { unlink(errPath_.c_str()); }

  LanProcess& process() { return *process_; }
  int finish(int limitSeconds = 20) {
    const int status = process_->waitForExit(seconds(limitSeconds));
    process_->waitForLines("\n", 1, seconds(2));
    return status;
  }
  void interrupt() const {
    if (pid_ > 0) ::kill(pid_, SIGINT);
  }
  std::vector<std::string> out() const {
    std::vector<std::string> lines = process_->lines();
    if (!lines.empty()) lines.erase(lines.begin());  // "pid N"
    for (std::string& line : lines) line = withoutCarriageReturns(line);
    return lines;
  }
  // Waits, at most limit, until standard error has text (sniff's line that
  // the renderer is up, say).
  bool waitForErr(const std::string& text, std::chrono::seconds limit = seconds(15)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (err().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
  }
  std::string err() const {
    std::ifstream file(errPath_);
    std::stringstream text;
    text << file.rdbuf();
    return withoutCarriageReturns(text.str());
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string errPath_;
  std::unique_ptr<LanProcess> process_;
  int pid_ = -1;
};

// True when nothing listens on the host's port any more.
bool portClosed(int port) {
  const int fd = connectWithin("10.77.0.1", port, 2000);
  if (fd >= 0) close(fd);
  return fd < 0;
}

std::vector<std::string> runPhone(const std::vector<std::string>& args, int limit = 20) {
  std::vector<std::string> command = {TAVRIN_PHONE_APP, "--seconds", std::to_string(limit)};
  command.insert(command.end(), args.begin(), args.end());
  LanProcess phone(TAVRIN_LAN_SCRIPT, "phone", command, seconds(limit + 5));
  phone.waitForExit(seconds(limit + 5));
  phone.waitForLines("\n", 1, seconds(3));
  return phone.lines();
}

std::string firstAfter(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

TEST(CliLan, ListPrintsTheFixtureRenderersAsTextAndJson) {
  auto tv = startFixture("tv", {"--tag", "tv", "--device", "cm-avt-rc*2"}, 40);
  auto tv2 = startFixture("tv2", {"--tag", "tv2", "--device", "urlbase"}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  ASSERT_GT(waitUntilReady(*tv2), 0);

  CliRun text({"list", "--wait", "3"});
  ASSERT_EQ(text.finish(), 0) << text.err();
  std::vector<std::string> names;
  const std::vector<std::string> lines = text.out();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream split(lines[i]);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 3u) << lines[i];
    EXPECT_EQ(fields[0], std::to_string(i + 1));
    EXPECT_EQ(fields[2].rfind("http://10.77.0.", 0), 0u) << fields[2];
    names.push_back(fields[1]);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tv 电视 1", "tv 电视 2", "tv2 电视 1"}));

  CliRun json({"list", "--wait", "3", "--json"});
  ASSERT_EQ(json.finish(), 0) << json.err();
  ASSERT_EQ(json.out().size(), 1u);
  KeyValueMap parsed;
  ASSERT_TRUE(parsed.fromJson("{\"devices\":" + json.out()[0] + "}")) << json.out()[0];
  ASSERT_EQ(parsed.count("devices"), 3);
  std::vector<std::string> uuids;
  for (int i = 1; i <= 3; ++i) {
    uuids.push_back(parsed.getText("//devices[" + std::to_string(i) + "].uuid"));
    EXPECT_GT(parsed.count("//devices[" + std::to_string(i) + "].service"), 0);
  }
  std::sort(uuids.begin(), uuids.end());
  EXPECT_EQ(uuids, (std::vector<std::string>{"fixture-tv-1", "fixture-tv-2", "fixture-tv2-1"}));
  // UTF-8 in the JSON text as printed.
  EXPECT_NE(json.out()[0].find("电视"), std::string::npos);

  // The log tells every datagram read, by sender, size and first line.
  CliRun verbose({"list", "--wait", "2", "--verbose"});
  ASSERT_EQ(verbose.finish(), 0) << verbose.err();
  EXPECT_EQ(verbose.out().size(), 3u);
  const std::string log = verbose.err();
  EXPECT_THAT(log, ::testing::ContainsRegex("datagram from 10\\.77\\.0\\.2:[0-9]+, [0-9]+ bytes: HTTP/1\\.1 200 OK\n"));
  EXPECT_THAT(log, ::testing::ContainsRegex("datagram from 10\\.77\\.0\\.4:[0-9]+, [0-9]+ bytes: HTTP/1\\.1 200 OK\n"));
  EXPECT_NE(log.find("found device 3: "), std::string::npos) << log;
}

// A friendly name that would clear the screen, retitle the terminal, ring
// the bell and forge a row prints as visible codes, on one line; the JSON
// stays JSON. (Reading the description as XML makes its CR LF one LF.)
TEST(CliLan, ControlCharactersFromTheNetworkPrintAsVisibleCodes) {
  const std::string hostile = "tv\x1b[2J\x1b]0;owned\x07\r\n2\tforged\thttp://x/";
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--name", hostile}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  CliRun list({"list", "--wait", "2", "--verbose"});
  ASSERT_EQ(list.finish(), 0) << list.err();
  const std::vector<std::string> lines = list.out();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("1\ttv%1B[2J%1B]0;owned%07%0A2%09forged%09http://x/\thttp://10.77.0.2:", 0), 0u)
      << lines[0];
  const std::string log = list.err();
  EXPECT_NE(log.find("found device 1: tv%1B[2J%1B]0;owned%07%0A2%09forged%09http://x/ at http://"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);

  CliRun json({"list", "--wait", "2", "--json"});
  ASSERT_EQ(json.finish(), 0) << json.err();
  ASSERT_EQ(json.out().size(), 1u);
  EXPECT_EQ(json.out()[0].find('\x1b'), std::string::npos);
  KeyValueMap parsed;
  ASSERT_TRUE(parsed.fromJson("{\"devices\":" + json.out()[0] + "}")) << json.out()[0];
  EXPECT_EQ(parsed.getText("//devices[1].name"), "tv\x1b[2J\x1b]0;owned\x07\n2\tforged\thttp://x/");
}

TEST(CliLan, PushOfAUrlIsSetAvTransportUriThenPlayAndNowPlayingReadsItBack) {
  auto tv = startFixture("tv", {"--device", "cm-avt-rc"}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  const std::string url = "http://10.77.0.9/live/频道.m3u8?a=1&b=2";
  CliRun push({"push", "--name", "tv 电视 1", url});
  ASSERT_EQ(push.finish(), 0) << push.err();
  EXPECT_NE(push.err().find("完成"), std::string::npos) << push.err();
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 1, seconds(5)));
  std::vector<std::string> actions;
  for (const std::string& line : tv->lines()) {
    if (line.rfind("action 1 ", 0) == 0) actions.push_back(line.substr(9));
  }
  // The URL goes out with its "&" escaped; Play names no URI.
  EXPECT_EQ(actions, (std::vector<std::string>{"SetAVTransportURI http://10.77.0.9/live/频道.m3u8?a=1&amp;b=2", "Play"}));

  CliRun now({"now-playing", "--device", "1"});
  ASSERT_EQ(now.finish(), 0) << now.err();
  // Sent escaped, kept so by the fixture, read back unescaped.
  EXPECT_EQ(now.out(), std::vector<std::string>{url});
}

// What one run pushed, the next run knows: a renderer that ignores a new URI
// while it plays is switched by the second of two pushes in a row. Forget
// empties that memory, by device name or whole, and the next push is the
// plain one again.
TEST(CliLan, TheNextRunSwitchesARendererThatIgnoredItsPushUntilForget) {
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--fussy", "ignore"}, 90);
  ASSERT_GT(waitUntilReady(*tv), 0);
  const std::string first = "http://10.77.0.9/first.m3u8";
  const std::string second = "http://10.77.0.9/second.m3u8";
  size_t seen = 0;
  // The actions the fixture got for one tavrin-cli run.
  const auto run = [&](const std::vector<std::string>& arguments, size_t actions) {
    CliRun cli(arguments);
    EXPECT_EQ(cli.finish(), 0) << cli.err();
    seen += actions;
    tv->waitForLines("action 1 ", seen, seconds(5));
    std::vector<std::string> got;
    for (const std::string& line : tv->lines()) {
      if (line.rfind("action 1 ", 0) == 0) got.push_back(line.substr(9));
    }
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(seen - actions, got.size())));
    return got;
  };
  // What the renderer plays, as now-playing reads it (one GetMediaInfo).
  const auto nowPlaying = [&] {
    CliRun now({"now-playing", "--device", "1"});
    EXPECT_EQ(now.finish(), 0) << now.err();
    tv->waitForLines("action 1 ", ++seen, seconds(5));
    return now.out();
  };
  using Strings = std::vector<std::string>;
  const Strings switched = {"SetAVTransportURI " + second, "Play", "GetMediaInfo", "Stop",
                            "SetAVTransportURI " + second, "Play"};

  EXPECT_EQ(run({"push", "--name", "tv 电视 1", first}, 2), (Strings{"SetAVTransportURI " + first, "Play"}));
  const std::vector<PushRecord> stored = loadPushHistory(pushHistoryOfThisTest());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].udn, "fixture-tv-1");
  EXPECT_EQ(gbkToUtf8(stored[0].name), "tv 电视 1");
  EXPECT_EQ(stored[0].url, first);
  EXPECT_EQ(run({"push", "--device", "1", second}, 6), switched);
  EXPECT_EQ(nowPlaying(), Strings{second});

  // A name the history does not hold is a failure that keeps it.
  CliRun unknown({"forget", "--name", "tv 电视 9"});
  EXPECT_EQ(unknown.finish(), 1);
  EXPECT_NE(unknown.err().find("no device named \"tv 电视 9\" in the push history"), std::string::npos)
      << unknown.err();
  EXPECT_EQ(loadPushHistory(pushHistoryOfThisTest()).size(), 1u);

  // Forgotten by name, then whole: each time the next push, of another URL
  // than the last, is the plain one, which the renderer ignores while it
  // plays.
  const struct {
    Strings forget;
    std::string url;
  } forgets[] = {{{"forget", "--name", "tv 电视 1"}, first}, {{"forget"}, second}};
  for (const auto& f : forgets) {
    SCOPED_TRACE(f.forget.size());
    EXPECT_EQ(run(f.forget, 0), Strings{});
    EXPECT_TRUE(loadPushHistory(pushHistoryOfThisTest()).empty());
    EXPECT_EQ(run({"push", "--device", "1", f.url}, 2), (Strings{"SetAVTransportURI " + f.url, "Play"}));
    EXPECT_EQ(nowPlaying(), Strings{second});
  }
}

// A push the renderer refuses is a failure with the renderer's reason;
// Play follows only an answer, whatever it said, and a refused
// SetAVTransportURI is tried once more with metadata.
TEST(CliLan, APushTheRendererRefusesIsStatus1WithItsReason) {
  struct Case {
    const char* setUriAnswer;
    const char* reason;
    size_t actions;
  };
  const Case cases[] = {
      {"fault", "推送失败：设备返回错误 714：Illegal MIME-type（SetAVTransportURI）", 4},
      {"500", "推送失败：设备回答 HTTP 500（SetAVTransportURI）", 4},
      {"close", "推送失败：设备没有回答（SetAVTransportURI）", 1},
  };
  for (const Case& c : cases) {
    auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--set-uri-answer", c.setUriAnswer}, 40);
    ASSERT_GT(waitUntilReady(*tv), 0);
    CliRun push({"push", "--device", "1", "http://10.77.0.9/a.m3u8"});
    EXPECT_EQ(push.finish(), 1) << c.setUriAnswer;
    EXPECT_NE(push.err().find(c.reason), std::string::npos) << push.err();
    EXPECT_EQ(push.err().find("完成"), std::string::npos) << push.err();
    EXPECT_EQ(tv->countLines("action 1 "), c.actions) << c.setUriAnswer;
  }
}

// A renderer that wants metadata gets the file pushed again with it;
// --verbose tells each step. A file whose name is not ASCII is served under
// its own name.
TEST(CliLan, AFussyRendererIsPushedThroughTheLadderAndVerboseTellsEachStep) {
  const std::string path = "/tmp/tavrin-cli-猫 & 狗-" + std::to_string(getpid()) + ".mp4";
  std::ofstream(path, std::ios::binary) << std::string(3000, 'c');
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--fussy", "metadata", "--player"}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  CliRun push({"push", "--verbose", "--device", "1", path});
  const auto fetched = tv->waitForLine("fetched ", seconds(15));
  ASSERT_TRUE(fetched) << push.err();
  EXPECT_EQ(fetched->rfind("fetched 200 3000 ", 0), 0u) << *fetched;
  for (int i = 0; i < 50 && push.err().find("serving ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
  }
  const std::string err = push.err();
  const std::vector<std::string> steps = {
      "push step push without metadata: 设备返回错误 714：Illegal MIME-type（SetAVTransportURI）\n",
      "push step push with metadata: ok\n", "完成\n", "serving ",
      // The whole path as the system spells it (Z:\tmp\… under wine).
      path.substr(path.rfind('/') + 1) + " on port "};
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = err.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << " in\n" << err;
    if (found != std::string::npos) at = found + step.size();
  }
  push.interrupt();
  EXPECT_EQ(push.finish(), 0) << push.err();
  unlink(path.c_str());
}

// What one control request the fixture got was: path, action and the
// argument elements, one per line.
std::vector<std::string> controlRequests(const LanProcess& fixture, size_t from = 0) {
  std::vector<std::string> requests;
  for (const std::string& line : fixture.lines()) {
    if (line.rfind("request 504f5354", 0) != 0) continue;
    const std::string bytes = fromHex(line.substr(8));
    const std::string path = bytes.substr(5, bytes.find(' ', 5) - 5);
    const std::string action = textBetween(bytes, "#", "\"");
    std::string arguments = textBetween(bytes, "\r\n      ", "\r\n    </u:");
    std::replace(arguments.begin(), arguments.end(), '\r', ' ');
    std::replace(arguments.begin(), arguments.end(), '\n', ' ');
    requests.push_back(path + " " + action + " " + arguments);
  }
  requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(from, requests.size())));
  return requests;
}

// Each control is its action with its arguments, to AVTransport or to
// RenderingControl; the status is read back from what the renderer says.
TEST(CliLan, ControlsSendTheirActionsAndStatusTellsWhatTheRendererDoes) {
  using Strings = std::vector<std::string>;
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--device", "avt2"}, 60);
  ASSERT_GT(waitUntilReady(*tv), 0);
  CliRun push({"push", "--name", "tv 电视 1", "http://10.77.0.9/a.m3u8?x=1&y=2"});
  ASSERT_EQ(push.finish(), 0) << push.err();

  struct Control {
    Strings arguments;
    Strings requests;
    Strings out;
  };
  const std::string instance = "<InstanceID>0</InstanceID>  ";
  const std::string master = instance + "<Channel>Master</Channel>  ";
  const Control controls[] = {
      {{"pause"}, {"/c/1/avt Pause " + instance}, {}},
      {{"status"},
       {"/c/1/avt GetTransportInfo " + instance, "/c/1/avt GetMediaInfo " + instance,
        "/c/1/avt GetPositionInfo " + instance, "/c/1/rc GetVolume " + master},
       {"state: PAUSED_PLAYBACK", "uri: http://10.77.0.9/a.m3u8?x=1&y=2", "position: 0:00:00", "duration: 0:00:20",
        "volume: 50"}},
      {{"resume"}, {"/c/1/avt Play " + instance + "<Speed>1</Speed>  "}, {}},
      {{"seek", "1:02:03"}, {"/c/1/avt Seek " + instance + "<Unit>REL_TIME</Unit>  <Target>1:02:03</Target>  "}, {}},
      {{"seek", "75"}, {"/c/1/avt Seek " + instance + "<Unit>REL_TIME</Unit>  <Target>0:01:15</Target>  "}, {}},
      {{"volume", "30"}, {"/c/1/rc SetVolume " + master + "<DesiredVolume>30</DesiredVolume>  "}, {}},
      {{"volume"}, {"/c/1/rc GetVolume " + master}, {"30"}},
      {{"mute", "on"}, {"/c/1/rc SetMute " + master + "<DesiredMute>1</DesiredMute>  "}, {}},
      {{"mute", "off"}, {"/c/1/rc SetMute " + master + "<DesiredMute>0</DesiredMute>  "}, {}},
      {{"stop"}, {"/c/1/avt Stop " + instance}, {}},
      {{"status", "--json"},
       {"/c/1/avt GetTransportInfo " + instance, "/c/1/avt GetMediaInfo " + instance,
        "/c/1/avt GetPositionInfo " + instance, "/c/1/rc GetVolume " + master},
       {"{\"state\":\"STOPPED\",\"uri\":\"http://10.77.0.9/a.m3u8?x=1&y=2\",\"position\":\"0:01:15\","
        "\"duration\":\"0:00:20\",\"volume\":30}"}},
  };
  for (const Control& control : controls) {
    const size_t before = controlRequests(*tv).size();
    Strings arguments = control.arguments;
    arguments.insert(arguments.begin() + 1, {"--name", "tv 电视 1"});
    CliRun run(arguments);
    EXPECT_EQ(run.finish(), 0) << control.arguments[0] << ": " << run.err();
    EXPECT_EQ(run.out(), control.out) << control.arguments[0];
    ASSERT_TRUE(tv->waitForLines("request 504f5354", before + control.requests.size(), seconds(5)));
    EXPECT_EQ(controlRequests(*tv, before), control.requests) << control.arguments[0];
  }

  // Without RenderingControl: the volume is not sent and the user is told;
  // the status has no volume.
  const size_t before = controlRequests(*tv).size();
  CliRun volume({"volume", "--name", "tv 电视 2", "10"});
  EXPECT_EQ(volume.finish(), 1);
  EXPECT_NE(volume.err().find("tavrin-cli: 设备没有 RenderingControl 服务（SetVolume）"), std::string::npos)
      << volume.err();
  CliRun status({"status", "--name", "tv 电视 2"});
  EXPECT_EQ(status.finish(), 0) << status.err();
  EXPECT_EQ(status.out(), (Strings{"state: STOPPED", "uri: -", "position: 0:00:00", "duration: 0:00:20", "volume: -"}));
  EXPECT_EQ(controlRequests(*tv, before),
            (Strings{"/c/2/avt GetTransportInfo " + instance, "/c/2/avt GetMediaInfo " + instance,
                     "/c/2/avt GetPositionInfo " + instance}));
}

TEST(CliLan, NowPlayingWithoutACurrentUriAndAMissingDeviceAreFailures) {
  auto tv = startFixture("tv", {"--device", "cm-avt-rc:empty"}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  CliRun none({"now-playing", "--device", "1"});
  EXPECT_EQ(none.finish(), 1);
  EXPECT_TRUE(none.out().empty());
  EXPECT_NE(none.err().find("no current URI"), std::string::npos) << none.err();

  CliRun missing({"now-playing", "--device", "2", "--wait", "1"});
  EXPECT_EQ(missing.finish(), 1);
  EXPECT_NE(missing.err().find("no device number 2"), std::string::npos) << missing.err();
}

TEST(CliLan, PushOfAFileIsServedWithRangesAndProgressUntilSigint) {
  const std::string path = "/tmp/tavrin-cli-push-" + std::to_string(getpid()) + ".mp4";
  {
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < 200000; ++i) file.put(static_cast<char>(i * 7));
  }
  // The second range carries a terminal title sequence.
  auto tv = startFixture(
      "tv", {"--device", "cm-avt-rc", "--player", "--range", "bytes=1000-1999", "--range", "bytes=0-9\x1b]0;x\x07"},
      40);
  ASSERT_GT(waitUntilReady(*tv), 0);
  CliRun push({"push", "--device", "1", path});
  ASSERT_TRUE(tv->waitForLines("fetched ", 2, seconds(15)));
  const std::vector<std::string> fetched = [&] {
    std::vector<std::string> all;
    for (const std::string& line : tv->lines()) {
      if (line.rfind("fetched ", 0) == 0) all.push_back(line);
    }
    return all;
  }();
  EXPECT_EQ(fetched[0].rfind("fetched 200 200000 ", 0), 0u) << fetched[0];
  EXPECT_EQ(fetched[1].rfind("fetched 206 1000 ", 0), 0u) << fetched[1];
  // A line is written once its answer has gone out.
  const std::string lastLine = "range bytes=1000-1999: 206 bytes 1000-1999, 1000 of 200000 bytes sent";
  for (int i = 0; i < 100 && push.err().find(lastLine) == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
  }
  const std::string err = push.err();
  // Each line names the client (the renderer on tv) and the range it asked for.
  EXPECT_NE(err.find("10.77.0.2 GET /1?"), std::string::npos) << err;
  EXPECT_NE(err.find("range -: 200, 200000 of 200000 bytes sent"), std::string::npos) << err;
  EXPECT_NE(err.find(lastLine), std::string::npos) << err;
  ASSERT_TRUE(tv->waitForLines("fetched ", 3, seconds(15)));
  for (int i = 0; i < 100 && push.err().find("range bytes=0-9%1B]0;x%07: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_NE(push.err().find("range bytes=0-9%1B]0;x%07: "), std::string::npos) << push.err();
  EXPECT_EQ(push.err().find('\x1b'), std::string::npos);
  EXPECT_TRUE(push.out().empty());

  push.interrupt();
  EXPECT_EQ(push.finish(), 0) << push.err();
  EXPECT_TRUE(portClosed(16789));
  unlink(path.c_str());
}

// On a host with a second network, --interface and --address narrow the
// host's addresses to one, which keeps its netmask: a renderer on its
// network is pushed to, one elsewhere is not.
TEST(CliLan, TheChosenInterfaceOrAddressKeepsItsNetwork) {
  SecondNetworkOnHost secondNetwork;
  ASSERT_TRUE(secondNetwork.ok());
  const std::string path = "/tmp/tavrin-cli-choice-" + std::to_string(getpid()) + ".mp4";
  std::ofstream(path, std::ios::binary) << std::string(5000, 'v');
  auto tv = startFixture("tv", {"--device", "cm-avt-rc+urlbase", "--player"}, 40);
  ASSERT_GT(waitUntilReady(*tv), 0);

  CliRun onEth0({"push", "--interface", "eth0", "--device", "1", path});
  const auto fetched = tv->waitForLine("fetched ", seconds(15));
  ASSERT_TRUE(fetched) << onEth0.err();
  EXPECT_EQ(fetched->rfind("fetched 200 5000 ", 0), 0u) << *fetched;
  EXPECT_NE(fetched->find(" whole http://10.77.0.1:"), std::string::npos) << *fetched;
  onEth0.interrupt();
  EXPECT_EQ(onEth0.finish(), 0) << onEth0.err();

  CliRun elsewhere({"push", "--address", "10.78.0.1", "--device", "1", path});
  EXPECT_EQ(elsewhere.finish(), 1);
  EXPECT_NE(elsewhere.err().find("本机没有与设备同网段的地址"), std::string::npos) << elsewhere.err();
  // The first push's SetAVTransportURI and Play; nothing of the second.
  EXPECT_EQ(tv->countLines("action "), 2u);
  unlink(path.c_str());
}

TEST(CliLan, SniffPrintsWhatThePhoneCastsNumberedInOrderAndEndsOnSigint) {
  CliRun sniff({"sniff", "--name", "客厅小站"});
  ASSERT_TRUE(sniff.waitForErr("casts are printed until Ctrl-C")) << sniff.err();
  const std::vector<std::string> phone =
      runPhone({"cast", "--discover", "客厅", "http://a/1.m3u8", "http://a/2.mp4?x=1&amp;y=2", "http://a/3"});
  ASSERT_FALSE(firstAfter(phone, "target ").empty());
  ASSERT_TRUE(sniff.process().waitForLines("3\t", 1, seconds(5)));
  EXPECT_EQ(sniff.out(), (std::vector<std::string>{"1\thttp://a/1.m3u8", "2\thttp://a/2.mp4?x=1&y=2", "3\thttp://a/3"}));
  sniff.interrupt();
  EXPECT_EQ(sniff.finish(), 0) << sniff.err();
  EXPECT_TRUE(portClosed(18889));
}

// A control point that insists on ConnectionManager: it searches for that
// service and takes only an answer that names it, as strict control points
// do; it reads the description, gives up when ConnectionManager is not there
// or its service description cannot be read, and only then casts. The
// captured lines.
std::vector<std::string> castAsAnInsistingPhone(bool complete) {
  const std::string connectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";
  std::vector<std::string> arguments = {"sniff", "--json"};
  if (complete) arguments.push_back("--complete");
  CliRun sniff(arguments);
  EXPECT_TRUE(sniff.waitForErr("casts are printed until Ctrl-C")) << sniff.err();
  const std::string answered =
      firstAfter(runPhone({"search", "--target", connectionManager}), "answer 10.77.0.1:");
  const std::string answer = fromHex(answered.substr(answered.find(' ') + 1));
  const std::string location = textBetween(answer, "Location: ", "\r\n");
  EXPECT_FALSE(location.empty()) << answer;
  const bool named = textBetween(answer, "ST: ", "\r\n") == connectionManager;
  const std::string description = named ? fromHex(firstAfter(runPhone({"fetch", location}), "body ")) : "";
  const std::string base = textBetween(description, "<URLBase>", "</URLBase>");
  const size_t cm = description.find(connectionManager);
  if (cm != std::string::npos) {
    const std::string scpd = textBetween(description.substr(cm), "<SCPDURL>", "</SCPDURL>");
    const std::vector<std::string> fetched = runPhone({"fetch", base + "/" + scpd});
    if (firstAfter(fetched, "status ") == "200" &&
        fromHex(firstAfter(fetched, "body ")).find("GetProtocolInfo") != std::string::npos) {
      runPhone({"cast", base + "/_urn:schemas-upnp-org:service:AVTransport_control", "http://b/1", "http://b/2"});
    }
  }
  std::this_thread::sleep_for(milliseconds(300));
  sniff.interrupt();
  EXPECT_EQ(sniff.finish(), 0) << sniff.err();
  return sniff.out();
}

TEST(CliLan, APhoneThatInsistsOnConnectionManagerCastsOnlyWithComplete) {
  EXPECT_EQ(castAsAnInsistingPhone(false), std::vector<std::string>{});
  const std::vector<std::string> lines = castAsAnInsistingPhone(true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("{\"index\":1,\"url\":\"http://b/1\",", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"index\":2,\"url\":\"http://b/2\",", 0), 0u) << lines[1];
}

// The metadata as phones put it into the SOAP body: the DIDL-Lite document
// escaped once, so its own "&amp;" stands there as "&amp;amp;".
const char kEscapedMetadata[] =
    "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
    "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot;&gt;&lt;item id=&quot;1&quot; parentID=&quot;0&quot; "
    "restricted=&quot;1&quot;&gt;&lt;dc:title&gt;节目 Tom &amp;amp; Jerry&lt;/dc:title&gt;&lt;res "
    "protocolInfo=&quot;http-get:*:video/mp4:*&quot;&gt;http://a/1.mp4&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";

TEST(CliLan, SniffJsonAndM3uCarryTheCastsSenderUserAgentAndMetadata) {
  const std::string playlist = "/tmp/tavrin-cli-test-" + std::to_string(getpid()) + ".m3u";
  unlink(playlist.c_str());
  CliRun sniff({"sniff", "--json", "--complete", "--m3u", playlist});
  ASSERT_TRUE(sniff.waitForErr("casts are printed until Ctrl-C")) << sniff.err();
  const std::vector<std::string> phone =
      runPhone({"cast", "--discover", "Morla", "http://a/1.mp4?x=1&amp;y=2", "--metadata", kEscapedMetadata});
  const std::string control = firstAfter(phone, "target ");
  ASSERT_FALSE(control.empty());
  // A proxy on the phone: played and saved at the phone's address.
  runPhone({"cast", control, "http://127.0.0.1:8080/2.mp4"});
  ASSERT_TRUE(sniff.process().waitForLines("{\"index\":2,", 1, seconds(5)));
  sniff.interrupt();
  EXPECT_EQ(sniff.finish(), 0) << sniff.err();
  const std::vector<std::string> lines = sniff.out();
  ASSERT_EQ(lines.size(), 2u);

  KeyValueMap first;
  ASSERT_TRUE(first.fromJson(utf8ToGbk(lines[0]))) << lines[0];
  EXPECT_EQ(first.getKeys(), (std::vector<std::string>{"index", "url", "playUrl", "time", "sender", "userAgent",
                                                       "title", "protocolInfo"}));
  EXPECT_EQ(first.getText("url"), "http://a/1.mp4?x=1&y=2");
  EXPECT_EQ(first.getText("playUrl"), "http://a/1.mp4?x=1&y=2");
  EXPECT_THAT(first.getText("time"), ::testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z"));
  EXPECT_EQ(first.getText("sender"), "10.77.0.3");
  EXPECT_EQ(first.getText("userAgent"), "Tavrin-phone-fixture/1.0");
  EXPECT_EQ(gbkToUtf8(first.getText("title")), "节目 Tom & Jerry");
  EXPECT_EQ(first.getText("protocolInfo"), "http-get:*:video/mp4:*");
  KeyValueMap second;
  ASSERT_TRUE(second.fromJson(utf8ToGbk(lines[1]))) << lines[1];
  EXPECT_EQ(second.getText("title") + second.getText("protocolInfo"), "");
  EXPECT_EQ(second.getText("sender"), "10.77.0.3");
  EXPECT_EQ(second.getText("url"), "http://127.0.0.1:8080/2.mp4");
  EXPECT_EQ(second.getText("playUrl"), "http://10.77.0.3:8080/2.mp4");

  std::ifstream file(playlist, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "#EXTM3U\n#EXTINF:-1,节目 Tom & Jerry\nhttp://a/1.mp4?x=1&y=2\n#EXTINF:-1,2.mp4\nhttp://10.77.0.3:8080/2.mp4\n");
  unlink(playlist.c_str());
}

TEST(CliLan, SniffWithAPlaylistItCannotWriteFailsBeforeItStarts) {
  CliRun sniff({"sniff", "--m3u", "/nonexistent-dir/casts.m3u"});
  EXPECT_EQ(sniff.finish(), 1);
  EXPECT_NE(sniff.err().find("cannot write the playlist /nonexistent-dir/casts.m3u"), std::string::npos)
      << sniff.err();
  EXPECT_TRUE(portClosed(18889));
}

TEST(CliLan, WrongUsageIsStatus2WithOneLine) {
  CliRun run({"push", "--device", "one", "http://a/b"});
  EXPECT_EQ(run.finish(), 2);
  EXPECT_TRUE(run.out().empty());
  const std::string err = run.err();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace tavrin::testing
