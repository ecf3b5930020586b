/*
 * Makes page controls by adding the tab control's corner to each place, and moves control text
 * through UTF-16 with UTF-8 at the edge. createPlacedControl looks up a caption and place in the
 * layout table and hands them to createPageControl; controlText wraps controlWideText.
 */
#include "win32_window/win32_controls.h"

#include <cstring>
#include <vector>

#include "text/wide_text.h"

namespace tavrin {

HWND createPageControl(HWND window, const wchar_t* className, const wchar_t* text, DWORD style,
                       const ControlRect& place, int id, HFONT font, DWORD extendedStyle) {
  // Places count from the tab control's corner: (10, 30) with the tabs at (5, 8) lands at (15, 38)
  // in the window. A child window takes its id through the menu argument.
  HWND control = CreateWindowExW(extendedStyle, className, text, WS_CHILD | style, kTabsRect.x + place.x,
                                 kTabsRect.y + place.y, place.width, place.height, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

HWND createPlacedControl(HWND window, const wchar_t* className, PageControl which, DWORD style, int id, HFONT font,
                         DWORD extendedStyle) {
  const PlacedControl& placed = placedControl(which);
  return createPageControl(window, className, wideFromUtf8(placed.caption).c_str(), style, placed.rect, id, font,
                           extendedStyle);
}

std::wstring controlWideText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  // The string takes only the count GetWindowTextW reports copied, never the measured length.
  const int copied = GetWindowTextW(control, buffer.data(), length + 1);
  return std::wstring(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

std::string controlText(HWND control) { return utf8FromWide(controlWideText(control)); }

bool copyToClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // The size includes the terminating zero, which CF_UNICODETEXT text needs.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  bool copied = false;
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* at = GlobalLock(memory)) {
      std::memcpy(at, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it took it.
      copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // Until SetClipboardData succeeds the block is still ours, so any failure frees it here.
    if (!copied) GlobalFree(memory);
  }
  CloseClipboard();
  return copied;
}

}  // namespace tavrin
