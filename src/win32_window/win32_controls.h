#pragma once
// Small helpers over Win32 controls: making a control of a page at its place
// in the tab control's coordinates, and texts in and out as UTF-8.
#include <windows.h>

#include <string>

namespace tavrin {

// Where the tab control stands in the main window: the pages' controls are
// children of the main window, placed relative to this corner.
constexpr int kTabsLeft = 4;
constexpr int kTabsTop = 2;

struct ControlPlace {
  int x;
  int y;
  int width;
  int height;
};

// Makes a child control of the main window at the place given relative to
// the tab control, with the window's font. Hidden unless style says
// WS_VISIBLE.
HWND createPageControl(HWND window, const wchar_t* className, const wchar_t* text, DWORD style,
                       const ControlPlace& place, int id, HFONT font, DWORD extendedStyle = 0);

// The control's text as UTF-8.
std::string controlText(HWND control);
std::wstring controlWideText(HWND control);

// Puts the text on the clipboard as Unicode text, replacing what was there.
bool copyToClipboard(HWND owner, const std::wstring& text);

}  // namespace tavrin
