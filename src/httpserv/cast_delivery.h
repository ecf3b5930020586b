#pragma once
// How the captures of casts reach the capture routine, whichever renderer
// answers them: through the capture queue while a renderer runs, else at
// once.
#include <memory>

#include "httpserv/capture_queue.h"
#include "httpserv/cast_capture.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// Sets the routine that gets captures while no queue takes them.
void setCaptureCallback(RendererState& state, CaptureRoutine routine);

// The queue of the running renderer; none before it starts and after it
// stops.
std::shared_ptr<CaptureQueue> captureQueueOf(RendererState& state);

// A new queue to the routine for a renderer that starts; the captures of
// an earlier one still go to the earlier routine, unless it blocks for
// longer than the grace of closeCaptureQueue.
void openCaptureQueue(RendererState& state, CaptureRoutine routine);

// Ends the queue: captures it holds reach the routine unless it blocks for
// longer than a short grace.
void closeCaptureQueue(RendererState& state);

// Captures a SetAVTransportURI with those arguments: the capture routine
// gets what the cast carried (castCaptureOf), lastCapturedUri the
// CurrentURI as it stands in the body (GBK, still escaped).
void captureCast(RendererState& state, const ServedRequest& request, const CastArguments& cast);

}  // namespace tavrin
