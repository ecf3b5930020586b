/*
 * Serves "/1" with the file recorded in MediaServerState and pushes local files. pushLocalFile
 * records the path, picks this machine's address in the renderer's network, and builds a URL to
 * "/1" with a time-stamp query. It fills the media item, runs the push ladder and shows its
 * outcome. serveMediaFile reads the recorded path anew for each request.
 */
#include "httpserv/media_server.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "control/av_transport.h"
#include "control/didl_metadata.h"
#include "httpserv/media_server_state.h"
#include "httpclient/url_parts.h"
#include "data/key_value_map.h"
#include "os/local_addresses.h"
#include "os/local_time.h"
#include "text/message.h"
#include "data/mime_type.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// Seekable (byte ranges), streaming transfer: what DLNA TVs expect of a
// plain file before they play it.
const char kContentFeatures[] = "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000";

}  // namespace

bool serveMediaFile(const MediaServerState& server, const ServedRequest& request, HttpResponse& response) {
  // Only the exact value "1" asks for the DLNA features.
  if (request.header("getcontentFeatures.dlna.org") == "1") {
    response.setHeader("contentFeatures.dlna.org", kContentFeatures);
  }
  // Any non-empty value gets "Streaming".
  if (!request.header("transferMode.dlna.org").empty()) {
    response.setHeader("transferMode.dlna.org", "Streaming");
  }
  // Read per request: a later push changes what an earlier URL serves.
  return response.sendFile(server.selectedMediaPath.get());
}

void registerMediaPath(MediaServerState& server) {
  server.mediaServer->registerPathHandler(
      [&server](const ServedRequest& request, HttpResponse& response) {
        return serveMediaFile(server, request, response);
      },
      "/1");
}

bool pushLocalFile(MediaServerState& server, const KeyValueMap& device, PushHistory& history,
                   const std::string& path, const PushStepObserver& observer) {
  if (device.count() == 0) return false;
  // A server that never listened would hand the renderer a dead address.
  if (server.mediaServerPort == 0) {
    showMessage(utf8ToGbk("本地服务器创建失败"));
    return false;
  }
  // Recorded before the address check, so a push that fails there has still changed what "/1"
  // serves.
  server.selectedMediaPath.set(path);
  // The renderer's host from its record's url, matched against this machine's IPv4 networks.
  std::string address = localAddressInNetworkOf(urlHost(device.getText("url"), false), getLocalIpv4Networks());
  if (address.empty()) {
    showMessage(utf8ToGbk("本机没有与设备同网段的地址"));
    return false;
  }
  std::string mediaUrl =
      "http://" + address + ":" + std::to_string(server.mediaServerPort.load()) + "/1?" + makeTimeStamp();
  MediaItem item;
  item.url = mediaUrl;
  item.title = titleOfFile(path);
  item.mimeType = mimeTypeForPath(path);
  item.features = kContentFeatures;
  // The path is in the file system's bytes: UTF-8, which u8path takes on
  // Linux as it is and turns into the UTF-16 name Windows wants.
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(path), error);
  // The size stays unset when the file cannot be measured.
  if (!error) item.size = static_cast<int64_t>(size);
  const ActionOutcome outcome = pushWithLadder(device, history, item, observer);
  showMessage(pushMessage(outcome));
  return outcome.succeeded();
}

std::string deviceRecordJson(const KeyValueList& devices, int deviceIndex) {
  return deviceRecord(devices, deviceIndex).toJson();
}

std::string makeTimeStamp() {
  auto now = std::chrono::system_clock::now();
  // The local offset is the one in force at that moment.
  return makeTimeStamp(now, utcOffsetSeconds(std::chrono::system_clock::to_time_t(now)));
}

std::string makeTimeStamp(std::chrono::system_clock::time_point now, long utcOffsetSeconds) {
  using namespace std::chrono;
  long long millisSinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
  long long unixSeconds = millisSinceEpoch / 1000;
  int millis = static_cast<int>(millisSinceEpoch % 1000);
  constexpr long kUtcPlus8 = 8 * 3600;
  // Example: at UTC+8 the Unix seconds stay unchanged; at UTC+0, 28800 s are taken off.
  std::string digits = std::to_string(unixSeconds + utcOffsetSeconds - kUtcPlus8);
  // Pads the milliseconds to three digits: 7 becomes "007".
  digits += std::string(millis < 100 ? (millis < 10 ? "00" : "0") : "") + std::to_string(millis);
  // Cuts or pads to ten characters: "1700000000" followed by "123" becomes "1700000000".
  digits.resize(10, '0');
  return digits;
}

}  // namespace tavrin
