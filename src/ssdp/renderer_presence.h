#pragma once
// The sniffing renderer as SSDP tells of it: searches are answered while
// its server runs, with its location (the host's address in the searcher's
// network and rendererPort) and its service types; the announcer says it is
// there and when it goes.
#include <atomic>
#include <memory>

#include "http_server/embedded_http_server.h"
#include "data/shared_text.h"
#include "ssdp/renderer_announcer.h"

namespace tavrin {

struct RendererPresence {
  std::atomic<int> rendererPort{0};
  std::unique_ptr<EmbeddedHttpServer> rendererServer;
  // Announces the renderer while rendererServer runs.
  std::unique_ptr<RendererAnnouncer> rendererAnnouncer;
  // The renderer also has ConnectionManager and RenderingControl, and
  // searches for their types are answered too.
  std::atomic<bool> rendererComplete{false};
  SharedText rendererAddress;
};

}  // namespace tavrin
