/*
 * Runs the push page. Buttons, drops and SSDP announcements come in, and work goes out to the
 * PushPageSteps given at construction. rowDevices_ maps each device-box row to its 1-based
 * device-list index and is changed only on the GUI thread. Device announcements arrive on the
 * receive thread and cross over through the view's gate before a row is added. Pushes are done
 * under a BusyScope, and text is turned from UTF-8 to GBK at this boundary.
 */
#include "app/push_page_model.h"

#include "app/app_state.h"
#include "control/av_transport.h"
#include "control/push_ladder.h"
#include "httpserv/media_server.h"
#include "json/json_object.h"
#include "ssdp/ssdp_discovery.h"
#include "text/message.h"
#include "text/text_encoding.h"

namespace tavrin {

PushPageSteps realPushPageSteps(AppState& state) {
  PushPageSteps steps;
  // The lambdas capture state by reference, so the AppState must outlive the steps and any model
  // holding them.
  steps.repeatSearch = [&state] { repeatSearch(state); };
  steps.pushTypedUrl = [&state](const std::string& gbkUrl, int device) {
    return pushTypedUrl(deviceRecord(*state.deviceList, device), state.pushHistory, gbkUrl);
  };
  steps.pushLocalFile = [&state](const std::string& path, int device) {
    pushLocalFile(state, deviceRecord(*state.deviceList, device), state.pushHistory, path);
  };
  return steps;
}

PushPageModel::PushPageModel(AppState& state, PushPageView& view, PushPageSteps steps)
    : state_(state), view_(view), steps_(std::move(steps)) {}

void PushPageModel::clearDevices() {
  rowDevices_.clear();
  view_.clearDeviceRows();
}

int PushPageModel::selectedRow() const { return view_.selectedDeviceRow(); }

int PushPageModel::selectedDevice() const {
  const int row = selectedRow();
  // This check covers no selection (-1) and a selected row that has no recorded device.
  if (row < 0 || static_cast<size_t>(row) >= rowDevices_.size()) return -1;
  return rowDevices_[static_cast<size_t>(row)];
}

void PushPageModel::searchClicked() {
  clearDevices();
  steps_.repeatSearch();
}

void PushPageModel::openFileClicked() {
  const std::string path = view_.chooseFileToPush();
  if (path.empty()) return;
  pushFile(path);
}

void PushPageModel::pushClicked() {
  const int device = selectedDevice();
  if (device < 0) return;
  // The core takes GBK, so the typed UTF-8 text is converted before the push.
  const std::string url = utf8ToGbk(view_.typedUrl());
  ActionOutcome outcome;
  {
    BusyScope busy(view_.busyIndicator());
    outcome = steps_.pushTypedUrl(url, device);
  }
  // The inner block has already destroyed the BusyScope, so the wait cursor is gone before the
  // message box opens.
  showMessage(pushMessage(outcome));
}

void PushPageModel::pushFile(const std::string& path) {
  BusyScope busy(view_.busyIndicator());
  // selectedDevice() may be -1 here; the step itself refuses to push without a device and reports
  // it.
  steps_.pushLocalFile(path, selectedDevice());
}

void PushPageModel::onFileDropped(const std::string& paths) {
  // A drop of two files arrives as "a\r\nb", so finding a CR LF means more than one path.
  if (paths.find("\r\n") != std::string::npos) {
    showMessage(utf8ToGbk("请只拖入一个文件"));
    return;
  }
  pushFile(paths);
}

void PushPageModel::onDeviceFound(int index) {
  JsonObject device;
  // The name comes from the record's JSON and is still GBK; appendDevice converts it for the view.
  device.parse(deviceRecordJson(*state_.deviceList, index));
  const std::string name = device.getText("name");
  const std::string uuid = state_.deviceList->getText(index, "uuid");
  // The uuid read here, on the receive thread, is compared again on the GUI thread to detect a
  // list that changed in between.
  view_.gate().run([&] { appendDevice(index, uuid, name); });
}

void PushPageModel::appendDevice(int index, const std::string& uuid, const std::string& gbkName) {
  // Row r must name device r + 1. A device announced just before "N"
  // emptied both the list and the box arrives here afterwards; it no longer
  // stands at its index (or the box has moved on), and is left out.
  if (rowDevices_.size() + 1 != static_cast<size_t>(index) || state_.deviceList->getText(index, "uuid") != uuid) return;
  rowDevices_.push_back(index);
  view_.appendDeviceRow(gbkToUtf8(gbkName));
  // Only the first device found selects its row, so a later arrival does not move the user's
  // choice.
  if (index == 1) view_.selectDeviceRow(0);
}

}  // namespace tavrin
