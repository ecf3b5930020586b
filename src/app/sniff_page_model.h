#pragma once
// The sniff page, "DLNA嗅探", whatever window shows it: "启动"/"停止" start
// and stop the sniffing renderer, every URL cast to it (or fetched from the
// renderer chosen on the push page with "主动获取") becomes a numbered row,
// "清空" empties the list and the numbering. A row copies its URL or a
// player command line; every row can be saved as an M3U playlist. The
// window builds its controls and routes their events here.
#include <functional>
#include <string>
#include <vector>

#include "app/sniff_page_view.h"
#include "httpserv/cast_capture.h"

namespace tavrin {

struct AppState;

extern const char kStartCaption[];
extern const char kStopCaption[];

// What the page asks of the layers below, so that tests can play each.
struct SniffPageSteps {
  // False when the renderer could not start.
  std::function<bool(const std::string& gbkName, std::function<void(const CastCapture&)> capture)> startRenderer;
  std::function<void()> stopRenderer;
  // The URI the device at the 1-based index plays, empty when none.
  std::function<std::string(int deviceIndex)> fetchCurrentUri;
};

// The steps as the program runs them, on the state's renderer and devices.
SniffPageSteps realSniffPageSteps(AppState& state);

class SniffPageModel {
 public:
  // selectedDeviceRow: the push page's selected device row (-1: none).
  SniffPageModel(AppState& state, SniffPageView& view, std::function<int()> selectedDeviceRow, SniffPageSteps steps);
  SniffPageModel(const SniffPageModel&) = delete;
  SniffPageModel& operator=(const SniffPageModel&) = delete;

  void startStopClicked();
  void fetchClicked();
  void clearClicked();
  // A double-click on a row, and the menu's "复制链接".
  void copyUrl();
  void copyPlayerCommand();
  void savePlaylist();

  // The capture routine: the cast becomes the next numbered row. Runs on
  // the renderer's capture thread; the row is posted to the GUI thread,
  // never waited for, since the GUI thread may be waiting for the renderer
  // (a push to the program's own renderer, or its stop).
  void addCapturedUrl(const CastCapture& capture);

  // What the context menu offers: the row actions need a chosen row, the
  // save needs rows.
  bool rowChosen() const;
  bool hasRows() const { return !captures_.empty(); }

 private:
  void addRow(const CastCapture& capture);
  // The capture of the chosen row, or nullptr.
  const CastCapture* chosenCapture() const;

  AppState& state_;
  SniffPageView& view_;
  std::function<int()> selectedDeviceRow_;
  SniffPageSteps steps_;
  bool running_ = false;
  // The capture of each row, in the rows' order.
  std::vector<CastCapture> captures_;
};

}  // namespace tavrin
