#pragma once
// The push page, "DLNA推送", whatever window shows it: the discovered
// renderers by name in the device box, a typed URL or a local file (picked
// or dropped) pushed to the chosen one, and a new search with "N". The
// window builds its controls and routes their events here.
#include <functional>
#include <string>
#include <vector>

#include "app/push_page_view.h"
#include "control/action_outcome.h"

namespace tavrin {

struct AppState;

// What the page asks of the layers below, so that tests can play each.
// device is the device the selected row names (its 1-based index in the
// device list; -1: none).
struct PushPageSteps {
  std::function<void()> repeatSearch;
  std::function<ActionOutcome(const std::string& gbkUrl, int device)> pushTypedUrl;
  // Tells the user the outcome itself, and pushes nothing without a device.
  std::function<void(const std::string& path, int device)> pushLocalFile;
};

// The steps as the program runs them, on the state's device list.
PushPageSteps realPushPageSteps(AppState& state);

class PushPageModel {
 public:
  PushPageModel(AppState& state, PushPageView& view, PushPageSteps steps);
  PushPageModel(const PushPageModel&) = delete;
  PushPageModel& operator=(const PushPageModel&) = delete;

  // Empties the device box (the start-up sequence does, and "N").
  void clearDevices();
  // A device was added to the device list at the 1-based index: its name is
  // appended as a row, the first one selected. Runs on the SSDP receive
  // thread and waits while the GUI thread adds the row.
  void onDeviceFound(int index);
  // The drop target's callback: one path is pushed; several (joined by CR
  // LF) are refused with a message.
  void onFileDropped(const std::string& paths);

  void searchClicked();
  void pushClicked();
  void openFileClicked();

  // The device box's selected row, -1 when none.
  int selectedRow() const;

 private:
  // The device the selected row names, -1 when none.
  int selectedDevice() const;
  void pushFile(const std::string& path);
  void appendDevice(int index, const std::string& uuid, const std::string& gbkName);

  AppState& state_;
  PushPageView& view_;
  PushPageSteps steps_;
  // The device each row of the box names, in the rows' order (GUI thread).
  std::vector<int> rowDevices_;
};

}  // namespace tavrin
