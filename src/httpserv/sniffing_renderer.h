#pragma once
// The sniffing renderer: a virtual UPnP MediaRenderer with one AVTransport
// service. Phone apps cast to it; the URL of each SetAVTransportURI goes to
// the capture routine instead of being played, and the few status queries
// that apps send around a cast are answered so that they believe playback
// has started.
#include <functional>
#include <string>
#include <vector>

#include "httpserv/cast_capture.h"
#include "httpserv/renderer_actions.h"
#include "platform/embedded_http_server.h"
#include "platform/http_response.h"
#include "platform/served_request.h"

namespace tavrin {

struct RendererState;

// Receives what each cast carried (its URI a GBK text, XML entities
// resolved). Runs on a worker thread of the renderer's server, which waits
// for it to return before it answers.
using CaptureRoutine = std::function<void(const CastCapture& capture)>;

// Phones send a request and go, or poll every few seconds: a connection
// silent for longer is closed, so that idle ones cannot pile up.
constexpr unsigned kRendererIdleSeconds = 30;

// Sets the capture routine and the friendly name (GBK), and starts
// rendererServer on the first free port of the ten from 18889 with the
// renderer's routes (the complete renderer's when rendererComplete is set,
// with its event subscriptions, which start empty); once it runs, the
// renderer is announced on every network of the host. False when no port is
// free or the server does not start. The transport state and the last
// captured URI stay as they were.
bool startRenderer(RendererState& state, const std::string& friendlyName, CaptureRoutine captureRoutine);

// Ends the announcements with a byebye, stops rendererServer and then the
// events (subscriptions are forgotten); nothing else changes.
void stopRenderer(RendererState& state);

// The routes startRenderer registers, and the handler it registers them
// with: the complete renderer's when rendererComplete is set.
std::vector<const char*> rendererRoutes(const RendererState& state);
PathHandler rendererRequestHandler(RendererState& state);
// What startRenderer registers beside that handler, to answer on the
// server's network thread: the documents and the queries (actions whose
// name begins with "Get"), which read the state and wait for nothing.
// Everything else goes on to a worker: a cast runs the capture routine,
// which may block.
InlineHandler rendererInlineHandler(RendererState& state);

// The path handler of every route of the renderer: the device description,
// the service description, AVTransport control, and an empty action
// response for everything else. Runs on the server's worker threads,
// several at once, and on its network threads for what
// rendererInlineHandler answers.
bool handleRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response);

// Captures a SetAVTransportURI (its body as ActionCall::body has it): the
// capture routine gets what the cast carried (castCaptureOf), lastCapturedUri
// the CurrentURI as it stands in the body (GBK, still escaped), which is
// also returned.
std::string captureCast(RendererState& state, const ServedRequest& request, const std::string& body);

// The sniffing renderer's AVTransport actions.
const ActionTable& sniffingAvTransportActions();

}  // namespace tavrin
