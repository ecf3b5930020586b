/*
 * Tests makeTimeStamp, pushing a local file to a renderer, serving that file, and the compact
 * device record JSON. LocalFilePushTest starts the app state's media server on a free port,
 * replaces the local address source with addresses_ so each test chooses the host's addresses, and
 * runs a scripted renderer that records every request. A push is expected to send
 * SetAVTransportURI with a URL on the host address in the renderer's network, then Play, and to
 * report to the user through the messages messages_ collects. The served path "/1" returns
 * whichever file is selected at the time of the fetch.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/app_state.h"
#include "control/av_transport.h"
#include "fixtures/message_collector.h"
#include "fixtures/scripted_http_server.h"
#include "httpclient/http_request.h"
#include "httpserv/media_server.h"
#include "os/local_addresses.h"
#include "text/text_between.h"

namespace tavrin {
namespace {

using testing::MessageCollector;
using testing::RecordedRequest;
using testing::ScriptedHttpServer;

TEST(MediaServer, TimeStampCountsFromMidnightAtUtcPlusEight) {
  using namespace std::chrono;
  auto at = [](long long unixSeconds, int millis) {
    return system_clock::time_point(seconds(unixSeconds)) + milliseconds(millis);
  };
  // 2019-07-05 11:27:07 at UTC+8.
  EXPECT_EQ(makeTimeStamp(at(1562297227, 123), 8 * 3600), "1562297227");
  // With no offset the result is 28800 less, exactly the 8 * 3600 seconds given above; the current
  // stamp is always ten digits.
  EXPECT_EQ(makeTimeStamp(at(1562297227, 123), 0), "1562268427");
  EXPECT_EQ(makeTimeStamp(at(5, 7), 8 * 3600), "5007000000");
  std::string now = makeTimeStamp();
  EXPECT_EQ(now.size(), 10u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

class LocalFilePushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initAppState(state_);
    // The lambda reads addresses_ at each call, so a test that reassigns it changes what the next
    // push sees; the old source is kept for TearDown.
    previous_ = setLocalAddressSource([this] { return addresses_; });
    registerMediaPath(state_);
    // Tries ports 47000 to 47099 until one starts, and records it for building URLs.
    for (int port = 47000; port < 47100 && !state_.mediaServer->isRunning(); ++port) {
      if (state_.mediaServer->start(port)) state_.mediaServerPort = port;
    }
    ASSERT_TRUE(state_.mediaServer->isRunning());
    firstFile_ = writeFile("first.mp4", "first file bytes 0123456789");
    secondFile_ = writeFile("second.mkv", "the second one");
  }
  void TearDown() override {
    // The app state is shut down before the address source is restored and the files removed.
    shutdownAppState(state_);
    setLocalAddressSource(previous_);
    std::remove(firstFile_.c_str());
    std::remove(secondFile_.c_str());
  }

  // Test programs run side by side: every file name is this process's own.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  int addRenderer(const std::string& url) {
    state_.deviceList->appendMap(KeyValueMap::createMapFromPairs(
        {{"uuid", "tv"},
         {"name", "TV"},
         {"url", url},
         {"service", KeyValue::listOf({KeyValueMap::createMapFromPairs(
                         {{"serviceType", "urn:schemas-upnp-org:service:AVTransport:1"}, {"controlURL", "/avt"}})})}}));
    // The count after appending is the new record's index; deviceRecord with 0 or -1 selects
    // nothing.
    return state_.deviceList->count();
  }
  // The CurrentURI of the n-th SetAVTransportURI the renderer got.
  std::string pushedUrl(size_t n) {
    for (const RecordedRequest& request : renderer_.requests()) {
      // The closing quote ties the match to the end of the SOAPAction value; the post-decrement
      // skips n matching requests before returning the next.
      if (request.head.find("#SetAVTransportURI\"") != std::string::npos && n-- == 0) {
        return textBetween(request.body, "<CurrentURI>", "</CurrentURI>");
      }
    }
    // With fewer than n+1 pushes the URL is empty.
    return "";
  }

  AppState state_;
  std::vector<LocalIpv4Address> addresses_{{"10.0.0.5", "255.255.255.0"}, {"127.0.0.1", "255.0.0.0"}};
  LocalAddressSource previous_;
  // Every request gets an empty answer.
  ScriptedHttpServer renderer_{[](const RecordedRequest&) { return ScriptedHttpServer::answer(""); }};
  std::string firstFile_, secondFile_;
  MessageCollector messages_;
};

TEST_F(LocalFilePushTest, PushesTheMediaUrlOnTheHostsAddressInTheRenderersNetwork) {
  int index = addRenderer("http://127.0.0.1:" + std::to_string(renderer_.port()));
  pushLocalFile(state_, deviceRecord(*state_.deviceList, index), state_.pushHistory, firstFile_);
  std::string url = pushedUrl(0);
  std::string prefix = "http://127.0.0.1:" + std::to_string(state_.mediaServerPort) + "/1?";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix) << url;
  // After "?" come exactly ten more characters.
  EXPECT_EQ(url.size(), prefix.size() + 10);
  EXPECT_EQ(messages_.messages(), std::vector<std::string>{"完成"});
  EXPECT_EQ(httpRequest(url), "first file bytes 0123456789");

  // A late fetch of the first URL gets the file of the latest push.
  pushLocalFile(state_, deviceRecord(*state_.deviceList, index), state_.pushHistory, secondFile_);
  // Nothing is keyed on the query: "/1" serves the file selected now.
  EXPECT_EQ(httpRequest(url), "the second one");
  EXPECT_EQ(httpRequest(pushedUrl(1)), "the second one");
}

TEST_F(LocalFilePushTest, ServesTheFileWithRangesAndDlnaHeaders) {
  state_.selectedMediaPath.set(firstFile_);
  std::string url = "http://127.0.0.1:" + std::to_string(state_.mediaServerPort) + "/1?123";
  HttpExchange ranged;
  ranged.headers = "Range: bytes=6-9\r\ngetcontentFeatures.dlna.org: 1\r\ntransferMode.dlna.org: Streaming";
  // Bytes 6 to 9 inclusive of "first file bytes" are "file", sent with status 206.
  EXPECT_EQ(httpRequest(url, ranged), "file");
  EXPECT_NE(ranged.returnedHeaders.find("206"), std::string::npos);
  EXPECT_NE(ranged.returnedHeaders.find("contentFeatures.dlna.org: DLNA.ORG_OP=01;"), std::string::npos);
  EXPECT_NE(ranged.returnedHeaders.find("transferMode.dlna.org: Streaming"), std::string::npos);
  EXPECT_NE(ranged.returnedHeaders.find("Content-Type: video/mp4"), std::string::npos);

  HttpExchange plain;
  httpRequest(url, plain);
  // DLNA headers come back only when the request asks for them.
  EXPECT_EQ(plain.returnedHeaders.find("contentFeatures.dlna.org"), std::string::npos);

  // Only "/1" serves, and only the selected file.
  for (const char* path : {"/2", "/1/../../etc/passwd", "/%2e%2e/", "/1%00", "/1/"}) {
    HttpExchange other;
    std::string body = httpRequest("http://127.0.0.1:" + std::to_string(state_.mediaServerPort) + path, other);
    // Any other path, one climbing out of the root, encoded dots, an encoded NUL or a trailing
    // slash gets no 200 and none of the file.
    EXPECT_EQ(other.returnedHeaders.find(" 200 "), std::string::npos) << path << other.returnedHeaders;
    EXPECT_EQ(body.find("first file"), std::string::npos) << path;
  }
  state_.selectedMediaPath.set(::testing::TempDir() + "gone.mp4");
  HttpExchange missing;
  httpRequest(url, missing);
  // A selected file that does not exist gives 404.
  EXPECT_NE(missing.returnedHeaders.find(" 404 "), std::string::npos);
}

TEST_F(LocalFilePushTest, ChoosesTheAddressOnTheRenderersNetworkOrTellsWhyNot) {
  const std::string renderer = "http://127.0.0.1:" + std::to_string(renderer_.port());
  const std::string expected = "http://127.0.0.2:" + std::to_string(state_.mediaServerPort) + "/1?";
  // The renderer's host is read from its url whatever follows it: a URLBase
  // ends in "/" and may have a path. The address on another network comes
  // first and is passed over.
  addresses_ = {{"10.9.9.9", "255.255.255.0"}, {"127.0.0.2", "255.0.0.0"}};
  // Counts successful pushes, which also indexes pushedUrl.
  size_t pushes = 0;
  for (const std::string& url : {renderer + "/", renderer + "/base/", renderer}) {
    state_.deviceList->clear();
    int index = addRenderer(url);
    pushLocalFile(state_, deviceRecord(*state_.deviceList, index), state_.pushHistory, firstFile_);
    EXPECT_EQ(pushedUrl(pushes++).substr(0, expected.size()), expected) << url;
  }
  EXPECT_EQ(messages_.messages(), (std::vector<std::string>{"完成", "完成", "完成"}));

  // No address of the host on the renderer's network, or none at all, or a
  // url whose host is no address: nothing is pushed, and the user is told.
  state_.deviceList->clear();
  int index = addRenderer(renderer);
  for (const std::vector<LocalIpv4Address>& local : std::vector<std::vector<LocalIpv4Address>>{
           {{"10.9.9.9", "255.255.255.0"}, {"128.0.0.1", "255.0.0.0"}}, {}}) {
    addresses_ = local;
    pushLocalFile(state_, deviceRecord(*state_.deviceList, index), state_.pushHistory, firstFile_);
    EXPECT_EQ(messages_.messages().back(), "本机没有与设备同网段的地址");
  }
  addresses_ = {{"127.0.0.1", "255.0.0.0"}};
  state_.deviceList->clear();
  index = addRenderer("http://localhost:" + std::to_string(renderer_.port()));
  pushLocalFile(state_, deviceRecord(*state_.deviceList, index), state_.pushHistory, firstFile_);
  EXPECT_EQ(messages_.messages().back(), "本机没有与设备同网段的地址");
  // Each push: one SetAVTransportURI and one Play (and, when the device
  // was told another URL before, GetMediaInfo to see it took).
  size_t setUris = 0;
  size_t plays = 0;
  for (const RecordedRequest& request : renderer_.requests()) {
    setUris += request.head.find("#SetAVTransportURI\"") != std::string::npos ? 1u : 0u;
    plays += request.head.find("#Play\"") != std::string::npos ? 1u : 0u;
  }
  // The three refused pushes sent nothing, so both counts equal the three successful pushes; the
  // six messages are three of each kind.
  EXPECT_EQ(setUris, pushes);
  EXPECT_EQ(plays, pushes);
  EXPECT_EQ(messages_.messages().size(), 6u);

  // Nothing selected: nothing pushed, nothing said, the path unchanged.
  state_.selectedMediaPath.set("kept");
  size_t said = messages_.messages().size();
  // Indices -1 and 0 yield no device record.
  pushLocalFile(state_, deviceRecord(*state_.deviceList, -1), state_.pushHistory, secondFile_);
  pushLocalFile(state_, deviceRecord(*state_.deviceList, 0), state_.pushHistory, secondFile_);
  EXPECT_EQ(state_.selectedMediaPath.get(), "kept");
  EXPECT_EQ(messages_.messages().size(), said);
}

TEST_F(LocalFilePushTest, DeviceRecordJsonIsTheCompactRecord) {
  int index = addRenderer("http://10.0.0.2:8080");
  EXPECT_EQ(deviceRecordJson(*state_.deviceList, index),
            "{\"uuid\":\"tv\",\"name\":\"TV\",\"url\":\"http://10.0.0.2:8080\",\"service\":[{\"serviceType\":"
            "\"urn:schemas-upnp-org:service:AVTransport:1\",\"controlURL\":\"/avt\"}]}");
  // An index past the end gives "{}".
  EXPECT_EQ(deviceRecordJson(*state_.deviceList, index + 1), "{}");
}

}  // namespace
}  // namespace tavrin
