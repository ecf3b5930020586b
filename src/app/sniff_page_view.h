#pragma once
// What the sniff page's model needs of a window's sniff page. Texts are
// UTF-8, as on the push page; messages go through showMessage.
#include <string>
#include <vector>

#include "app/busy_scope.h"
#include "app/thread_gate.h"

namespace tavrin {

// One row of the captured list: its running number, its URL, and the lines
// of its tooltip (captureTooltipLines).
struct CaptureRow {
  int number;
  std::string url;
  std::vector<std::string> tooltipLines;
};

class SniffPageView {
 public:
  virtual ~SniffPageView() = default;

  // The wait cursor, shown while a push or fetch blocks the GUI thread.
  virtual BusyIndicator& busyIndicator() = 0;
  // The gate through which the renderer's capture thread posts rows.
  virtual const ThreadGate& gate() const = 0;

  virtual void setStartStopCaption(const std::string& caption) = 0;

  // The captured list: rows only ever appended at the end, or all removed.
  virtual void appendCaptureRow(const CaptureRow& row) = 0;
  virtual void clearCaptureRows() = 0;
  // The row the user chose, -1 when none.
  virtual int selectedCaptureRow() const = 0;

  // Puts the text on the clipboard, replacing what was there.
  virtual void copyToClipboard(const std::string& text) = 0;
  // Asks the user where to save the playlist: a path in the file system's
  // bytes (UTF-8 on Windows), empty when cancelled.
  virtual std::string choosePlaylistPath() = 0;
};

}  // namespace tavrin
