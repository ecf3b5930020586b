/*
 * Sends each playback and volume command as one SOAP action to the device's AVTransport or
 * RenderingControl service, with InstanceID 0 and, for RenderingControl, the Master channel.
 * readStatus chains GetTransportInfo, GetMediaInfo, GetPositionInfo and GetVolume, cuts each
 * returned text to kMaxStatusText bytes, and leaves a field empty where its action failed. The
 * time helpers convert between seconds and the h:mm:ss form.
 */
#include "control/renderer_control.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/av_transport.h"
#include "control/soap_action.h"
#include "data/key_value_map.h"
#include "text/gbk_text.h"

namespace tavrin {
namespace {

constexpr long kMaxPlaybackHours = 999;

ActionOutcome transport(const KeyValueList& devices, int deviceIndex, const char* action,
                        const SoapArguments& arguments, std::string* answer = nullptr) {
  // Both helpers send to the device that deviceRecord gives for the index, and differ only in the
  // service type.
  return actOnService(deviceRecord(devices, deviceIndex), kAvTransportType, action, arguments, answer);
}

ActionOutcome rendering(const KeyValueList& devices, int deviceIndex, const char* action,
                        const SoapArguments& arguments, std::string* answer = nullptr) {
  return actOnService(deviceRecord(devices, deviceIndex), kRenderingControlType, action, arguments, answer);
}

SoapArguments instance() { return {{"InstanceID", "0"}}; }

SoapArguments master() { return {{"InstanceID", "0"}, {"Channel", "Master"}}; }

// A device's text, cut at a character boundary.
std::string bounded(const std::string& gbk) {
  // The loop steps a whole character at a time and stops before one that would end past the limit.
  // With 4095 bytes kept and a two-byte character next, 4095 + 2 > 4096 stops the loop, so the
  // result is 4095 bytes rather than a split character.
  size_t at = 0;
  while (at < gbk.size() && at + gbkCharLength(gbk, at) <= kMaxStatusText) at += gbkCharLength(gbk, at);
  return gbk.substr(0, at);
}

// Digits only, at most `width` of them (0: up to seven).
bool parseDigits(const std::string& text, size_t width, long& value) {
  // Seven digits at most keep strtol's value within even a 32-bit long (9999999). An empty text, a
  // sign or a space is refused.
  if (text.empty() || text.size() > (width ? width : 7) || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

ActionOutcome pausePlayback(const KeyValueList& devices, int deviceIndex) {
  return transport(devices, deviceIndex, "Pause", instance());
}

ActionOutcome resumePlayback(const KeyValueList& devices, int deviceIndex) {
  return transport(devices, deviceIndex, "Play", {{"InstanceID", "0"}, {"Speed", "1"}});
}

ActionOutcome stopPlayback(const KeyValueList& devices, int deviceIndex) {
  return transport(devices, deviceIndex, "Stop", instance());
}

ActionOutcome seekPlayback(const KeyValueList& devices, int deviceIndex, long seconds) {
  return transport(devices, deviceIndex, "Seek",
                   {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", formatPlaybackTime(seconds)}});
}

ActionOutcome setVolume(const KeyValueList& devices, int deviceIndex, int volume) {
  SoapArguments arguments = master();
  arguments.set("DesiredVolume", std::to_string(volume));
  return rendering(devices, deviceIndex, "SetVolume", arguments);
}

ActionOutcome readVolume(const KeyValueList& devices, int deviceIndex, int& volume) {
  std::string answer;
  const ActionOutcome outcome = rendering(devices, deviceIndex, "GetVolume", master(), &answer);
  long value = -1;
  // The volume is set on every path. It is -1 when the action failed, when the answer held no
  // plain number of up to three digits, or when the number is above 100.
  volume = outcome.succeeded() && parseDigits(answerValue(answer, "CurrentVolume"), 3, value) && value <= 100
               ? static_cast<int>(value)
               : -1;
  return outcome;
}

ActionOutcome setMute(const KeyValueList& devices, int deviceIndex, bool mute) {
  SoapArguments arguments = master();
  arguments.set("DesiredMute", mute ? "1" : "0");
  return rendering(devices, deviceIndex, "SetMute", arguments);
}

ActionOutcome readStatus(const KeyValueList& devices, int deviceIndex, RendererStatus& status) {
  // Reset first, so any field that a failed action did not fill is empty and the volume is -1.
  status = RendererStatus();
  std::string answer;
  const ActionOutcome outcome = transport(devices, deviceIndex, "GetTransportInfo", instance(), &answer);
  if (!outcome.succeeded()) return outcome;
  status.transportState = bounded(answerValue(answer, "CurrentTransportState"));
  if (transport(devices, deviceIndex, "GetMediaInfo", instance(), &answer).succeeded()) {
    status.currentUri = bounded(answerValue(answer, "CurrentURI"));
  }
  if (transport(devices, deviceIndex, "GetPositionInfo", instance(), &answer).succeeded()) {
    // TrackURI is used only when GetMediaInfo failed or named no URI.
    if (status.currentUri.empty()) status.currentUri = bounded(answerValue(answer, "TrackURI"));
    status.position = bounded(answerValue(answer, "RelTime"));
    status.duration = bounded(answerValue(answer, "TrackDuration"));
  }
  int volume = -1;
  // Its outcome is dropped, so the volume stays -1 when GetVolume fails.
  readVolume(devices, deviceIndex, volume);
  status.volume = volume;
  return outcome;
}

std::string formatPlaybackTime(long seconds) {
  char text[32];
  // 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05".
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

bool parsePlaybackTime(const std::string& text, long& seconds) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() > 3) return false;
  long total = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    long value = 0;
    // The first part has any number of digits; the later ones two, below 60.
    const bool first = i == 0;
    // Later parts need exactly two digits, so "1:5" fails while "1:05" reads as 65 seconds.
    if (!parseDigits(parts[i], first ? 0 : 2, value) || (!first && (parts[i].size() != 2 || value >= 60))) {
      return false;
    }
    // Each part shifts the total by 60: "1:02:05" gives (1*60+2)*60+5 = 3725.
    total = total * 60 + value;
  }
  if (total > kMaxPlaybackHours * 3600) return false;
  seconds = total;
  return true;
}

}  // namespace tavrin
