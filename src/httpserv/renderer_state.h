#pragma once
// What the sniffing renderer works on: its server and SSDP presence, the
// capture routine, the name it gives, and what was cast to it. Fields that
// the server's workers share with the GUI thread are safe on their own
// (atomics, SharedText; the capture routine goes through a lock).
#include <atomic>
#include <functional>
#include <string>

#include "platform/shared_text.h"
#include "ssdp/renderer_presence.h"

namespace tavrin {

struct RendererState : RendererPresence {
  std::function<void(const std::string& uri)> captureCallback;
  SharedText rendererFriendlyName;
  std::atomic<bool> rendererPlaying{false};
  SharedText lastCapturedUri;
};

}  // namespace tavrin
