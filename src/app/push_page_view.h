#pragma once
// What the push page's model needs of a window's push page. Texts are
// UTF-8 (both windows' toolkits speak it); the model converts from and to
// the core's GBK. Messages go through the program's message sink
// (showMessage), as those of the layers below do.
#include <string>

#include "app/busy_scope.h"
#include "app/thread_gate.h"

namespace tavrin {

class PushPageView {
 public:
  virtual ~PushPageView() = default;

  // The wait cursor, shown while a push or fetch blocks the GUI thread.
  virtual BusyIndicator& busyIndicator() = 0;
  // The gate through which the receive thread adds device rows.
  virtual const ThreadGate& gate() const = 0;

  // The device box: rows only ever appended at the end, or all removed.
  virtual void clearDeviceRows() = 0;
  virtual void appendDeviceRow(const std::string& name) = 0;
  virtual void selectDeviceRow(int row) = 0;
  // The row the user chose, -1 when none.
  virtual int selectedDeviceRow() const = 0;

  // The URL field's text, exactly as typed.
  virtual std::string typedUrl() const = 0;
  // Asks the user for a file to push: its path in the file system's bytes
  // (UTF-8 on Windows), empty when cancelled.
  virtual std::string chooseFileToPush() = 0;
};

}  // namespace tavrin
