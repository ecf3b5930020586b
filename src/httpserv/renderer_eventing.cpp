/*
 * Answers SUBSCRIBE, renewal and UNSUBSCRIBE on the renderer's event URLs and runs the renderer's
 * notifier. The request reader refuses malformed requests; valid ones go to the notifier. A new
 * subscription's initial event waits for the answer to finish. The notifier sits in RendererState
 * behind atomic shared_ptr operations, so restarts and stops swap it while request and action
 * threads read it.
 */
#include "httpserv/renderer_eventing.h"

#include <chrono>
#include <utility>

#include "httpserv/renderer_state.h"
#include "httpserv/subscription_request.h"

namespace tavrin {
namespace {

const char kAvTransportEventPath[] = "/_urn:schemas-upnp-org:service:AVTransport_event";
const char kRenderingControlEventPath[] = "/_urn:schemas-upnp-org:service:RenderingControl_event";
const char kConnectionManagerEventPath[] = "/_urn:schemas-upnp-org:service:ConnectionManager_event";

// The trailing null lets callers walk the list without a count.
const char* const kEventPaths[] = {kAvTransportEventPath, kRenderingControlEventPath, kConnectionManagerEventPath,
                                   nullptr};

constexpr unsigned kMethodNotAllowed = 405;
// Deliveries in flight give up within about a second once told to.
constexpr std::chrono::milliseconds kStopGrace(2000);

const char kServerHeader[] = "Linux/5 UPnP/1.0 Tavrin/1";

}  // namespace

const char* const* rendererEventPaths() { return kEventPaths; }

// Exact comparison: any other text, a query string included, gives false.
bool eventedServiceOfPath(const std::string& path, EventedService& service) {
  if (path == kAvTransportEventPath) {
    service = EventedService::AvTransport;
  } else if (path == kRenderingControlEventPath) {
    service = EventedService::RenderingControl;
  } else if (path == kConnectionManagerEventPath) {
    service = EventedService::ConnectionManager;
  } else {
    return false;
  }
  return true;
}

bool handleEventRequest(const std::shared_ptr<EventNotifier>& notifier, EventedService service,
                        const ServedRequest& request, HttpResponse& response) {
  // Set first, so every answer below carries it.
  response.setHeader("Server", kServerHeader);
  const std::string& method = request.method();
  if (method != "SUBSCRIBE" && method != "UNSUBSCRIBE") {
    response.setStatus(kMethodNotAllowed);
    response.setHeader("Allow", "SUBSCRIBE, UNSUBSCRIBE");
    return true;
  }
  const SubscriptionReading reading = readSubscriptionRequest(method, request.headers(), request.peerAddress());
  if (reading.status != 0) {
    response.setStatus(reading.status);
    return true;
  }
  // With no notifier running, every SID is unknown.
  if (!notifier) {
    response.setStatus(412);
    return true;
  }
  const SubscriptionRequest& asked = reading.request;
  EventNotifier::Answer answer;
  switch (asked.kind) {
    case SubscriptionKind::subscribe:
      answer = notifier->subscribe(service, request.peerAddress(), asked.callback, asked.timeoutSeconds);
      break;
    case SubscriptionKind::renew:
      answer = notifier->renew(service, asked.sid, asked.timeoutSeconds);
      break;
    case SubscriptionKind::unsubscribe:
      answer.status = notifier->unsubscribe(service, asked.sid);
      break;
  }
  response.setStatus(answer.status);
  // A refusal or an UNSUBSCRIBE answers with its status and no SID or TIMEOUT.
  if (answer.status != 200 || asked.kind == SubscriptionKind::unsubscribe) return true;
  response.setHeader("SID", answer.sid);
  // Example: 1800 seconds granted gives "Second-1800".
  response.setHeader("TIMEOUT", "Second-" + std::to_string(answer.timeoutSeconds));
  if (asked.kind == SubscriptionKind::subscribe) {
    // The copied shared_ptr keeps the notifier alive until the answer has finished; whole reports
    // whether it fully went out.
    response.onFinished([notifier, sid = answer.sid](bool whole) { notifier->answerSent(sid, whole); });
  }
  return true;
}

std::shared_ptr<EventNotifier> rendererEvents(RendererState& state) {
  return std::atomic_load(&state.rendererEvents);
}

void startRendererEvents(RendererState& state, EventBodies bodies, EventSender sender) {
  // Any running notifier is stopped before the new one is stored.
  stopRendererEvents(state);
  std::atomic_store(&state.rendererEvents, std::make_shared<EventNotifier>(std::move(bodies), std::move(sender)));
  // Set once: actions of an earlier run may still call it; it always asks
  // for the notifier that runs now.
  if (!state.rendererChanged) {
    // state is captured by reference, so it must outlive every action that calls this.
    state.rendererChanged = [&state](EventedService service) {
      if (const auto notifier = rendererEvents(state)) notifier->changed(service);
    };
  }
}

void stopRendererEvents(RendererState& state) {
  // Cleared before stopping, so new requests and changes already see no notifier.
  const auto notifier = std::atomic_exchange(&state.rendererEvents, std::shared_ptr<EventNotifier>());
  if (notifier) notifier->stop(kStopGrace);
}

}  // namespace tavrin
