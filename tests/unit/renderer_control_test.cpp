// The controls after a push: playback times as the user writes them and as
// Seek sends them, and the status put together from what the renderer says.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "control/renderer_control.h"
#include "fixtures/scripted_http_server.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;

// Times are accepted as bare seconds, m:ss or h:mm:ss, with hours up to 999. For example,
// "1:02:03" gives 1*3600 + 2*60 + 3 = 3723, and "999:00:00" gives 3596400.
TEST(PlaybackTime, ParsesWhatTheUserWritesAndFormatsWhatSeekSends) {
  const std::pair<const char*, long> valid[] = {
      {"0", 0}, {"75", 75}, {"1:15", 75}, {"1:02:03", 3723}, {"12:00:00", 43200}, {"999:00:00", 3596400},
  };
  for (const auto& [text, seconds] : valid) {
    // Starting at -1 makes a parse that reports success without writing its result fail the next
    // check.
    long parsed = -1;
    EXPECT_TRUE(parsePlaybackTime(text, parsed)) << text;
    EXPECT_EQ(parsed, seconds) << text;
  }
  // These are refused: a sign, a fraction, a one-digit or 60 field, four fields, empty fields,
  // 1000 hours, a bare number this long, a unit letter and a leading space.
  for (const char* text : {"", "-5", "1.5", "1:5", "1:60", "1:02:03:04", "1::03", ":30", "1000:00:00", "12345678",
                           "1h", " 1"}) {
    long parsed = -1;
    EXPECT_FALSE(parsePlaybackTime(text, parsed)) << text;
  }
  // Formatting always writes h:mm:ss, with hours unpadded and minutes and seconds in two digits,
  // so it turns 3723 and 3596400 back into the text the parse took.
  EXPECT_EQ(formatPlaybackTime(0), "0:00:00");
  EXPECT_EQ(formatPlaybackTime(3723), "1:02:03");
  EXPECT_EQ(formatPlaybackTime(3596400), "999:00:00");
}

// Builds the scripted renderer's reply to one SOAP action, with the inner out-argument elements
// wrapped in u:<action>Response inside the envelope body.
std::string answer(const std::string& action, const std::string& inner) {
  return ScriptedHttpServer::answer(
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
      action + "Response xmlns:u=\"x\">" + inner + "</u:" + action + "Response></s:Body></s:Envelope>");
}

// One entry of a device's service list as readStatus and setVolume read it: a service type and a
// control path relative to the device url.
KeyValueMap service(const std::string& type, const std::string& control) {
  return KeyValueMap::createMapFromPairs({{"serviceType", type}, {"controlURL", control}});
}

// The status takes the URI from GetMediaInfo, else from GetPositionInfo;
// the volume only from a RenderingControl, and only a number 0 to 100.
TEST(RendererStatus, IsPutTogetherFromWhatTheRendererSays) {
  // Both are captured by reference, so changing them later changes what the next GetMediaInfo and
  // GetVolume answers carry. While CurrentURI is empty, the status falls back to TrackURI.
  std::string mediaUri;
  std::string volume = "35";
  // Requests are told apart by the SOAP action in the request head. Every request that is not one
  // of the three transport queries gets the GetVolume answer.
  ScriptedHttpServer renderer([&](const RecordedRequest& request) {
    const std::string& head = request.head;
    if (head.find("#GetTransportInfo") != std::string::npos) {
      return answer("GetTransportInfo", "<CurrentTransportState>PAUSED_PLAYBACK</CurrentTransportState>");
    }
    if (head.find("#GetMediaInfo") != std::string::npos) {
      return answer("GetMediaInfo", "<CurrentURI>" + mediaUri + "</CurrentURI>");
    }
    if (head.find("#GetPositionInfo") != std::string::npos) {
      return answer("GetPositionInfo",
                    "<TrackDuration>0:01:40</TrackDuration><TrackURI>http://h/track.mp4?a=1&amp;b=2</TrackURI>"
                    "<RelTime>0:00:07</RelTime>");
    }
    return answer("GetVolume", "<CurrentVolume>" + volume + "</CurrentVolume>");
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(renderer.port());
  AppState state;
  initAppState(state);
  // Appends one device and returns the list count right after, which is the number readStatus and
  // setVolume take for that device (1 for the first).
  const auto add = [&](std::vector<KeyValue> services) {
    state.deviceList->appendMap(KeyValueMap::createMapFromPairs(
        {{"uuid", "u"}, {"name", "TV"}, {"url", base}, {"service", KeyValue::listOf(std::move(services))}}));
    return state.deviceList->count();
  };
  const int full = add({service("urn:schemas-upnp-org:service:AVTransport:1", "/avt"),
                        service("urn:schemas-upnp-org:service:RenderingControl:2", "/rc")});
  const int transportOnly = add({service("urn:schemas-upnp-org:service:AVTransport:1", "/avt")});

  RendererStatus status;
  ASSERT_TRUE(readStatus(*state.deviceList, full, status).succeeded());
  EXPECT_EQ(status.transportState, "PAUSED_PLAYBACK");
  EXPECT_EQ(status.currentUri, "http://h/track.mp4?a=1&b=2");
  EXPECT_EQ(status.position, "0:00:07");
  EXPECT_EQ(status.duration, "0:01:40");
  EXPECT_EQ(status.volume, 35);

  // A 5000-character URI, now taken from GetMediaInfo, is cut to kMaxStatusText. The value 250
  // lies outside 0 to 100, so the volume becomes -1.
  mediaUri = "http://h/" + std::string(5000, 'x');
  volume = "250";
  ASSERT_TRUE(readStatus(*state.deviceList, full, status).succeeded());
  EXPECT_EQ(status.currentUri.size(), kMaxStatusText);
  EXPECT_EQ(status.volume, -1);

  const size_t before = renderer.requests().size();
  // The transport-only device gets only the three transport queries and no GetVolume, so its
  // volume stays -1.
  ASSERT_TRUE(readStatus(*state.deviceList, transportOnly, status).succeeded());
  EXPECT_EQ(status.volume, -1);
  // Nothing went to a RenderingControl it does not have.
  EXPECT_EQ(renderer.requests().size(), before + 3);
  // setVolume refuses before sending anything. failureReason gives GBK text, which is converted
  // here so it can be compared as UTF-8.
  const ActionOutcome refused = setVolume(*state.deviceList, transportOnly, 20);
  EXPECT_EQ(gbkToUtf8(failureReason(refused)), "设备没有 RenderingControl 服务（SetVolume）");
  EXPECT_EQ(renderer.requests().size(), before + 3);
  shutdownAppState(state);
}

}  // namespace
}  // namespace tavrin
