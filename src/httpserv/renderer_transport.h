#pragma once
// The complete renderer's transport: what a control point that polls it
// expects of a player. It plays nothing; its position is read off a clock
// while it is "playing", so that no thread has to tick it.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace tavrin {

// The transport as one action sees it; texts are GBK, unescaped.
struct TransportSnapshot {
  std::string state;          // "NO_MEDIA_PRESENT", "TRANSITIONING", "STOPPED", "PLAYING", "PAUSED_PLAYBACK"
  std::string uri;            // the last SetAVTransportURI's CurrentURI
  std::string metadata;       // its CurrentURIMetaData (a DIDL-Lite document), bounded
  std::string trackDuration;  // "H:MM:SS" from the metadata, "00:00:00" when it gave none
  std::string relTime;        // the position, "H:MM:SS"
  std::string actions;        // CurrentTransportActions for that state
};

class RendererTransport {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;

  // The steady clock unless a test gives its own.
  explicit RendererTransport(Clock clock = Clock());

  // A new URI: position 0, TRANSITIONING until Play or kTransitionMillis
  // have passed (STOPPED then, as a player that loaded the media).
  void setUri(const std::string& uri, const std::string& metadata);
  // Each false when there is no media to act on; Stop always succeeds.
  bool play();
  bool pause();
  void stop();
  // REL_TIME or ABS_TIME to a target "H+:MM:SS[.F+]"; false (nothing
  // changed) for another unit or a target that does not read as a time.
  bool seek(const std::string& unit, const std::string& target);
  // Back to no media, as a renderer that has just started.
  void reset();

  TransportSnapshot snapshot() const;

  static constexpr long long kTransitionMillis = 1000;
  // Longer metadata is not kept: it is echoed in answers and events.
  static constexpr size_t kMaxMetadataBytes = 16 * 1024;

 private:
  enum class State { NoMedia, Transitioning, Stopped, Playing, Paused };
  State stateAt(long long now) const;
  long long positionAt(long long now) const;
  long long now() const;

  Clock clock_;
  mutable std::mutex mutex_;
  State state_ = State::NoMedia;
  std::string uri_;
  std::string metadata_;
  long long durationMillis_ = 0;
  long long uriSetAt_ = 0;
  // While playing, the position is positionMillis_ plus the time since
  // playingSince_.
  long long positionMillis_ = 0;
  long long playingSince_ = 0;
};

// "H:MM:SS" (hours at least two digits) for a position in milliseconds.
std::string formatClockTime(long long millis);
// "H+:MM:SS" with an optional ".F+" or ".F0/F1" fraction; -1 when the text
// is no such time. Minutes and seconds below 60, hours below 10000.
long long parseClockTime(const std::string& text);
// The duration attribute of the first <res> of a DIDL-Lite document, in
// milliseconds; 0 when it has none or is no document.
long long didlDurationMillis(const std::string& didl);

}  // namespace tavrin
