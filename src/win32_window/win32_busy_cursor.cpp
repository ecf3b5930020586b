#include "win32_window/win32_busy_cursor.h"

#include <windows.h>

namespace tavrin {
namespace {

// Busy scopes live on the GUI thread only, and may nest.
int busyDepth = 0;

}  // namespace

void Win32BusyCursor::beginBusy() {
  ++busyDepth;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
}

void Win32BusyCursor::endBusy() {
  if (--busyDepth == 0) SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

bool Win32BusyCursor::active() { return busyDepth > 0; }

}  // namespace tavrin
