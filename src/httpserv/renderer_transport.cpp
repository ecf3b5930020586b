/*
 * Simulates the AVTransport state machine of a player that plays nothing, together with the
 * clock-time text helpers it needs. setUri, play, pause, stop, seek and reset change the state
 * under one mutex, and snapshot reads it under the same mutex. No thread ticks the transport:
 * while it is playing, each read computes the position as positionMillis_ plus the clock time
 * elapsed since playingSince_. TRANSITIONING is stored, but stateAt reports it as STOPPED once
 * kTransitionMillis have passed. The track duration is parsed from the DIDL-Lite metadata given to
 * setUri, and it caps the computed position.
 */
#include "httpserv/renderer_transport.h"

#include <cstdio>
#include <utility>

#include "data/xml_document.h"

namespace tavrin {
namespace {

std::chrono::milliseconds steadyNow() {
  // Milliseconds since the steady clock's epoch. Only differences of these values are used, so the
  // epoch itself never matters.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Reads up to maxDigits decimal digits at `at`; -1 when there are none.
long long readNumber(const std::string& text, size_t& at, size_t maxDigits) {
  const size_t start = at;
  long long value = 0;
  // maxDigits bounds the value: nine digits stay below 10^9, so the hour, minute and fraction
  // arithmetic below stays far inside long long.
  while (at < text.size() && at - start < maxDigits && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
  }
  return at == start ? -1 : value;
}

}  // namespace

std::string formatClockTime(long long millis) {
  // Negative positions print as 00:00:00. For example, 3723500 ms is 3723 s and prints 01:02:03,
  // while 360000000 ms widens the hours to 100:00:00.
  if (millis < 0) millis = 0;
  const long long seconds = millis / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

long long parseClockTime(const std::string& text) {
  size_t at = 0;
  const long long hours = readNumber(text, at, 4);
  if (hours < 0 || at >= text.size() || text[at++] != ':') return -1;
  const size_t minutesAt = at;
  const long long minutes = readNumber(text, at, 2);
  // Minutes and seconds must each be exactly two digits. "1:5:00" fails because readNumber stops
  // after one digit, leaving at - minutesAt at 1.
  if (minutes < 0 || minutes >= 60 || at - minutesAt != 2 || at >= text.size() || text[at++] != ':') return -1;
  const size_t secondsAt = at;
  const long long seconds = readNumber(text, at, 2);
  if (seconds < 0 || seconds >= 60 || at - secondsAt != 2) return -1;
  long long millis = ((hours * 60 + minutes) * 60 + seconds) * 1000;
  if (at == text.size()) return millis;
  if (text[at++] != '.') return -1;
  // A fraction: decimal digits, or F0/F1 (a fraction of F1).
  const size_t fractionAt = at;
  const long long first = readNumber(text, at, 9);
  if (first < 0) return -1;
  // For "0:00:01.1/4", first is 1 and divisor is 4, giving 1000 + 1*1000/4 = 1250 ms. The fraction
  // must be below one, so "3/2" is refused.
  if (at < text.size() && text[at] == '/') {
    ++at;
    const long long divisor = readNumber(text, at, 9);
    if (divisor <= 0 || first >= divisor || at != text.size()) return -1;
    return millis + first * 1000 / divisor;
  }
  if (at != text.size()) return -1;
  long long scale = 1;
  // Decimal fractions are brought to milliseconds: ".5" scales 5 by 100 to 500 ms, and ".123456"
  // drops its last three digits to give 123 ms.
  for (size_t digits = at - fractionAt; digits < 3; ++digits) scale *= 10;
  long long fraction = first * scale;
  for (size_t digits = at - fractionAt; digits > 3; --digits) fraction /= 10;
  return millis + fraction;
}

long long didlDurationMillis(const std::string& didl) {
  XmlDocument document;
  // Unreadable metadata yields 0, which positionAt treats as an unknown duration that never caps
  // the position.
  if (!document.loadBytes(didl)) return 0;
  // DIDL-Lite / item / res, whatever prefixes a writer chose.
  const std::string res = document.pathOfFirstNamed("res", 3);
  if (res.empty()) return 0;
  const long long millis = parseClockTime(document.nodeAttribute(res, "duration"));
  return millis < 0 ? 0 : millis;
}

RendererTransport::RendererTransport(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyNow)) {}

long long RendererTransport::now() const { return clock_().count(); }

RendererTransport::State RendererTransport::stateAt(long long now) const {
  // The transition ends lazily with no timer. state_ stays Transitioning until the next write, and
  // each read compares the time since uriSetAt_ with kTransitionMillis.
  if (state_ == State::Transitioning && now - uriSetAt_ >= kTransitionMillis) return State::Stopped;
  return state_;
}

long long RendererTransport::positionAt(long long now) const {
  long long position = positionMillis_;
  // Paused at 5000 ms and then playing since clock 20000, a read at 23000 gives 8000 ms.
  if (state_ == State::Playing) position += now - playingSince_;
  // A player stops moving at the end of what it plays.
  if (durationMillis_ > 0 && position > durationMillis_) position = durationMillis_;
  return position;
}

void RendererTransport::setUri(const std::string& uri, const std::string& metadata) {
  // Parsed before the lock: other workers' actions need not wait for it.
  const bool keep = metadata.size() <= kMaxMetadataBytes;
  const long long duration = keep ? didlDurationMillis(metadata) : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  uri_ = uri;
  metadata_ = keep ? metadata : std::string();
  durationMillis_ = duration;
  positionMillis_ = 0;
  uriSetAt_ = now();
  state_ = State::Transitioning;
}

bool RendererTransport::play() {
  std::lock_guard<std::mutex> lock(mutex_);
  const long long at = now();
  const State state = stateAt(at);
  if (state == State::NoMedia) return false;
  // Play while already playing leaves positionMillis_ and playingSince_ untouched, so the position
  // keeps running instead of jumping back.
  if (state != State::Playing) {
    // The current position is folded in before playingSince_ moves, so resuming after a pause or a
    // transition continues from where it stood.
    positionMillis_ = positionAt(at);
    playingSince_ = at;
    state_ = State::Playing;
  }
  return true;
}

bool RendererTransport::pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  const long long at = now();
  const State state = stateAt(at);
  if (state == State::NoMedia) return false;
  // Pause freezes the current position. Pausing twice changes nothing, because positionAt adds no
  // elapsed time outside Playing.
  positionMillis_ = positionAt(at);
  state_ = State::Paused;
  return true;
}

void RendererTransport::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stop checks the stored state, not stateAt. A stopped transport keeps its URI, metadata and
  // duration; only the position returns to 0.
  if (state_ == State::NoMedia) return;
  positionMillis_ = 0;
  state_ = State::Stopped;
}

bool RendererTransport::seek(const std::string& unit, const std::string& target) {
  if (unit != "REL_TIME" && unit != "ABS_TIME") return false;
  const long long millis = parseClockTime(target);
  if (millis < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const long long at = now();
  if (stateAt(at) == State::NoMedia) return false;
  // A target past a known duration is refused, but with an unknown duration of 0 any target is
  // accepted. Resetting playingSince_ makes a playing transport run on from the target, while a
  // paused or stopped one simply holds it.
  if (durationMillis_ > 0 && millis > durationMillis_) return false;
  positionMillis_ = millis;
  playingSince_ = at;
  return true;
}

void RendererTransport::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // uriSetAt_ and playingSince_ are left as they are: they are read only in states that a later
  // setUri or play rewrites first.
  state_ = State::NoMedia;
  uri_.clear();
  metadata_.clear();
  durationMillis_ = 0;
  positionMillis_ = 0;
}

TransportSnapshot RendererTransport::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const long long at = now();
  TransportSnapshot snapshot;
  // State and position are both taken at the same instant at, so a transition that has just ended
  // reports STOPPED with its matching actions.
  switch (stateAt(at)) {
    case State::NoMedia:
      snapshot.state = "NO_MEDIA_PRESENT";
      break;
    case State::Transitioning:
      snapshot.state = "TRANSITIONING";
      snapshot.actions = "Play,Stop";
      break;
    case State::Stopped:
      snapshot.state = "STOPPED";
      snapshot.actions = "Play,Seek";
      break;
    case State::Playing:
      snapshot.state = "PLAYING";
      snapshot.actions = "Pause,Stop,Seek";
      break;
    case State::Paused:
      snapshot.state = "PAUSED_PLAYBACK";
      snapshot.actions = "Play,Stop,Seek";
      break;
  }
  snapshot.uri = uri_;
  snapshot.metadata = metadata_;
  snapshot.trackDuration = formatClockTime(durationMillis_);
  snapshot.relTime = formatClockTime(positionAt(at));
  return snapshot;
}

}  // namespace tavrin
