#pragma once
// The second page, "DLNA嗅探": starts and stops the sniffing renderer and
// lists the URLs cast to it (or fetched from the selected renderer) as
// numbered rows of a report list view. A row's info tip tells what its cast
// carried; a double-click copies its URL, and its context menu copies the
// URL or a player command line, or saves every row as an M3U playlist.
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "win32_window/win32_thread_gate.h"
#include "httpserv/cast_capture.h"

namespace tavrin {

struct AppState;

class Win32SniffPage {
 public:
  // Asks the user where to save the playlist: a path (UTF-8), empty when
  // cancelled.
  using SaveChooser = std::function<std::string()>;

  // selectedDeviceRow: the selected row of the push page's device combo box.
  Win32SniffPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font,
                 std::function<int()> selectedDeviceRow);

  // The page's controls, shown and hidden with the page.
  const std::vector<HWND>& controls() const { return controls_; }

  // The capture routine: the cast becomes the next numbered row. Runs on
  // the renderer's capture thread; the row is posted to the GUI thread,
  // never waited for, since the GUI thread may be waiting for the renderer.
  void addCapture(const CastCapture& capture);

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

 private:
  void startStopClicked();
  void fetchClicked();
  void clearClicked();
  void copyUrl();
  void copyPlayerCommand();
  void savePlaylist();
  void addRow(const CastCapture& capture);
  // The index of the selected row, -1 when none.
  int selectedIndex() const;
  void fillInfoTip(NMLVGETINFOTIPW& tip) const;

  AppState& state_;
  Win32ThreadGate gate_;
  HWND window_;
  std::function<int()> selectedDeviceRow_;
  SaveChooser chooseSavePath_;
  std::vector<HWND> controls_;
  HWND startStopButton_;
  HWND capturedList_;
  // The capture of each row, in the rows' order.
  std::vector<CastCapture> captures_;
};

}  // namespace tavrin
