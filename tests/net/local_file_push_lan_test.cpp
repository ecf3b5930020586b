// The local-file push across the test LAN: the program's core on "host"
// serves the pushed file from its media server and tells a fixture renderer
// in "tv", listed through discovery, to play it; the fixture fetches the URL
// it was given as a TV does (whole, then by byte ranges, then the URLs of
// earlier pushes again) and reports the fingerprint of every body.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <regex>
#include <thread>

#include "control/av_transport.h"
#include "discovery_session.h"
#include "fixtures/seeded_temp_file.h"
#include "fixtures/fixture_renderer_documents.h"
#include "httpserv/media_server.h"
#include "os/local_addresses.h"

namespace tavrin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;


// One fetch the fixture reported: "fetched <status> <bytes> <fingerprint>
// <kind> <uri> <Content-Range or ->".
struct Fetch {
  std::string status;
  size_t bytes = 0;
  std::string fingerprint;
  std::string kind;
  std::string uri;
  std::string contentRange;
};

bool operator==(const Fetch& a, const Fetch& b) {
  return a.status == b.status && a.bytes == b.bytes && a.fingerprint == b.fingerprint && a.kind == b.kind &&
         a.uri == b.uri && a.contentRange == b.contentRange;
}

std::ostream& operator<<(std::ostream& out, const Fetch& f) {
  return out << "{" << f.status << " " << f.bytes << " " << f.fingerprint << " " << f.kind << " " << f.uri << " "
             << f.contentRange << "}";
}

std::vector<Fetch> fetches(const LanProcess& fixture) {
  std::vector<Fetch> all;
  for (const std::string& line : fixture.lines()) {
    if (line.rfind("fetched ", 0) != 0) continue;
    std::vector<std::string> words;
    size_t at = 8;
    for (int i = 0; i < 5; ++i) {
      size_t space = line.find(' ', at);
      words.push_back(line.substr(at, space - at));
      at = space == std::string::npos ? line.size() : space + 1;
    }
    all.push_back({words[0], std::stoul(words[1]), words[2], words[3], words[4], line.substr(at)});
  }
  return all;
}

// Waits until the fixture has reported `count` fetches in all, then a
// little longer so that one too many would show.
std::vector<Fetch> waitForFetches(const LanProcess& fixture, size_t count) {
  EXPECT_TRUE(fixture.waitForLines("fetched ", count, seconds(15))) << "fewer than " << count << " fetches";
  std::this_thread::sleep_for(milliseconds(200));
  return fetches(fixture);
}

// The fetch of the bytes [first, last] of the file as a range request asked
// by `kind` is answered.
Fetch rangeOf(const TempFile& file, size_t first, size_t last, const std::string& kind, const std::string& uri) {
  return {"206", last - first + 1, fingerprint(file.bytes().substr(first, last - first + 1)), kind, uri,
          "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file.bytes().size())};
}

Fetch wholeOf(const std::string& body, const std::string& status, const std::string& kind, const std::string& uri) {
  return {status, body.size(), fingerprint(body), kind, uri, "-"};
}

// The CurrentURI of the latest SetAVTransportURI the fixture got.
std::string lastPushedUri(const LanProcess& fixture) {
  std::string uri;
  for (const std::string& line : fixture.lines()) {
    if (line.rfind("request ", 0) != 0) continue;
    std::string bytes;
    for (size_t i = 8; i + 1 < line.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    size_t open = bytes.find("<CurrentURI>");
    if (open == std::string::npos) continue;
    open += 12;
    uri = bytes.substr(open, bytes.find("</CurrentURI>", open) - open);
  }
  return uri;
}

// Waits (a little over a second at most) until the time stamp changes, so
// that the next push names another URL.
void nextStamp(const std::string& uri) {
  auto deadline = std::chrono::steady_clock::now() + milliseconds(2500);
  while (uri.find("?" + makeTimeStamp()) != std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
}

TEST(LocalFilePushLan, RendererFetchesTheExactFileByRangesAndTheLatestFileUnderEveryEarlierUrl) {
  TempFile first("tavrin-ctl", "first.mp4", 300000, 1);
  TempFile second("tavrin-ctl", "second.mkv", 150001, 2);
  const std::string missing = first.path() + ".gone.mp4";
  auto tv = startFixture("tv",
                         {"--device", "cm-avt-rc", "--player", "--range", "bytes=1000-66535", "--range",
                          "bytes=100000-", "--range", "bytes=-777"},
                         30);
  ASSERT_GT(waitUntilReady(*tv), 0);

  DiscoverySession session;
  AppState& state = session.state;
  const int port = session.startMediaServer();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.waitForCallbacks(1, seconds(15)));
  ASSERT_EQ(session.devices()[0].uuid, "fixture-tv-1");

  // The device in the combo box's first row, with its index as the value.
  pushLocalFile(state, deviceRecord(*state.deviceList, 1), state.pushHistory, first.path());
  EXPECT_EQ(session.messages.messages(), std::vector<std::string>{"完成"});
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 1, seconds(10)));
  // The host's address in the renderer's network, the server's port, "/1"
  // and the ten digits of the stamp.
  const std::string firstUri = lastPushedUri(*tv);
  EXPECT_TRUE(std::regex_match(firstUri, std::regex("http://10\\.77\\.0\\.1:" + std::to_string(port) + "/1\\?\\d{10}")))
      << firstUri;
  std::vector<Fetch> seen = waitForFetches(*tv, 4);
  EXPECT_EQ(seen, (std::vector<Fetch>{
                      wholeOf(first.bytes(), "200", "whole", firstUri),
                      rangeOf(first, 1000, 66535, "bytes=1000-66535", firstUri),
                      rangeOf(first, 100000, 299999, "bytes=100000-", firstUri),
                      rangeOf(first, 299223, 299999, "bytes=-777", firstUri),
                  }));

  // The next file under a new URL; the first URL, fetched late, now gets
  // the next file too.
  nextStamp(firstUri);
  pushLocalFile(state, deviceRecord(*state.deviceList, 1), state.pushHistory, second.path());
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 2, seconds(10)));
  const std::string secondUri = lastPushedUri(*tv);
  EXPECT_NE(secondUri, firstUri);
  seen = waitForFetches(*tv, 9);
  seen.erase(seen.begin(), seen.begin() + std::min<std::ptrdiff_t>(4, static_cast<std::ptrdiff_t>(seen.size())));
  EXPECT_EQ(seen, (std::vector<Fetch>{
                      wholeOf(second.bytes(), "200", "whole", secondUri),
                      rangeOf(second, 1000, 66535, "bytes=1000-66535", secondUri),
                      rangeOf(second, 100000, 150000, "bytes=100000-", secondUri),
                      rangeOf(second, 149224, 150000, "bytes=-777", secondUri),
                      wholeOf(second.bytes(), "200", "late", firstUri),
                  }));

  // A file that does not exist: the server component's 404, under every
  // URL and for every range.
  nextStamp(secondUri);
  pushLocalFile(state, deviceRecord(*state.deviceList, 1), state.pushHistory, missing);
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 3, seconds(10)));
  const std::string thirdUri = lastPushedUri(*tv);
  const std::string notFound = "404 Not Found\n";
  seen = waitForFetches(*tv, 15);
  seen.erase(seen.begin(), seen.begin() + std::min<std::ptrdiff_t>(9, static_cast<std::ptrdiff_t>(seen.size())));
  EXPECT_EQ(seen, (std::vector<Fetch>{
                      wholeOf(notFound, "404", "whole", thirdUri),
                      wholeOf(notFound, "404", "bytes=1000-66535", thirdUri),
                      wholeOf(notFound, "404", "bytes=100000-", thirdUri),
                      wholeOf(notFound, "404", "bytes=-777", thirdUri),
                      wholeOf(notFound, "404", "late", firstUri),
                      wholeOf(notFound, "404", "late", secondUri),
                  }));
  EXPECT_EQ(session.messages.messages(), (std::vector<std::string>{"完成", "完成", "完成"}));
  // SetAVTransportURI and Play each push, and after a push of a new URL to
  // the renderer GetMediaInfo, to see that it took it; nothing else.
  EXPECT_EQ(tv->countLines("action 1 SetAVTransportURI"), 3u);
  EXPECT_EQ(tv->countLines("action 1 Play"), 3u);
  EXPECT_EQ(tv->countLines("action "), 6u + tv->countLines("action 1 GetMediaInfo"));
  EXPECT_LE(tv->countLines("action 1 GetMediaInfo"), 2u);
}

// A host on two networks whose other addresses come first, and a renderer
// whose URL base ends in "/": the URL pushed names the host's address on
// the renderer's network, which the renderer can reach.
TEST(LocalFilePushLan, TheUrlNamesTheHostsAddressOnTheRenderersNetwork) {
  SecondNetworkOnHost secondNetwork;
  ASSERT_TRUE(secondNetwork.ok());
  ASSERT_EQ(getLocalIpv4Addresses(), (std::vector<std::string>{"10.78.0.1", "10.77.0.201", "10.77.0.1"}));
  TempFile file("tavrin-ctl", "two-networks.mp4", 70000, 3);
  auto tv = startFixture("tv", {"--device", "cm-avt-rc+urlbase", "--player"}, 30);
  const int tvPort = waitUntilReady(*tv);
  ASSERT_GT(tvPort, 0);

  DiscoverySession session;
  const int port = session.startMediaServer();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.waitForCallbacks(1, seconds(15)));
  ASSERT_EQ(session.text(1, "url"), "http://10.77.0.2:" + std::to_string(tvPort) + "/");

  pushLocalFile(session.state, deviceRecord(*session.state.deviceList, 1), session.state.pushHistory, file.path());
  EXPECT_EQ(session.messages.messages(), std::vector<std::string>{"完成"});
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 1, seconds(10)));
  const std::string uri = lastPushedUri(*tv);
  EXPECT_TRUE(std::regex_match(uri, std::regex("http://10\\.77\\.0\\.1:" + std::to_string(port) + "/1\\?\\d{10}")))
      << uri;
  EXPECT_EQ(waitForFetches(*tv, 1), std::vector<Fetch>{wholeOf(file.bytes(), "200", "whole", uri)});
}

// A renderer that refuses a push without metadata is told the file's name,
// type, size and the DLNA flags the media server answers with, and plays it.
TEST(LocalFilePushLan, ARendererThatWantsMetadataIsToldWhatTheFileIs) {
  TempFile file("tavrin-ctl", "Tom & Jerry's 猫和老鼠.mkv", 70001, 5);
  auto tv = startFixture("tv", {"--device", "cm-avt-rc", "--fussy", "metadata", "--player"}, 30);
  ASSERT_GT(waitUntilReady(*tv), 0);
  DiscoverySession session;
  ASSERT_GT(session.startMediaServer(), 0);
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.waitForCallbacks(1, seconds(15)));

  EXPECT_TRUE(pushLocalFile(session.state, deviceRecord(*session.state.deviceList, 1), session.state.pushHistory,
                            file.path()));
  EXPECT_EQ(session.messages.messages(), std::vector<std::string>{"完成"});
  // The fixture's lines come through a pipe: they may trail its answers.
  ASSERT_TRUE(tv->waitForLines("action 1 Play", 1, seconds(10)));
  const std::string uri = lastPushedUri(*tv);
  EXPECT_EQ(waitForFetches(*tv, 1), std::vector<Fetch>{wholeOf(file.bytes(), "200", "whole", uri)});
  std::vector<std::string> metadata;
  for (const std::string& line : tv->lines()) {
    if (line.rfind("request ", 0) != 0) continue;
    std::string bytes;
    for (size_t i = 8; i + 1 < line.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    const size_t open = bytes.find("<CurrentURIMetaData>");
    if (open == std::string::npos) continue;
    metadata.push_back(bytes.substr(open + 20, bytes.find("</CurrentURIMetaData>") - open - 20));
  }
  // The plain push first, then the one with metadata, escaped as an argument.
  const std::string name = file.path().substr(file.path().rfind('/') + 1);
  ASSERT_NE(name.find("-Tom & Jerry's 猫和老鼠.mkv"), std::string::npos);
  const std::string didl =
      "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
      "<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>" + escapeXml(name) + "</dc:title>"
      "<upnp:class>object.item.videoItem</upnp:class>"
      "<res protocolInfo=\"http-get:*:video/x-matroska:DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
      "DLNA.ORG_FLAGS=01700000000000000000000000000000\" size=\"70001\">" + uri + "</res></item></DIDL-Lite>";
  EXPECT_EQ(metadata, (std::vector<std::string>{"", escapeXml(didl)}));
}

}  // namespace
}  // namespace tavrin::testing
