#pragma once
// The renderer the program runs on the sniff page: the sniffing renderer, or
// the complete one when rendererComplete is set. The one place that knows
// both: it starts and stops the chosen one and hands each request to it.
#include <string>
#include <vector>

#include "httpserv/capture_queue.h"
#include "http_server/embedded_http_server.h"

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
// with: the complete renderer's (its own paths and its events, the
// sniffing renderer's answers for every other request) when
// rendererComplete is set, else the sniffing renderer's.
std::vector<const char*> rendererRoutes(const RendererState& state);
PathHandler rendererRequestHandler(RendererState& state);
// What startRenderer registers beside that handler, to answer on the
// server's network thread: documents and actions, which wait for nothing
// (a cast's capture waits for the routine in the capture queue). Event
// subscriptions go on to a worker, and so does a cast while the queue is
// full: the worker waits for room.
InlineHandler rendererInlineHandler(RendererState& state);

}  // namespace tavrin
