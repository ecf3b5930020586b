#pragma once
// What a user does with a renderer after a push: pause, resume, stop, seek,
// volume and mute, and what it is doing now. Each is an action of the
// device's AVTransport or RenderingControl service; a device without the
// service is sent nothing and told so in the outcome.
#include <string>

#include "control/action_outcome.h"

namespace tavrin {

class KeyValueList;

constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";

ActionOutcome pausePlayback(const KeyValueList& devices, int deviceIndex);
// Play at normal speed.
ActionOutcome resumePlayback(const KeyValueList& devices, int deviceIndex);
ActionOutcome stopPlayback(const KeyValueList& devices, int deviceIndex);
// Seek to a time from the start of the track.
ActionOutcome seekPlayback(const KeyValueList& devices, int deviceIndex, long seconds);
// The Master channel's volume, 0 to 100.
ActionOutcome setVolume(const KeyValueList& devices, int deviceIndex, int volume);
// The volume read; -1 when the answer held no number from 0 to 100.
ActionOutcome readVolume(const KeyValueList& devices, int deviceIndex, int& volume);
ActionOutcome setMute(const KeyValueList& devices, int deviceIndex, bool mute);

// What the renderer says it does. Texts are GBK, each cut to
// kMaxStatusText bytes; empty (volume -1) for what it did not say.
struct RendererStatus {
  std::string transportState;  // PLAYING, PAUSED_PLAYBACK, STOPPED, ...
  std::string currentUri;
  std::string position;        // RelTime, h:mm:ss
  std::string duration;        // TrackDuration
  int volume = -1;
};

constexpr size_t kMaxStatusText = 4096;

// GetTransportInfo, GetMediaInfo (else GetPositionInfo's TrackURI),
// GetPositionInfo and, where the device has RenderingControl, GetVolume.
// The outcome is GetTransportInfo's: without the state there is no status.
ActionOutcome readStatus(const KeyValueList& devices, int deviceIndex, RendererStatus& status);

// "h:mm:ss" of a time in seconds (hours unbounded, not padded).
std::string formatPlaybackTime(long seconds);

// A time as the user writes it: "h:mm:ss" or "m:ss" (minutes and seconds
// below 60) or whole seconds. False for anything else or beyond 999 hours.
bool parsePlaybackTime(const std::string& text, long& seconds);

}  // namespace tavrin
