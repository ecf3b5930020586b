// A hostile LAN: the program's core runs on "host" as the window runs it
// (discovery, the sniffing renderer, the media server with a pushed file),
// a good renderer on "tv" is pushed to and plays, and a phone casts to the
// sniffing renderer, while a hostile device on "tv2" floods the SSDP port
// with 20,000 datagrams a second (garbage, empty, maximal, searches, and
// answers naming black holes, drips, endless bodies, 100,000 services and
// entity bombs), holds 100 idle connections on each of the program's
// servers (within what one host may hold), posts 100 MB bodies to both and asks the media server for paths
// beside "/1". Afterwards the good renderer is found again within a bound,
// plays, every cast was captured in order, nothing crashed, memory stayed
// bounded, and the media server sent nothing but the selected file.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "control/av_transport.h"
#include "discovery_session.h"
#include "fixtures/capture_recorder.h"
#include "fixtures/fixture_program.h"
#include "fixtures/fixture_renderer_documents.h"
#include "fixtures/sanitized_build.h"
#include "fixtures/seeded_temp_file.h"
#include "httpserv/media_server.h"
#include "httpserv/renderer_switch.h"
#include "ssdp/device_list_builder.h"

namespace tavrin::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kControlPath[] = "/_urn:schemas-upnp-org:service:AVTransport_control";
constexpr char kGoodRenderer[] = "fixture-tv-1";
// Below what one host may hold on a server, so that the same host's bodies
// and probes still get through.
constexpr int kIdleConnections = 100;
constexpr long long kBodyBytes = 100000000;
constexpr size_t kCastsPerPhoneRun = 5;
constexpr long kFloodRate = 20000;

constexpr bool kSanitized = testing::kSanitizedBuild;
// What the storm may cost the process at its peak: a description read up to
// its 8 MiB cap (with its GBK copy and parse), the 100,000 services parsed,
// and the buffers of 2,000 idle connections (measured: about 44 MiB). The
// allocator keeps much of it afterwards (measured: up to 45 MiB), while the
// heap in use grows by the few records added (measured: under 1 MiB).
// Sanitizers keep freed memory aside (ASan's quarantine holds up to
// 256 MiB) and map shadow memory that they keep; their own allocator is not
// the one whose use is counted.
constexpr long kPeakGrowthKib = (kSanitized ? 1024 : 128) * 1024;
constexpr long kRssGrowthKib = (kSanitized ? 768 : 96) * 1024;
constexpr long kLiveGrowthKib = 8 * 1024;

// The bytes the allocator has handed out and not got back, in KiB.
long liveHeapKib() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// After the storm the good renderer is found once the description being
// read and the first fetch of each failing location still queued (a black
// hole's connect, a drip's whole time) are over: a bound made of the
// description limits, with room for the rest of the queue.
constexpr auto kFoundAfterStorm =
    seconds(kDescriptionTimeLimits.connect + 2 * kDescriptionTimeLimits.total + 20);
// How long the user waits for the renderer before searching again.
constexpr auto kSearchAgainAfter = seconds(8);

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= line.size()) {
    size_t space = line.find(' ', at);
    if (space == std::string::npos) space = line.size();
    parts.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  return parts;
}

std::vector<std::vector<std::string>> linesOf(const LanProcess& process, const std::string& prefix) {
  std::vector<std::vector<std::string>> found;
  for (const std::string& line : process.lines()) {
    if (line.rfind(prefix + " ", 0) == 0) found.push_back(words(line));
  }
  return found;
}

// The 1-based position of the device in the list; 0 while it is not there.
int positionOf(const AppState& state, const std::string& uuid) {
  for (int i = 1; i <= state.deviceList->count(); ++i) {
    if (state.deviceList->getText(i, "uuid") == uuid) return i;
  }
  return 0;
}

int waitForDevice(const AppState& state, const std::string& uuid, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  int position = positionOf(state, uuid);
  while (position == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
    position = positionOf(state, uuid);
  }
  return position;
}

// Pushes the file to the good renderer and checks that its play (the
// fixture's play-th) fetched the file whole and by both ranges from the
// URL it was given, and the file again under the URL of every earlier play.
void pushAndCheckPlay(AppState& state, const LanProcess& tv, const TempFile& file, size_t play) {
  const int position = positionOf(state, kGoodRenderer);
  ASSERT_GT(position, 0);
  // Each push names a URL of its own: the stamp changes every second.
  const auto fetched = linesOf(tv, "fetched");
  const auto deadline = Clock::now() + milliseconds(2500);
  while (!fetched.empty() && fetched.back()[5].find("?" + makeTimeStamp()) != std::string::npos &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  pushLocalFile(state, deviceRecord(*state.deviceList, position), state.pushHistory, file.path());
  ASSERT_TRUE(tv.waitForLines("action 1 Play", play, seconds(15)));
  // Each play fetches whole, by two ranges, and late under earlier URLs.
  size_t first = 0;
  for (size_t earlier = 1; earlier < play; ++earlier) first += 2 + earlier;
  ASSERT_TRUE(tv.waitForLines("fetched ", first + 2 + play, seconds(20))) << "play " << play;
  const auto fetches = linesOf(tv, "fetched");
  const std::string& uri = fetches[first][5];
  EXPECT_TRUE(std::regex_match(uri, std::regex("http://10\\.77\\.0\\.1:\\d+/1\\?\\d{10}"))) << uri;
  const std::string& bytes = file.bytes();
  std::vector<std::vector<std::string>> expected = {
      {"200", std::to_string(bytes.size()), fingerprint(bytes), "whole"},
      {"206", std::to_string(66535 - 1000 + 1), fingerprint(bytes.substr(1000, 66535 - 1000 + 1)),
       "bytes=1000-66535"},
      {"206", "777", fingerprint(bytes.substr(bytes.size() - 777)), "bytes=-777"},
  };
  for (size_t earlier = 1; earlier < play; ++earlier) {
    expected.push_back(expected[0]);
    expected.back()[3] = "late";
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& fetch = fetches[first + i];
    EXPECT_EQ(std::vector<std::string>(fetch.begin() + 1, fetch.begin() + 5), expected[i]) << "play " << play;
    if (i < 3) {
      EXPECT_EQ(fetch[5], uri);
    }
  }
}

// One run of the phone app casting the URIs in turn; the number of casts
// answered with 200.
size_t castFromPhone(const std::string& controlUrl, const std::vector<std::string>& uris) {
  std::vector<std::string> command = {TAVRIN_PHONE_APP, "--seconds", "30", "cast", controlUrl};
  command.insert(command.end(), uris.begin(), uris.end());
  LanProcess phone(TAVRIN_LAN_SCRIPT, "phone", command, seconds(35));
  EXPECT_EQ(phone.waitForExit(seconds(35)), 0);
  // Waits for the output's end, so that every line written is there.
  phone.waitForLines("\n", 1, seconds(3));
  return phone.countLines("cast 200 ");
}

std::string castUri(size_t number) { return "http://10.77.0.3/storm/" + std::to_string(number) + ".m3u8"; }

TEST(HostileLan, AStormLeavesDiscoveryPushAndCaptureWorkingWithBoundedMemory) {
  TempFile media("tavrin-hostile", "film.mp4", 300000, 3);
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--player", "--range", "bytes=1000-66535", "--range",
                                "bytes=-777"},
                         240);
  ASSERT_GT(waitUntilReady(*tv), 0);

  // The core as start-up and the sniff tab set it up.
  Captures captures;
  DiscoverySession session;
  AppState& state = session.state;
  const int mediaPort = session.startMediaServer();
  ASSERT_GT(mediaPort, 0);
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(startRenderer(state, utf8ToGbk("Morla小站"), captures.routine()));
  const int rendererPort = state.rendererPort;
  const std::string controlUrl = "http://" + std::string(kHostAddress) + ":" + std::to_string(rendererPort) +
                                 kControlPath;
  ASSERT_GT(waitForDevice(state, kGoodRenderer, seconds(15)), 0);

  // The peak is measured from here on.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long rssBefore = statusKib("VmRSS");
  const long peakBefore = statusKib("VmHWM");
  const long liveBefore = liveHeapKib();
  pushAndCheckPlay(state, *tv, media, 1);

  const std::string mediaPortText = std::to_string(mediaPort);
  const std::string rendererPortText = std::to_string(rendererPort);
  LanProcess hostile(TAVRIN_LAN_SCRIPT, "tv2",
                     {TAVRIN_HOSTILE_DEVICE, "--seconds", "200", "--target", kHostAddress, "--rate",
                      std::to_string(kFloodRate), "--idle", mediaPortText, "--idle", rendererPortText, "--idle-count",
                      std::to_string(kIdleConnections), "--body", mediaPortText + ":/1", "--body",
                      rendererPortText + ":" + kControlPath, "--body-bytes", std::to_string(kBodyBytes), "--media", mediaPortText},
                     seconds(205));
  ASSERT_TRUE(hostile.waitForLine("flood-start", seconds(20)));

  // During the storm: a push that plays, and casts from the phone until
  // the flood is over.
  pushAndCheckPlay(state, *tv, media, 2);
  std::vector<std::string> cast;
  size_t castsAnswered = 0;
  size_t castsDuringFlood = 0;
  for (int run = 0; run < 40 && hostile.countLines("flood-done ") == 0; ++run) {
    std::vector<std::string> uris;
    for (size_t i = 0; i < kCastsPerPhoneRun; ++i) uris.push_back(castUri(cast.size() + i + 1));
    castsAnswered += castFromPhone(controlUrl, uris);
    cast.insert(cast.end(), uris.begin(), uris.end());
    if (hostile.countLines("flood-done ") == 0) castsDuringFlood = cast.size();
  }
  auto floodDone = hostile.waitForLine("flood-done ", seconds(30));
  ASSERT_TRUE(floodDone);
  const auto stormOver = Clock::now();

  // After the storm the user searches again, and the good renderer is
  // found within the bound. A search waits for the description being read,
  // and its answers are lost while the socket's buffer is still full of the
  // flood, so the user searches again while the renderer is missing.
  int position = 0;
  int searches = 0;
  while (position == 0 && Clock::now() - stormOver < kFoundAfterStorm) {
    repeatSearch(state);
    ++searches;
    const auto left = kFoundAfterStorm - (Clock::now() - stormOver);
    position = waitForDevice(state, kGoodRenderer,
                             std::max<Clock::duration>(std::min<Clock::duration>(left, kSearchAgainAfter), {}));
  }
  const double foundAfter = std::chrono::duration<double>(Clock::now() - stormOver).count();
  std::printf("good renderer found %.1f s after the storm with %d searches (bound %lld s)\n", foundAfter, searches,
              static_cast<long long>(kFoundAfterStorm.count()));
  ASSERT_GT(position, 0) << "not found within the bound after the storm";
  pushAndCheckPlay(state, *tv, media, 3);

  // One more cast after the storm, captured like the others.
  std::vector<std::string> last = {castUri(cast.size() + 1)};
  castsAnswered += castFromPhone(controlUrl, last);
  cast.push_back(last[0]);
  EXPECT_TRUE(captures.waitFor(cast.size()));
  std::printf("casts: %zu in all, %zu while the flood ran, %zu answered, %zu captured\n", cast.size(),
              castsDuringFlood, castsAnswered, captures.uris().size());
  EXPECT_GE(castsDuringFlood, 2 * kCastsPerPhoneRun);
  EXPECT_EQ(castsAnswered, cast.size());
  EXPECT_EQ(captures.uris(), cast);

  ASSERT_TRUE(hostile.waitForLine("done", seconds(90)));

  // The flood: its rate, and what of each kind went out.
  const std::vector<std::string> flood = words(*floodDone);
  std::printf("flood: %s datagrams in %s ms, %s a second\n", flood[1].c_str(), flood[2].c_str(), flood[3].c_str());
  for (const auto& kind : linesOf(hostile, "flood")) std::printf("  %s: %s\n", kind[1].c_str(), kind[2].c_str());
  for (const std::string prefix : {"flood-errors", "search-answers"}) {
    for (const auto& line : linesOf(hostile, prefix)) std::printf("%s %s\n", prefix.c_str(), line[1].c_str());
  }
  std::map<std::string, size_t> served;
  for (const auto& line : linesOf(hostile, "served")) ++served[line[1]];
  for (const auto& kind : served) std::printf("descriptions served: %s %zu\n", kind.first.c_str(), kind.second);
  // The rate is reached in a plain build; a sanitized fixture sends what it can.
  EXPECT_GE(std::stol(flood[3]), kSanitized ? kFloodRate / 20 : kFloodRate * 9 / 10);

  // Every idle connection was taken and kept while the servers answered
  // everyone else.
  const auto idle = linesOf(hostile, "idle");
  ASSERT_EQ(idle.size(), 2u);
  for (const auto& line : idle) {
    std::printf("idle connections on %s: %s held, %s still open\n", line[1].c_str(), line[2].c_str(),
                line[3].c_str());
    EXPECT_EQ(line[2], std::to_string(kIdleConnections)) << line[1];
  }

  // Bodies over the servers' limit are refused, not read into memory.
  const auto bodies = linesOf(hostile, "body");
  ASSERT_EQ(bodies.size(), 4u);
  for (const auto& line : bodies) {
    std::printf("body to %s, %s: status %s after %s bytes in %s ms\n", line[1].c_str(), line[2].c_str(),
                line[3].c_str(), line[4].c_str(), line[5].c_str());
    EXPECT_EQ(line[3], "413") << line[1] << " " << line[2];
  }

  // The media server sent the selected file, whole, to requests naming
  // "/1" (with a query, encoded, by any method), and to every other path
  // nothing but a short error.
  const std::set<std::string> namesOfOne = {"/1?x", "/%31", "/1"};
  const auto paths = linesOf(hostile, "path");
  EXPECT_EQ(paths.size(), 56u);
  size_t served1 = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto& line = paths[i];
    const std::string target = fromHex(line[2]);
    const int status = std::stoi(line[3]);
    const size_t bytes = std::stoul(line[4]);
    if (i < paths.size() / 2) {
      std::printf("media server: %s %s -> %d, %zu bytes\n", line[1].c_str(), target.c_str(), status, bytes);
    }
    if (status >= 200 && status < 300) {
      EXPECT_TRUE(namesOfOne.count(target)) << line[1] << " " << target << " got " << status;
      EXPECT_EQ(bytes, media.bytes().size()) << target;
      EXPECT_EQ(line[5], fingerprint(media.bytes())) << target;
      ++served1;
    } else {
      EXPECT_GE(status, 400) << line[1] << " " << target;
      EXPECT_LT(bytes, 100u) << line[1] << " " << target;
    }
  }
  EXPECT_EQ(served1, 2 * namesOfOne.size());

  // Nothing crashed: the good renderer and the hostile device run on, and
  // the core shuts down.
  EXPECT_EQ(tv->waitForExit(milliseconds(10)), -1);
  EXPECT_EQ(hostile.waitForExit(milliseconds(10)), -1);
  const long peakGrowth = statusKib("VmHWM") - rssBefore;
  const long rssGrowth = statusKib("VmRSS") - rssBefore;
  // The heap in use, measured while no description is being read (the
  // receive thread takes the list's lock before it fetches one).
  long liveGrowth = 0;
  {
    WriteGuard noFetch(*state.deviceListLock);
    liveGrowth = liveHeapKib() - liveBefore;
  }
  std::printf("memory: VmRSS before %ld KiB (VmHWM %ld KiB); peak growth %ld KiB (bound %ld), VmRSS growth after "
              "%ld KiB (bound %ld), heap in use after %+ld KiB (bound %ld)\n",
              rssBefore, peakBefore, peakGrowth, kPeakGrowthKib, rssGrowth, kRssGrowthKib, liveGrowth,
              kLiveGrowthKib);
  EXPECT_LT(peakGrowth, kPeakGrowthKib);
  EXPECT_LT(rssGrowth, kRssGrowthKib);
  EXPECT_LT(liveGrowth, kLiveGrowthKib);
  EXPECT_LT(session.shutdown(), 10000);
}

// One host that holds thousands of idle connections on each server keeps
// only its share: a phone still casts and reads the served file.
TEST(HostileLan, OneHostsIdleConnectionsKeepNoOtherHostOut) {
  constexpr int kHeld = 4100;
  constexpr int kShareOfOneHost = 128;
  TempFile media("tavrin-idle", "film.mp4", 100000, 5);
  Captures captures;
  DiscoverySession session;
  AppState& state = session.state;
  const int mediaPort = session.startMediaServer();
  ASSERT_GT(mediaPort, 0);
  state.selectedMediaPath.set(media.path());
  ASSERT_TRUE(startRenderer(state, utf8ToGbk("Morla小站"), captures.routine()));
  const std::string rendererPort = std::to_string(state.rendererPort.load());
  const std::string controlUrl = "http://" + std::string(kHostAddress) + ":" + rendererPort + kControlPath;

  LanProcess hostile(TAVRIN_LAN_SCRIPT, "tv2",
                     {TAVRIN_HOSTILE_DEVICE, "--seconds", "60", "--target", kHostAddress, "--flood-seconds", "20",
                      "--rate", "10", "--idle", std::to_string(mediaPort), "--idle", rendererPort, "--idle-count",
                      std::to_string(kHeld)},
                     seconds(70));
  ASSERT_TRUE(hostile.waitForLine("idle-ready", seconds(40)));

  EXPECT_EQ(castFromPhone(controlUrl, {castUri(1)}), 1u);
  ASSERT_TRUE(captures.waitFor(1));
  EXPECT_EQ(captures.uris(), std::vector<std::string>{castUri(1)});
  LanProcess phone(TAVRIN_LAN_SCRIPT, "phone",
                   {TAVRIN_PHONE_APP, "--seconds", "20", "fetch",
                    "http://" + std::string(kHostAddress) + ":" + std::to_string(mediaPort) + "/1"},
                   seconds(25));
  EXPECT_EQ(phone.waitForExit(seconds(25)), 0);
  phone.waitForLines("\n", 1, seconds(3));
  EXPECT_EQ(phone.countLines("status 200"), 1u);

  ASSERT_TRUE(hostile.waitForLines("idle ", 2, seconds(40)));
  for (const auto& line : linesOf(hostile, "idle")) {
    EXPECT_EQ(line[2], std::to_string(kHeld)) << line[1];  // every connect went through
    EXPECT_LE(std::stoi(line[3]), kShareOfOneHost) << line[1];
  }
  stopRenderer(state);
}

}  // namespace
}  // namespace tavrin::testing
