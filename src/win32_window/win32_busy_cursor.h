#pragma once
// Shows the wait cursor while the GUI thread is blocked in a push or fetch.
// The main window asks active() when the system asks it for a cursor, so
// that the wait cursor stays while messages are handled meanwhile.
namespace tavrin {

class Win32BusyCursor {
 public:
  Win32BusyCursor();
  ~Win32BusyCursor();
  Win32BusyCursor(const Win32BusyCursor&) = delete;
  Win32BusyCursor& operator=(const Win32BusyCursor&) = delete;

  // Whether a busy cursor lives on the GUI thread.
  static bool active();
};

}  // namespace tavrin
