#pragma once
// The native window's wait cursor. The main window asks active() when the
// system asks it for a cursor, so that the wait cursor stays while messages
// are handled meanwhile.
#include "app/busy_scope.h"

namespace tavrin {

class Win32BusyCursor : public BusyIndicator {
 public:
  void beginBusy() override;
  void endBusy() override;

  // Whether a busy scope is open on the GUI thread.
  static bool active();
};

}  // namespace tavrin
