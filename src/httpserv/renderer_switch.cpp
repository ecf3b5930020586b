#include "httpserv/renderer_switch.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "httpserv/cast_delivery.h"
#include "httpserv/complete_renderer.h"
#include "httpserv/event_sender.h"
#include "httpserv/renderer_eventing.h"
#include "httpserv/renderer_state.h"
#include "httpserv/sniffing_renderer.h"
#include "data/key_value_map.h"
#include "os/free_port.h"
#include "os/local_addresses.h"
#include "text/text_encoding.h"
#include "ssdp/renderer_announcer.h"

namespace tavrin {
namespace {

constexpr int kFirstRendererPort = 18889;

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

bool listed(const char* const* paths, const std::string& path) {
  for (; *paths; ++paths) {
    if (path == *paths) return true;
  }
  return false;
}

// Each path once: both renderers answer on some of the same.
void appendPaths(std::vector<const char*>& routes, const char* const* paths) {
  for (; *paths; ++paths) {
    const std::string path = *paths;
    if (std::find(routes.begin(), routes.end(), path) == routes.end()) routes.push_back(*paths);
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
      if (listed(completeRendererPaths(), request.path())) {
        return handleCompleteRendererRequest(state, request, response);
      }
      return handleRendererRequest(state, request, response);
    };
  }
  return [&state](const ServedRequest& request, HttpResponse& response) {
    return handleRendererRequest(state, request, response);
  };
}

}  // namespace

bool startRenderer(RendererState& state, const std::string& friendlyName, CaptureRoutine captureRoutine) {
  setCaptureCallback(state, captureRoutine);
  const int port = findFreePort(kFirstRendererPort);
  state.rendererFriendlyName.set(friendlyName);
  if (port == -1 || !state.rendererServer) return false;
  EmbeddedHttpServer& server = *state.rendererServer;
  state.rendererPort = port;
  openCaptureQueue(state, std::move(captureRoutine));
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
  std::vector<const char*> routes;
  appendPaths(routes, sniffingRendererPaths());
  if (state.rendererComplete) {
    appendPaths(routes, completeRendererPaths());
    appendPaths(routes, rendererEventPaths());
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

}  // namespace tavrin
