#pragma once
// The one record of program-wide state: the records of discovery, the
// sniffing renderer and the media server, and what the program keeps beside
// them. Objects live from initAppState to shutdownAppState; fields that
// worker threads share with the GUI thread are safe on their own (atomics,
// SharedText, the list's internal locking).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/file_drop_target.h"
#include "control/push_history.h"
#include "httpserv/media_server_state.h"
#include "httpserv/renderer_state.h"
#include "ssdp/discovery_state.h"

namespace tavrin {

// Each layer's record is a base, so that its fields are the program's own
// (state.deviceList) and each layer's routines take just their record.
struct AppState : DiscoveryState, RendererState, MediaServerState {
  std::atomic<int> capturedRowCount{0};
  std::unique_ptr<FileDropTarget> dropTarget;
  std::function<void(const std::string& text)> messageCallback;
  // What each device was last told to play.
  PushHistory pushHistory;
};

// Creates the long-lived objects in the program's order. The drop target is
// the window program's; a program without a window passes none.
void initAppState(AppState& state, std::unique_ptr<FileDropTarget> dropTarget = nullptr);

// Frees the state in the program's exit order.
void shutdownAppState(AppState& state);

}  // namespace tavrin
