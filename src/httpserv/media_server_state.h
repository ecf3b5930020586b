#pragma once
// What the media server works on: its server, the port it listens on (0
// until it does), and the file of the latest local-file push, which its
// workers read while the GUI thread sets it.
#include <atomic>
#include <memory>

#include "http_server/embedded_http_server.h"
#include "data/shared_text.h"

namespace tavrin {

struct MediaServerState {
  SharedText selectedMediaPath;
  std::atomic<int> mediaServerPort{0};
  std::unique_ptr<EmbeddedHttpServer> mediaServer;
};

}  // namespace tavrin
