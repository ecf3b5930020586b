#pragma once
// The second page, "DLNA嗅探", in Win32 controls: a report list view whose
// rows show an info tip, and its context menu. The main window hands the
// controls' commands and notifications here; the page routes them to its
// model, which it serves as the view.
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/sniff_page_model.h"
#include "win32_window/win32_busy_cursor.h"
#include "win32_window/win32_thread_gate.h"

namespace tavrin {

struct AppState;

class Win32SniffPage : public SniffPageView {
 public:
  // Asks the user where to save the playlist: a path (UTF-8), empty when
  // cancelled.
  using SaveChooser = std::function<std::string()>;

  // selectedDeviceRow: the selected row of the push page's device box.
  Win32SniffPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font,
                 std::function<int()> selectedDeviceRow);

  SniffPageModel& model() { return model_; }

  // The page's controls, shown and hidden with the page.
  const std::vector<HWND>& controls() const { return controls_; }

  // A WM_COMMAND from one of the page's controls; false when not the page's.
  bool handleCommand(int id, int code);
  // A WM_NOTIFY from the list; true with *result set when handled.
  bool handleNotify(const NMHDR& header, LRESULT& result);
  // WM_CONTEXTMENU on the list, at screen coordinates (-1, -1 from the
  // keyboard).
  void showContextMenu(int x, int y);
  // The context menu's commands.
  void runMenuCommand(int command);

  // Replaces the save dialog (tests choose their file without one).
  void setSaveChooser(SaveChooser chooser);

  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busyCursor_; }
  void setStartStopCaption(const std::string& caption) override;
  void appendCaptureRow(const CaptureRow& row) override;
  void clearCaptureRows() override;
  int selectedCaptureRow() const override;
  void copyToClipboard(const std::string& text) override;
  std::string choosePlaylistPath() override;

 private:
  void fillInfoTip(NMLVGETINFOTIPW& tip) const;

  Win32ThreadGate gate_;
  Win32BusyCursor busyCursor_;
  HWND window_;
  SaveChooser chooseSavePath_;
  std::vector<HWND> controls_;
  HWND startStopButton_;
  HWND capturedList_;
  // Each row's info tip, in the rows' order.
  std::vector<std::wstring> infoTips_;
  SniffPageModel model_;
};

}  // namespace tavrin
