#include "control/push_ladder.h"

#include "control/av_transport.h"
#include "control/media_type.h"
#include "control/push_history.h"
#include "control/soap_action.h"
#include "httpclient/url_parts.h"
#include "data/key_value_map.h"

namespace tavrin {
namespace {

constexpr char kSetUri[] = "SetAVTransportURI";
constexpr char kPlay[] = "Play";

bool faultWithCode(const ActionOutcome& outcome, const char* code) {
  return outcome.fault && outcome.faultCode == code;
}

// SetAVTransportURI refused because the transport is busy: locked by
// another control point or playing, or in no state to take a new URI.
bool refusedAsBusy(const ActionOutcome& outcome) {
  return outcome.action == kSetUri && (faultWithCode(outcome, "705") || faultWithCode(outcome, "701"));
}

// SetAVTransportURI refused for what it said: metadata may mend that.
bool refusedAsSent(const ActionOutcome& outcome) {
  return outcome.action == kSetUri && !refusedAsBusy(outcome) && (outcome.fault || outcome.httpStatus == 500);
}

class Ladder {
 public:
  Ladder(const KeyValueMap& device, PushHistory& history, MediaItem item, const PushStepObserver& observer)
      : device_(device), history_(history), item_(std::move(item)), observer_(observer) {}

  ActionOutcome climb() {
    ActionOutcome outcome = push();
    bool stopped = false;
    // Each rung is taken once at most, in whichever order the refusals come.
    for (;;) {
      if (!stopped && refusedAsBusy(outcome)) {
        stopped = true;
        stop();
        outcome = push();
      } else if (metadata_.empty() && refusedAsSent(outcome)) {
        metadata_ = buildDidlMetadata(completeItem());
        outcome = push();
      } else {
        break;
      }
    }
    if (outcome.action == kPlay && faultWithCode(outcome, "701")) {
      // Told so, the renderer plays the new URI, or the push failed.
      outcome = playingAlready(outcome);
      if (outcome.succeeded()) remember();
      return outcome;
    }
    if (!outcome.succeeded()) return outcome;
    // Only a renderer that played something of the program's before can
    // have ignored the new URI for it; any other push is its two requests.
    const std::string previous = remember();
    if (previous.empty() || namesSameUri(previous, item_.url)) return outcome;
    std::string answer;
    const ActionOutcome media = transportAction("GetMediaInfo", &answer);
    if (!media.succeeded() || !namesSameUri(answerValue(answer, "CurrentURI"), previous)) return outcome;
    stop();
    return push();
  }

 private:
  ActionOutcome told(const std::string& step, ActionOutcome outcome) const {
    if (observer_) observer_(step, outcome);
    return outcome;
  }

  // Notes the URL as the device's latest; the one it had before.
  std::string remember() {
    return history_.replace(device_.getText("uuid"), device_.getText("name"), item_.url);
  }

  ActionOutcome push() {
    return told(metadata_.empty() ? "push without metadata" : "push with metadata",
                pushUrl(device_, item_.url, metadata_));
  }

  ActionOutcome transportAction(const char* action, std::string* answer = nullptr) {
    return told(action, actOnService(device_, kAvTransportType, action, {{"InstanceID", "0"}}, answer));
  }

  void stop() { transportAction("Stop"); }

  // Play refused as not possible now: a renderer that already plays the
  // new URI (it switched on SetAVTransportURI) says so.
  ActionOutcome playingAlready(const ActionOutcome& refused) {
    std::string answer;
    if (!transportAction("GetTransportInfo", &answer).succeeded() ||
        answerValue(answer, "CurrentTransportState") != "PLAYING") {
      return refused;
    }
    const ActionOutcome media = transportAction("GetMediaInfo", &answer);
    return media.succeeded() && namesSameUri(answerValue(answer, "CurrentURI"), item_.url) ? media : refused;
  }

  // Title and type from the URL where the caller knew none; the type may
  // take a HEAD, so it is looked for only now.
  const MediaItem& completeItem() {
    if (item_.title.empty()) item_.title = titleOfUrl(item_.url);
    if (item_.mimeType.empty()) item_.mimeType = mediaTypeOfUrl(item_.url);
    return item_;
  }

  const KeyValueMap& device_;
  PushHistory& history_;
  MediaItem item_;
  const PushStepObserver& observer_;
  std::string metadata_;  // empty: the push without metadata
};

}  // namespace

ActionOutcome pushWithLadder(const KeyValueMap& device, PushHistory& history, const MediaItem& item,
                             const PushStepObserver& observer) {
  return Ladder(device, history, item, observer).climb();
}

ActionOutcome pushTypedUrl(const KeyValueMap& device, PushHistory& history, const std::string& url,
                           const PushStepObserver& observer) {
  MediaItem item;
  item.url = url;
  return pushWithLadder(device, history, item, observer);
}

bool namesSameUri(const std::string& reported, const std::string& pushed) {
  return reported == pushed || percentDecoded(reported) == percentDecoded(pushed);
}

}  // namespace tavrin
