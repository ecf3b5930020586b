#pragma once
// The first page, "DLNA推送": the discovered renderers by name, a URL to push,
// a local file to push (picked or dropped), and a new search. Its controls
// are children of the main window, which hands their commands here.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win32_window/win32_thread_gate.h"

namespace tavrin {

struct AppState;

class Win32PushPage {
 public:
  // Asks the user for a file to push: its path (UTF-8), empty when
  // cancelled.
  using FileChooser = std::function<std::string()>;

  Win32PushPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font);

  // The page's controls, shown and hidden with the page.
  const std::vector<HWND>& controls() const { return controls_; }

  void clearDeviceCombo();
  // The selected row of the device combo box, -1 when none.
  int selectedRow() const;

  // A device was added to the device list at the 1-based index: its name is
  // appended as a row of the combo box, the first one selected. Runs on the
  // SSDP receive thread and waits while the GUI thread adds the row.
  void onDeviceFound(int index);
  // The drop target's callback: one path is pushed; several (joined by CR
  // LF) are refused with a message.
  void onFileDropped(const std::string& paths);

  // A WM_COMMAND from one of the page's controls; false when the control is
  // not the page's.
  bool handleCommand(int id, int code);

  // Replaces the file-open dialog (tests choose their file without one).
  void setFileChooser(FileChooser chooser);

 private:
  void searchClicked();
  void openFileClicked();
  void pushClicked();
  // The item value of the selected row (the device's index), -1 when none.
  int selectedDevice() const;
  void pushFile(const std::string& path);
  void appendDevice(int index, const std::string& uuid, const std::string& name);

  AppState& state_;
  Win32ThreadGate gate_;
  FileChooser chooseFile_;
  std::vector<HWND> controls_;
  HWND deviceCombo_;
  HWND urlEdit_;
};

}  // namespace tavrin
