/*
 * Runs the sniff page. startStopClicked starts the renderer with addCapturedUrl as its capture
 * routine. Each capture is posted through the gate to addRow, which numbers it from the shared
 * state_.capturedRowCount and keeps it in captures_. Because the view only appends or clears rows,
 * captures_[r] always belongs to view row r, which the copy and save actions rely on. running_
 * records whether the renderer was started by this model.
 */
#include "app/sniff_page_model.h"

#include "app/app_state.h"
#include "app/capture_export.h"
#include "app/capture_tooltip.h"
#include "control/av_transport.h"
#include "httpserv/renderer_switch.h"
#include "os/whole_file.h"
#include "text/message.h"
#include "text/text_encoding.h"

namespace tavrin {

const char kStartCaption[] = "启动";
const char kStopCaption[] = "停止";

SniffPageSteps realSniffPageSteps(AppState& state) {
  SniffPageSteps steps;
  steps.startRenderer = [&state](const std::string& gbkName, std::function<void(const CastCapture&)> capture) {
    return startRenderer(state, gbkName, std::move(capture));
  };
  steps.stopRenderer = [&state] { stopRenderer(state); };
  steps.fetchCurrentUri = [&state](int deviceIndex) { return fetchCurrentUri(*state.deviceList, deviceIndex); };
  return steps;
}

SniffPageModel::SniffPageModel(AppState& state, SniffPageView& view, std::function<int()> selectedDeviceRow,
                               SniffPageSteps steps)
    : state_(state), view_(view), selectedDeviceRow_(std::move(selectedDeviceRow)), steps_(std::move(steps)) {}

void SniffPageModel::startStopClicked() {
  // A second click stops the renderer; the rows stay until "清空".
  if (running_) {
    steps_.stopRenderer();
    running_ = false;
    view_.setStartStopCaption(kStartCaption);
    return;
  }
  // The capture routine captures this, so the model must outlive the running renderer.
  if (!steps_.startRenderer(utf8ToGbk("Morla小站"), [this](const CastCapture& capture) { addCapturedUrl(capture); })) {
    showMessage(utf8ToGbk("本地服务器创建失败"));
    return;
  }
  running_ = true;
  view_.setStartStopCaption(kStopCaption);
}

void SniffPageModel::addCapturedUrl(const CastCapture& capture) {
  // The lambda copies the capture because the caller's object may be gone by the time the GUI
  // thread runs it.
  view_.gate().post([this, capture] { addRow(capture); });
}

void SniffPageModel::addRow(const CastCapture& capture) {
  // The number lives in AppState rather than in the model, so clearClicked's reset to 0 makes the
  // next row number 1.
  const int number = ++state_.capturedRowCount;
  view_.appendCaptureRow({number, gbkToUtf8(capture.url), captureTooltipLines(capture)});
  captures_.push_back(capture);
}

void SniffPageModel::fetchClicked() {
  CastCapture fetched;
  {
    BusyScope busy(view_.busyIndicator());
    // No row chosen asks device 0, which is none: nothing comes back.
    fetched.url = steps_.fetchCurrentUri(selectedDeviceRow_() + 1);
  }
  // Only the URL and this time are set, so a fetched row's tooltip shows just "时间".
  fetched.time = std::chrono::system_clock::now();
  if (!fetched.url.empty()) addRow(fetched);
}

void SniffPageModel::clearClicked() {
  // captures_ is emptied together with the rows to keep row r paired with captures_[r].
  state_.capturedRowCount = 0;
  view_.clearCaptureRows();
  captures_.clear();
}

const CastCapture* SniffPageModel::chosenCapture() const {
  const int row = view_.selectedCaptureRow();
  // A selected row beyond captures_ counts as none rather than reading past the end.
  if (row < 0 || static_cast<size_t>(row) >= captures_.size()) return nullptr;
  return &captures_[static_cast<size_t>(row)];
}

bool SniffPageModel::rowChosen() const { return chosenCapture() != nullptr; }

void SniffPageModel::copyUrl() {
  const CastCapture* capture = chosenCapture();
  if (!capture) return;
  // The URL as the row shows it.
  view_.copyToClipboard(gbkToUtf8(capture->url));
  showMessage(utf8ToGbk("已复制"));
}

void SniffPageModel::copyPlayerCommand() {
  const CastCapture* capture = chosenCapture();
  if (!capture) return;
  view_.copyToClipboard(playerCommandLine(*capture));
  showMessage(utf8ToGbk("已复制"));
}

void SniffPageModel::savePlaylist() {
  if (captures_.empty()) return;
  const std::string path = view_.choosePlaylistPath();
  if (path.empty()) return;
  // The whole list is written, not only the chosen row.
  showMessage(utf8ToGbk(writeWholeFile(path, m3uPlaylist(captures_)) ? "已保存" : "保存失败"));
}

}  // namespace tavrin
