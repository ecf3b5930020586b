#pragma once
// The complete renderer's event URLs: SUBSCRIBE, renewal and UNSUBSCRIBE
// for AVTransport, RenderingControl and ConnectionManager, answered from
// the renderer's event notifier.
#include <memory>
#include <string>

#include "httpserv/event_notifier.h"
#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// The event URLs the complete renderer's description names, null-ended.
const char* const* rendererEventPaths();

// The service whose event URL the path (query string included) is; false
// for any other path.
bool eventedServiceOfPath(const std::string& path, EventedService& service);

// Answers a request on a service's event URL: 200 with SID and TIMEOUT, 400
// or 412 for what the request reader refuses or an unknown SID, 503 over a
// cap, 405 for other methods. The initial event of a new subscription goes
// out once this answer has.
bool handleEventRequest(const std::shared_ptr<EventNotifier>& notifier, EventedService service,
                        const ServedRequest& request, HttpResponse& response);

// Gives the renderer a new notifier whose events carry the state's evented
// variables, and points rendererChanged at it; the old one is stopped.
void startRendererEvents(RendererState& state, EventBodies bodies, EventSender sender);
// Stops the notifier: no event is sent after, subscriptions are forgotten.
void stopRendererEvents(RendererState& state);
// The renderer's notifier; null when none runs.
std::shared_ptr<EventNotifier> rendererEvents(RendererState& state);

}  // namespace tavrin
