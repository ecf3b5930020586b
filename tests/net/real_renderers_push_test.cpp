// Pushing URLs to the real renderers of the test LAN: rygel, listed through
// discovery (AVTransport:2 only), and gmediarender, recorded from its own
// description (URLBase with a trailing "/"), are told by pushUrl to play the
// test clip served from "host"; each fetches it, plays it and reports the
// URL back through fetchCurrentUri. Each then takes a second push through
// the ladder while it plays: rygel to a URL with a Chinese name (it refuses
// the Play with 701, as it plays the new URL already). rygel is also
// paused, resumed and given a volume. The core runs on "host" as the
// program runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "control/av_transport.h"
#include "control/push_ladder.h"
#include "control/renderer_control.h"
#include "fixtures/message_collector.h"
#include "fixtures/real_renderers.h"
#include "fixtures/test_server_port.h"
#include "net/real_renderer_push_session.h"
#include "http_server/embedded_http_server.h"
#include "data/key_value_list.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"
#include "ssdp/device_list_builder.h"

namespace tavrin {
namespace {

using testing::kRendererWaitMs;
using testing::RealRenderer;
using testing::RealRendererKind;
using testing::RequestLog;
using testing::RunningCore;
using testing::SeenRequest;
using testing::TestClip;
using testing::expectPlaying;
using testing::startWithClip;

// A plain web server on "host" that serves the clip under the paths the test
// names, each with a log of the requests it gets.
class ClipServer {
 public:
  bool start() {
    port_ = testing::startOnFreeTestPort([this](int port) { return server_.start(port); });
    return port_ > 0;
  }
  // The URL of the clip under the path (UTF-8), with the query.
  std::string serve(const std::string& path, const std::string& query, RequestLog& log) {
    server_.registerPathHandler(
        [&log](const ServedRequest& request, HttpResponse& response) {
          bool sent = response.sendFile(TestClip::path());
          log.add(request, response);
          return sent;
        },
        path);
    return std::string("http://") + testing::kHostAddress + ":" + std::to_string(port_) + path + "?" + query;
  }

 private:
  EmbeddedHttpServer server_;
  int port_ = 0;
};

// The methods of the requests in the log, for failure messages.
std::string methods(const RequestLog& log) {
  std::vector<std::string> names;
  for (const SeenRequest& seen : log.requests()) names.push_back(seen.method);
  return ::testing::PrintToString(names);
}

// Waits until the clip has been sent in answer to a GET.
bool fetched(const RequestLog& log) { return log.waitForFileSent(std::chrono::milliseconds(kRendererWaitMs)); }

// A device record made from a description the way discovery makes one for a
// DLNA device: uuid, name, URLBase (else scheme, host and port of the
// location) and the services in their order.
KeyValueMap recordFromDescription(const std::string& descriptionUtf8, const std::string& location,
                                  const std::string& uuid) {
  XmlDocument description;
  description.loadBytes(utf8ToGbk(descriptionUtf8));
  KeyValueList services;
  for (int j = 1; j <= description.childCount("root/device/serviceList"); ++j) {
    std::string service = "root/device/serviceList/@" + std::to_string(j);
    services.appendMap(KeyValueMap::createMapFromPairs({
        {"serviceId", description.nodeText(service + "/serviceId")},
        {"SCPDURL", description.nodeText(service + "/SCPDURL")},
        {"serviceType", description.nodeText(service + "/serviceType")},
        {"controlURL", description.nodeText(service + "/controlURL")},
    }));
  }
  std::string url = description.nodeText("root/URLBase");
  if (url.empty()) url = baseUrlFromLocation(location);
  return KeyValueMap::createMapFromPairs({
      {"uuid", uuid},
      {"name", description.nodeText("root/device/friendlyName")},
      {"url", url},
      {"service", services},
  });
}

TEST(RealRenderersPush, RygelListedThroughDiscoveryFetchesAndPlaysThePushedUrlAndSwitchesToASecondOne) {
  testing::MessageCollector messages;
  RealRenderer rygel(RealRendererKind::kRygel, TAVRIN_LAN_SCRIPT);
  testing::LogOnFailure logs{rygel};
  ASSERT_NO_FATAL_FAILURE(startWithClip(rygel));
  RequestLog firstRequests;
  RequestLog secondRequests;
  ClipServer server;
  ASSERT_TRUE(server.start());
  // "&" must reach the renderer as itself: escaped in the envelope, and
  // unescaped again when its answer is read. The second URL's Chinese name
  // must reach it as UTF-8 and come back unchanged.
  const std::string first = server.serve("/media/first.mp4", "clip=1&by=pushUrl", firstRequests);
  const std::string second = server.serve("/media/第二段.mp4", "clip=2&by=pushUrl", secondRequests);

  RunningCore core;
  AppState& state = core.state;
  const int index = testing::listThroughDiscovery(state, rygel.uuid());
  ASSERT_GT(index, 0) << "rygel was never listed";
  // Its transport is AVTransport:2 alone.
  KeyValueMap record;
  ASSERT_TRUE(state.deviceList->getMap(index, record));
  ASSERT_EQ(findService(record, kAvTransportType), 2);

  pushUrl(deviceRecord(*state.deviceList, index), first);
  // It asks what the resource is before it fetches it.
  ASSERT_TRUE(fetched(firstRequests)) << methods(firstRequests);
  SeenRequest firstSeen = firstRequests.requests()[0];
  EXPECT_EQ(firstSeen.method, "HEAD");
  EXPECT_EQ(firstSeen.featuresAsked, "1");
  EXPECT_EQ(firstSeen.path, "/media/first.mp4?clip=1&by=pushUrl");
  expectPlaying(state, index, first);

  // A push while it plays: it switches to the new URL, refuses the Play
  // that follows as not possible now (701), and says it plays the new URL.
  std::vector<std::string> steps;
  const ActionOutcome outcome =
      pushTypedUrl(deviceRecord(*state.deviceList, index), state.pushHistory, utf8ToGbk(second),
                   [&](const std::string& step, const ActionOutcome&) { steps.push_back(step); });
  EXPECT_TRUE(outcome.succeeded()) << gbkToUtf8(failureReason(outcome));
  EXPECT_EQ(steps, (std::vector<std::string>{"push without metadata", "GetTransportInfo", "GetMediaInfo"}));
  ASSERT_TRUE(fetched(secondRequests)) << methods(secondRequests);
  expectPlaying(state, index, utf8ToGbk(second));
  EXPECT_TRUE(messages.messages().empty());
}

TEST(RealRenderersPush, GmediarenderRecordedFromItsDescriptionPlaysThePushedUrlDespiteItsTrailingSlash) {
  testing::MessageCollector messages;
  RealRenderer gmediarender(RealRendererKind::kGmediarender, TAVRIN_LAN_SCRIPT);
  testing::LogOnFailure logs{gmediarender};
  ASSERT_NO_FATAL_FAILURE(startWithClip(gmediarender));
  RequestLog requests;
  ClipServer server;
  ASSERT_TRUE(server.start());
  const std::string url = server.serve("/media/clip.mp4", "clip=1&by=pushUrl", requests);

  testing::LanHttpAnswer description = testing::lanHttpGet(gmediarender.descriptionUrl(), 5000);
  ASSERT_TRUE(description.complete);
  ASSERT_EQ(description.status, 200);
  KeyValueMap record = recordFromDescription(description.body, gmediarender.descriptionUrl(), gmediarender.uuid());
  ASSERT_EQ(record.getText("url"), gmediarender.baseUrl() + "/");
  ASSERT_EQ(record.getText("//service[1].serviceType"), kAvTransportType);
  ASSERT_EQ(record.getText("//service[1].controlURL"), "/upnp/control/rendertransport1");

  RunningCore core;
  AppState& state = core.state;
  state.deviceList->appendMap(record);
  const int index = state.deviceList->count();

  // A control path with "//" would get a broken answer and nothing would
  // play.
  pushUrl(deviceRecord(*state.deviceList, index), url);
  ASSERT_TRUE(fetched(requests)) << methods(requests);
  expectPlaying(state, index, url);

  // A second push while it plays ends with it playing the new URL.
  RequestLog secondRequests;
  const std::string second = server.serve("/media/next.mp4", "clip=2&by=ladder", secondRequests);
  const ActionOutcome outcome = pushTypedUrl(deviceRecord(*state.deviceList, index), state.pushHistory, second);
  EXPECT_TRUE(outcome.succeeded()) << gbkToUtf8(failureReason(outcome));
  ASSERT_TRUE(fetched(secondRequests)) << methods(secondRequests);
  expectPlaying(state, index, second);
  EXPECT_TRUE(messages.messages().empty());
}

// The controls after a push: pause and resume show in the transport state,
// a volume set is read back, and the status tells all of it.
TEST(RealRenderersPush, RygelIsPausedResumedAndGivenAVolume) {
  RealRenderer rygel(RealRendererKind::kRygel, TAVRIN_LAN_SCRIPT);
  testing::LogOnFailure logs{rygel};
  ASSERT_NO_FATAL_FAILURE(startWithClip(rygel));
  RequestLog requests;
  ClipServer server;
  ASSERT_TRUE(server.start());
  const std::string url = server.serve("/media/clip.mp4", "clip=1", requests);
  RunningCore core;
  AppState& state = core.state;
  const int index = testing::listThroughDiscovery(state, rygel.uuid());
  ASSERT_GT(index, 0) << "rygel was never listed";
  ASSERT_TRUE(pushTypedUrl(deviceRecord(*state.deviceList, index), state.pushHistory, url).succeeded());
  ASSERT_TRUE(fetched(requests)) << methods(requests);
  ASSERT_EQ(testing::pollTransportStateUntil(state, index, "PLAYING").back(), "PLAYING");

  EXPECT_TRUE(pausePlayback(*state.deviceList, index).succeeded());
  std::vector<std::string> states = testing::pollTransportStateUntil(state, index, "PAUSED_PLAYBACK");
  EXPECT_EQ(states.back(), "PAUSED_PLAYBACK") << ::testing::PrintToString(states);
  EXPECT_TRUE(resumePlayback(*state.deviceList, index).succeeded());
  states = testing::pollTransportStateUntil(state, index, "PLAYING");
  EXPECT_EQ(states.back(), "PLAYING") << ::testing::PrintToString(states);

  // Its RenderingControl is version 2. It keeps the volume as a fraction
  // and cuts it when asked, so a level may read back one lower.
  for (int level : {30, 70}) {
    EXPECT_TRUE(setVolume(*state.deviceList, index, level).succeeded());
    int volume = -1;
    EXPECT_TRUE(readVolume(*state.deviceList, index, volume).succeeded());
    EXPECT_GE(volume, level - 1);
    EXPECT_LE(volume, level);
  }
  RendererStatus status;
  ASSERT_TRUE(readStatus(*state.deviceList, index, status).succeeded());
  EXPECT_EQ(status.transportState, "PLAYING");
  EXPECT_EQ(status.currentUri, url);
  EXPECT_NEAR(testing::secondsOf(status.duration), 20.0, 0.5);
  EXPECT_GE(status.volume, 69);
  EXPECT_LE(status.volume, 70);
}

}  // namespace
}  // namespace tavrin

// The test clip is made once for the whole program.
static testing::Environment* const clipEnvironment =
    testing::AddGlobalTestEnvironment(new tavrin::testing::TestClip);
