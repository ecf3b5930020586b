#pragma once
// The sniffing renderer: a virtual UPnP MediaRenderer with one AVTransport
// service. Phone apps cast to it; the URL of each SetAVTransportURI goes to
// the capture routine instead of being played, and the few status queries
// that apps send around a cast are answered so that they believe playback
// has started.
#include <functional>
#include <string>
#include <vector>

#include "httpserv/capture_queue.h"
#include "httpserv/cast_capture.h"
#include "httpserv/renderer_actions.h"
#include "http_server/embedded_http_server.h"
#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// Phones send a request and go, or poll every few seconds: a connection
// silent for longer is closed, so that idle ones cannot pile up.
constexpr unsigned kRendererIdleSeconds = 30;

// Sets the capture routine and the friendly name (GBK), and starts
// rendererServer on the first free port of the ten from 18889 with the
// renderer's routes (the complete renderer's when rendererComplete is set,
// with its event subscriptions, which start empty); once it runs, the
// renderer is announced on every network of the host. False when no port is
// free or the server does not start. The transport state and the last
// captured URI stay as they were. While the renderer runs, the routine gets
// each capture on a thread of the renderer's own, in the order the casts
// were answered (see CaptureQueue): it may block without holding up the
// renderer.
bool startRenderer(RendererState& state, const std::string& friendlyName, CaptureRoutine captureRoutine);

// Ends the announcements with a byebye, stops rendererServer, waits a short
// while for the capture routine to take the captures of casts already
// answered, and then stops the events (subscriptions are forgotten);
// nothing else changes.
void stopRenderer(RendererState& state);

// The routes startRenderer registers, and the handler it registers them
// with: the complete renderer's when rendererComplete is set.
std::vector<const char*> rendererRoutes(const RendererState& state);
PathHandler rendererRequestHandler(RendererState& state);
// What startRenderer registers beside that handler, to answer on the
// server's network thread: documents and actions, which wait for nothing
// (a cast's capture waits for the routine in the capture queue). Event
// subscriptions go on to a worker, and so does a cast while the queue is
// full: the worker waits for room.
InlineHandler rendererInlineHandler(RendererState& state);

// The path handler of every route of the renderer: the device description,
// the service description, AVTransport control, and an empty action
// response for everything else. Runs on the server's worker threads,
// several at once, and on its network threads for what
// rendererInlineHandler answers.
bool handleRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response);

// Captures a SetAVTransportURI (its body as ActionCall::body has it, in
// GBK): the capture routine gets what the cast carried (castCaptureOf;
// through the capture queue while the renderer runs, else at once),
// lastCapturedUri the CurrentURI as it stands in the body (GBK, still
// escaped), which is also returned.
std::string captureCast(RendererState& state, const ServedRequest& request, const std::string& gbkBody);

// The sniffing renderer's AVTransport actions.
const ActionTable& sniffingAvTransportActions();

}  // namespace tavrin
