#pragma once
// The drop target of the main window: while installed, the window accepts
// files dropped from the shell (DragAcceptFiles) and its procedure is
// replaced by one that hands the dropped paths (UTF-8), joined by CR LF, to
// the callback and passes every other message to the procedure it replaced.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/file_drop_target.h"

namespace tavrin {

class Win32FileDropTarget : public FileDropTarget {
 public:
  // Room for one dropped path, in UTF-16 units with the terminating zero.
  static constexpr UINT kPathRoom = 1000;

  explicit Win32FileDropTarget(VersionText versionText = systemVersionText());
  ~Win32FileDropTarget() override;
  Win32FileDropTarget(const Win32FileDropTarget&) = delete;
  Win32FileDropTarget& operator=(const Win32FileDropTarget&) = delete;

  // window is the main window's HWND.
  void install(void* window, DropCallback callback) override;
  void uninstall() override;

  // The window messages the last install let through from processes of a
  // lower integrity level (WM_DROPFILES, WM_COPYDATA, 0x0049), none on
  // Windows XP.
  const std::vector<UINT>& liftedMessages() const { return liftedMessages_; }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void liftMessageFilter();

  VersionText versionText_;
  HWND window_ = nullptr;
  WNDPROC previous_ = nullptr;
  DropCallback callback_;
  std::vector<UINT> liftedMessages_;
};

}  // namespace tavrin
