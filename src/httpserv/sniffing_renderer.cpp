#include "httpserv/sniffing_renderer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "control/av_transport.h"
#include "httpserv/complete_renderer.h"
#include "httpserv/event_sender.h"
#include "httpserv/renderer_eventing.h"
#include "httpserv/renderer_documents.h"
#include "httpserv/renderer_state.h"
#include "http_server/embedded_http_server.h"
#include "os/free_port.h"
#include "data/key_value_map.h"
#include "os/local_addresses.h"
#include "text/placeholders.h"
#include "text/text_between.h"
#include "text/text_encoding.h"
#include "ssdp/renderer_announcer.h"

namespace tavrin {
namespace {

constexpr int kFirstRendererPort = 18889;

const char kServiceDescriptionPath[] = "/AVTransport.scpd.xml";


// captureCallback is replaced by startRenderer on the GUI thread while a
// handler of an earlier run may still be reading it (stop waits only a short
// while for a handler that blocks in the capture routine): both go through
// this lock, and the handler calls a copy of its own.
std::mutex& captureCallbackMutex() {
  static std::mutex mutex;
  return mutex;
}

void setCaptureCallback(RendererState& state, CaptureRoutine routine) {
  std::lock_guard<std::mutex> lock(captureCallbackMutex());
  state.captureCallback = std::move(routine);
}

CaptureRoutine captureCallbackOf(const RendererState& state) {
  std::lock_guard<std::mutex> lock(captureCallbackMutex());
  return state.captureCallback;
}

void setMediaInfo(const RendererState& state, KeyValueMap& arguments) {
  arguments.setText("NrTracks", "0");
  arguments.setText("MediaDuration", "00:00:00");
  arguments.setText("CurrentURI", state.lastCapturedUri.get());
  arguments.setText("CurrentURIMetaData", "");
  arguments.setText("NextURI", "NOT_IMPLEMENTED");
  arguments.setText("NextURIMetaData", "NOT_IMPLEMENTED");
  arguments.setText("PlayMedium", "NONE");
  arguments.setText("RecordMedium", "NOT_IMPLEMENTED");
  arguments.setText("WriteStatus", "NOT_IMPLEMENTED");
}

// Every cast "plays" at once and nothing else changes: the few answers
// apps wait for around a cast.
ActionResult setUri(const ActionCall& call) {
  call.state.rendererPlaying = true;
  captureCast(call.state, call.request, utf8ToGbk(call.body));
  return {};
}

ActionResult play(const ActionCall& call) {
  call.state.rendererPlaying = true;
  return {};
}

ActionResult stop(const ActionCall& call) {
  call.state.rendererPlaying = false;
  return {};
}

ActionResult mediaInfo(const ActionCall& call) {
  setMediaInfo(call.state, call.arguments);
  return {};
}

ActionResult transportInfo(const ActionCall& call) {
  call.arguments.setText("CurrentTransportState", call.state.rendererPlaying ? "PLAYING" : "NO_MEDIA_PRESENT");
  call.arguments.setText("CurrentTransportStatus", "OK");
  call.arguments.setText("CurrentSpeed", "1");
  return {};
}

// The other services' routes answer every action with AVTransport's type
// (every answer names it) and no arguments.
const ActionTable& noActions() {
  static const ActionTable table{kAvTransportType, std::nullopt, {}};
  return table;
}

// An app that found the renderer by its announcement reads the description
// before any search has named the host's address: it gets the first one,
// until a search names the address in the searcher's network.
void announce(RendererState& state, int port) {
  const std::vector<std::string> addresses = getLocalIpv4Addresses();
  if (!addresses.empty()) state.rendererAddress.set(addresses.front() + ":" + std::to_string(port));
  state.rendererAnnouncer->start(port);
}

// Any request whose body names the action may be a cast (whatever its
// method or path): it must find room for its capture before it is answered.
bool mayCast(const ServedRequest& request) {
  return request.postData().find("SetAVTransportURI") != std::string::npos;
}

std::shared_ptr<CaptureQueue> captureQueueOf(RendererState& state) { return std::atomic_load(&state.captureQueue); }

// Casts answered before the renderer stopped still reach the routine, unless
// it blocks for longer than this.
constexpr std::chrono::milliseconds kCaptureDeliveryGrace(2000);

void closeCaptureQueue(RendererState& state) {
  if (const auto queue = std::atomic_exchange(&state.captureQueue, std::shared_ptr<CaptureQueue>())) {
    queue->close(kCaptureDeliveryGrace);
  }
}

// The complete renderer's answers, or the sniffing renderer's.
PathHandler rendererAnswers(RendererState& state) {
  if (state.rendererComplete) {
    return [&state](const ServedRequest& request, HttpResponse& response) {
      EventedService service;
      if (eventedServiceOfPath(request.path(), service)) {
        return handleEventRequest(rendererEvents(state), service, request, response);
      }
      return handleCompleteRendererRequest(state, request, response);
    };
  }
  return [&state](const ServedRequest& request, HttpResponse& response) {
    return handleRendererRequest(state, request, response);
  };
}

}  // namespace

std::string captureCast(RendererState& state, const ServedRequest& request, const std::string& gbkBody) {
  CastCapture capture = castCaptureOf(gbkBody, request, std::chrono::system_clock::now());
  if (const auto queue = captureQueueOf(state)) {
    queue->add(std::move(capture));
  } else if (const CaptureRoutine routine = captureCallbackOf(state)) {
    routine(capture);
  }
  const std::string raw = textBetween(gbkBody, "<CurrentURI>", "</CurrentURI>");
  state.lastCapturedUri.set(raw);
  return raw;
}

const ActionTable& sniffingAvTransportActions() {
  // Names are compared exactly.
  static const ActionTable table{kAvTransportType,
                                 std::nullopt,
                                 {{"SetAVTransportURI", setUri},
                                  {"Play", play},
                                  {"GetMediaInfo", mediaInfo},
                                  {"GetPositionInfo", mediaInfo},
                                  {"Stop", stop},
                                  {"GetTransportInfo", transportInfo}}};
  return table;
}

bool startRenderer(RendererState& state, const std::string& friendlyName, CaptureRoutine captureRoutine) {
  setCaptureCallback(state, captureRoutine);
  const int port = findFreePort(kFirstRendererPort);
  state.rendererFriendlyName.set(friendlyName);
  if (port == -1 || !state.rendererServer) return false;
  EmbeddedHttpServer& server = *state.rendererServer;
  state.rendererPort = port;
  // Started again while running, the captures of the earlier routine still
  // go to it.
  if (const auto earlier =
          std::atomic_exchange(&state.captureQueue, std::make_shared<CaptureQueue>(std::move(captureRoutine)))) {
    earlier->close(kCaptureDeliveryGrace);
  }
  if (state.rendererComplete) {
    startRendererEvents(
        state, [&state](EventedService service) { return eventPropertySet(state, service); }, sendEventNotify);
  }
  const PathHandler handler = rendererRequestHandler(state);
  const InlineHandler quick = rendererInlineHandler(state);
  for (const char* route : rendererRoutes(state)) server.registerPathHandler(handler, route, quick);
  KeyValueMap config;
  config.setInt(utf8ToGbk("端口"), port);
  server.setIdleTimeout(kRendererIdleSeconds);
  const bool started = server.start(config);
  // Started again while running, the server stays on its port (the probe
  // saw that one taken and offered the next): the responder must keep
  // announcing the port it really listens on.
  if (!started && server.isRunning()) state.rendererPort = server.port();
  if (!started && !server.isRunning()) {
    stopRendererEvents(state);
    closeCaptureQueue(state);
  }
  if (started && state.rendererAnnouncer) announce(state, port);
  return started;
}

void stopRenderer(RendererState& state) {
  // Byebye goes out while the renderer still answers.
  if (state.rendererAnnouncer) state.rendererAnnouncer->stop();
  if (state.rendererServer) state.rendererServer->stop();
  closeCaptureQueue(state);
  stopRendererEvents(state);
}

std::vector<const char*> rendererRoutes(const RendererState& state) {
  std::vector<const char*> routes = {kRendererDescriptionPath,      kServiceDescriptionPath, kAvTransportControlPath,
                                     kConnectionManagerControlPath, kRenderingControlPath, kNotFoundRoute};
  if (state.rendererComplete) {
    for (const char* const* path = completeRendererPaths(); *path; ++path) routes.push_back(*path);
    for (const char* const* path = rendererEventPaths(); *path; ++path) routes.push_back(*path);
  }
  return routes;
}

PathHandler rendererRequestHandler(RendererState& state) {
  return [&state, answers = rendererAnswers(state)](const ServedRequest& request, HttpResponse& response) {
    // A queue closed while the cast waited belongs to a stopped renderer,
    // which sends this cast no answer: its capture is dropped with it.
    if (mayCast(request)) {
      const auto queue = captureQueueOf(state);
      if (queue && !queue->waitForRoom()) return false;
    }
    return answers(request, response);
  };
}

InlineHandler rendererInlineHandler(RendererState& state) {
  return [&state, answers = rendererAnswers(state)](const ServedRequest& request, HttpResponse& response) {
    // Subscriptions are the eventing's to answer, whatever the method.
    EventedService service;
    if (eventedServiceOfPath(request.path(), service)) return false;
    if (mayCast(request)) {
      const auto queue = captureQueueOf(state);
      if (!queue || !queue->hasRoom()) return false;
    }
    return answers(request, response);
  };
}

bool handleRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response) {
  response.setHeader("Content-Type", "text/xml; charset=\"utf-8\"");
  response.setHeader("Server", "Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0 Microsoft-HTTPAPI/2.0");
  // Compared with its query string: a document asked for with one gets the
  // empty action response.
  const std::string& path = request.path();

  if (path == kRendererDescriptionPath) {
    return response.writeText(replacePlaceholders(
        kRendererDescriptionTemplate,
        {{"[ip]", state.rendererAddress.get()}, {"[NAME]", state.rendererFriendlyName.get()}}));
  }
  if (path == kServiceDescriptionPath) return response.writeData(rendererServiceDescription());
  return answerAction(path == kAvTransportControlPath ? sniffingAvTransportActions() : noActions(), state, request,
                      response);
}

}  // namespace tavrin
