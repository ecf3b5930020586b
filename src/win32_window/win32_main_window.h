#pragma once
// The program's one window, "Tavrin V" and the version: the tab control with
// the push and sniff pages and a status bar, all native Win32 controls. It
// is what the start-up sequence attaches to, and it owns the gate through
// which other threads reach its controls.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/startup_sequence.h"
#include "win32_window/win32_thread_gate.h"

namespace tavrin {

struct AppState;
class Win32PushPage;
class Win32SniffPage;

class Win32MainWindow : public StartupWindow {
 public:
  // Made on the GUI thread; the window exists but is not shown yet.
  Win32MainWindow(AppState& state, Win32ThreadGate gate);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  HWND handle() const { return window_; }
  Win32PushPage& pushPage() { return *pushPage_; }
  Win32SniffPage& sniffPage() { return *sniffPage_; }

  // Shows the window and, once its messages run, the start-up work, once.
  void show(std::function<void()> startup);
  // Shows page 0 (push) or 1 (sniff), as a click on its tab does.
  void showPage(int page);

  // Releases every thread that waits for the GUI thread and refuses later
  // calls; run when the message loop has ended, before the state is freed.
  void beginExit();

  void clearDeviceCombo() override;
  void* nativeHandle() override;
  void onFileDropped(const std::string& paths) override;
  void onDeviceFound(int index) override;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  Win32ThreadGate gate_;
  HFONT font_ = nullptr;
  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  HWND statusBar_ = nullptr;
  std::unique_ptr<Win32PushPage> pushPage_;
  std::unique_ptr<Win32SniffPage> sniffPage_;
  std::function<void()> startup_;
};

}  // namespace tavrin
