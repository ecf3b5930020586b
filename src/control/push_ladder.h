#pragma once
// A push that plays on fussy renderers. It begins with the plain push
// (SetAVTransportURI without metadata, then Play) and climbs further only
// where that fails in a way another form can mend, stopping at the first
// success:
//   - SetAVTransportURI refused with a SOAP fault (or a bare 500): the push
//     again with DIDL-Lite metadata;
//   - SetAVTransportURI refused as busy (705 transport locked, or 701):
//     Stop, then the push again;
//   - Play refused with 701 while the renderer says PLAYING and names the
//     new URI: it plays it, and that is success;
//   - an accepted push after which the renderer names another URI (it
//     ignored the new one while it played): Stop, and the push once more.
#include <functional>
#include <string>

#include "control/action_outcome.h"
#include "control/didl_metadata.h"

namespace tavrin {

class KeyValueMap;
class PushHistory;

// Told each step as it ends: what it was (ASCII words) and what the device
// said.
using PushStepObserver = std::function<void(const std::string& step, const ActionOutcome& outcome)>;

// Has the device play the item's URL and returns the outcome of the whole
// ladder: a success, or the failure of its last step. An item without a
// title or MIME type gets them from its URL (titleOfUrl, mediaTypeOfUrl),
// and only when the metadata is needed. What the device is told to play is
// noted in the history under the device's uuid.
ActionOutcome pushWithLadder(const KeyValueMap& device, PushHistory& history, const MediaItem& item,
                             const PushStepObserver& observer = {});

// The same for a URL the user typed: nothing claimed of it but its type.
ActionOutcome pushTypedUrl(const KeyValueMap& device, PushHistory& history, const std::string& url,
                           const PushStepObserver& observer = {});

// Whether the URI a renderer reports names the URL pushed: the same text,
// or the same once "%XX" escapes are decoded on both sides (renderers
// rewrite URLs so).
bool namesSameUri(const std::string& reported, const std::string& pushed);

}  // namespace tavrin
