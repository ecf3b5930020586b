#include "win32_window/win32_file_drop_target.h"

#include <shellapi.h>

#include "text/wide_text.h"

namespace tavrin {
namespace {

// The window property through which the replacing procedure finds its
// object.
const wchar_t kTargetProperty[] = L"TavrinFileDropTarget";

// The paths of a drop, in the order the shell gives them, joined by CR LF.
std::string droppedPaths(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[Win32FileDropTarget::kPathRoom];
    const UINT length = DragQueryFileW(drop, i, path, Win32FileDropTarget::kPathRoom);
    paths.push_back(utf8FromWide(std::wstring_view(path, length)));
  }
  return joinDroppedPaths(paths);
}

}  // namespace

Win32FileDropTarget::Win32FileDropTarget(VersionText versionText) : versionText_(std::move(versionText)) {}

Win32FileDropTarget::~Win32FileDropTarget() { uninstall(); }

void Win32FileDropTarget::install(void* window, DropCallback callback) {
  uninstall();
  window_ = static_cast<HWND>(window);
  callback_ = std::move(callback);
  if (window_) {
    DragAcceptFiles(window_, TRUE);
    SetPropW(window_, kTargetProperty, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32FileDropTarget::windowProc)));
  }
  liftMessageFilter();
}

void Win32FileDropTarget::liftMessageFilter() {
  liftedMessages_.clear();
  const std::vector<unsigned> messages = messagesToLift(versionText_());
  if (messages.empty()) return;
  // Looked up rather than linked: Windows XP has no such function, and the
  // program must still start there.
  using ChangeFilter = BOOL(WINAPI*)(UINT, DWORD);
  FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter");
  if (!found) return;
  auto change = reinterpret_cast<ChangeFilter>(reinterpret_cast<void (*)()>(found));
  for (UINT message : messages) {
    change(message, MSGFLT_ADD);
    liftedMessages_.push_back(message);
  }
}

void Win32FileDropTarget::uninstall() {
  if (window_ && IsWindow(window_)) {
    DragAcceptFiles(window_, FALSE);
    // Only our own procedure is taken out: one installed over it later
    // stays, and its chain still ends in the previous one.
    if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Win32FileDropTarget::windowProc)) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    RemovePropW(window_, kTargetProperty);
  }
  window_ = nullptr;
  previous_ = nullptr;
}

LRESULT CALLBACK Win32FileDropTarget::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* target = static_cast<Win32FileDropTarget*>(GetPropW(window, kTargetProperty));
  if (!target) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(wParam);
    const std::string paths = droppedPaths(drop);
    DragFinish(drop);
    if (target->callback_) target->callback_(paths);
    return 0;
  }
  return CallWindowProcW(target->previous_, window, message, wParam, lParam);
}

}  // namespace tavrin
