#include "httpserv/cast_delivery.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "httpserv/renderer_state.h"

namespace tavrin {
namespace {

// Casts answered before the renderer stopped still reach the routine, unless
// it blocks for longer than this.
constexpr std::chrono::milliseconds kCaptureDeliveryGrace(2000);

// captureCallback is replaced by startRenderer on the GUI thread while a
// handler of an earlier run may still be reading it (stop waits only a short
// while for a handler that blocks in the capture routine): both go through
// this lock, and the handler calls a copy of its own.
std::mutex& captureCallbackMutex() {
  static std::mutex mutex;
  return mutex;
}

CaptureRoutine captureCallbackOf(const RendererState& state) {
  std::lock_guard<std::mutex> lock(captureCallbackMutex());
  return state.captureCallback;
}

}  // namespace

void setCaptureCallback(RendererState& state, CaptureRoutine routine) {
  std::lock_guard<std::mutex> lock(captureCallbackMutex());
  state.captureCallback = std::move(routine);
}

std::shared_ptr<CaptureQueue> captureQueueOf(RendererState& state) { return std::atomic_load(&state.captureQueue); }

void openCaptureQueue(RendererState& state, CaptureRoutine routine) {
  if (const auto earlier =
          std::atomic_exchange(&state.captureQueue, std::make_shared<CaptureQueue>(std::move(routine)))) {
    earlier->close(kCaptureDeliveryGrace);
  }
}

void closeCaptureQueue(RendererState& state) {
  if (const auto queue = std::atomic_exchange(&state.captureQueue, std::shared_ptr<CaptureQueue>())) {
    queue->close(kCaptureDeliveryGrace);
  }
}

void captureCast(RendererState& state, const ServedRequest& request, const CastArguments& cast) {
  CastCapture capture = castCaptureOf(cast, request, std::chrono::system_clock::now());
  if (const auto queue = captureQueueOf(state)) {
    queue->add(std::move(capture));
  } else if (const CaptureRoutine routine = captureCallbackOf(state)) {
    routine(capture);
  }
  state.lastCapturedUri.set(cast.currentUri);
}

}  // namespace tavrin
