#pragma once
// Small helpers over Win32 controls: making a control of a page at its place
// in the tab control's coordinates, and texts in and out as UTF-8.
#include <windows.h>

#include <string>

#include "app/page_layout.h"

namespace tavrin {

// Makes a child control of the main window at the place given relative to
// the tab control (the pages' controls are the main window's children),
// with the window's font. Hidden unless style says WS_VISIBLE.
HWND createPageControl(HWND window, const wchar_t* className, const wchar_t* text, DWORD style,
                       const ControlRect& place, int id, HFONT font, DWORD extendedStyle = 0);

// The same for a control of the layout table, with its caption and place.
HWND createPlacedControl(HWND window, const wchar_t* className, PageControl which, DWORD style, int id, HFONT font,
                         DWORD extendedStyle = 0);

// The control's text as UTF-8.
std::string controlText(HWND control);
std::wstring controlWideText(HWND control);

// Puts the text on the clipboard as Unicode text, replacing what was there.
bool copyToClipboard(HWND owner, const std::wstring& text);

}  // namespace tavrin
