#pragma once
// What the sniffing renderer works on: its server and SSDP presence, the
// capture routine, the name it gives, and what was cast to it. Fields that
// the server's workers share with the GUI thread are safe on their own
// (atomics, SharedText; the capture routine goes through a lock).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "httpserv/capture_queue.h"
#include "httpserv/cast_capture.h"
#include "httpserv/renderer_events.h"
#include "httpserv/renderer_transport.h"
#include "data/shared_text.h"
#include "ssdp/renderer_presence.h"

namespace tavrin {

// The complete renderer's RenderingControl values.
struct RenderingSettings {
  std::atomic<int> volume{30};
  std::atomic<bool> mute{false};
};

class EventNotifier;

struct RendererState : RendererPresence {
  CaptureRoutine captureCallback;
  // Takes each capture to captureCallback while the renderer runs (empty
  // before); read and replaced through std::atomic_load/atomic_store, since
  // handlers of an earlier run may still hold it.
  std::shared_ptr<CaptureQueue> captureQueue;
  SharedText rendererFriendlyName;
  std::atomic<bool> rendererPlaying{false};
  SharedText lastCapturedUri;
  RenderingSettings renderingSettings;
  // The complete renderer's transport; the sniffing renderer's answers
  // depend on rendererPlaying alone.
  RendererTransport rendererTransport;
  // Called after each change a cast makes to a service's evented variables;
  // set by the eventing before the renderer starts, empty without it.
  std::function<void(EventedService service)> rendererChanged;
  // The complete renderer's event subscriptions while it runs; read and
  // replaced through std::atomic_load/atomic_store (renderer_eventing.h).
  std::shared_ptr<EventNotifier> rendererEvents;
};

}  // namespace tavrin
