#pragma once
// The sniffing renderer: a virtual UPnP MediaRenderer with one AVTransport
// service. Phone apps cast to it; the URL of each SetAVTransportURI goes to
// the capture routine instead of being played, and the few status queries
// that apps send around a cast are answered so that they believe playback
// has started.
#include "httpserv/renderer_actions.h"
#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// The paths it answers on (null-terminated): the documents, the three
// control URLs and the server's route for every other path.
const char* const* sniffingRendererPaths();

// The path handler of every route of the renderer: the device description,
// the service description, AVTransport control, and an empty action
// response for everything else. Runs on the server's worker threads,
// several at once, and on its network threads for what the inline handler
// answers.
bool handleRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response);

// The sniffing renderer's AVTransport actions.
const ActionTable& sniffingAvTransportActions();

}  // namespace tavrin
