#pragma once
// The first page, "DLNA推送", in Win32 controls: children of the main
// window, which hands their commands here; the page routes them to its
// model, which it serves as the view.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/push_page_model.h"
#include "win32_window/win32_busy_cursor.h"
#include "win32_window/win32_thread_gate.h"

namespace tavrin {

struct AppState;

class Win32PushPage : public PushPageView {
 public:
  // Asks the user for a file to push: its path (UTF-8), empty when
  // cancelled.
  using FileChooser = std::function<std::string()>;

  Win32PushPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font);

  PushPageModel& model() { return model_; }

  // The page's controls, shown and hidden with the page.
  const std::vector<HWND>& controls() const { return controls_; }

  // A WM_COMMAND from one of the page's controls; false when the control is
  // not the page's.
  bool handleCommand(int id, int code);

  // Replaces the file-open dialog (tests choose their file without one).
  void setFileChooser(FileChooser chooser);

  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busyCursor_; }
  void clearDeviceRows() override;
  void appendDeviceRow(const std::string& name) override;
  void selectDeviceRow(int row) override;
  int selectedDeviceRow() const override;
  std::string typedUrl() const override;
  std::string chooseFileToPush() override;

 private:
  Win32ThreadGate gate_;
  Win32BusyCursor busyCursor_;
  FileChooser chooseFile_;
  std::vector<HWND> controls_;
  HWND deviceCombo_;
  HWND urlEdit_;
  PushPageModel model_;
};

}  // namespace tavrin
