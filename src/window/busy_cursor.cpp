#include "window/busy_cursor.h"

#include <QApplication>

namespace tavrin {

// Qt's override cursors stack, so nested scopes need no count of their own.
void BusyCursor::beginBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void BusyCursor::endBusy() { QApplication::restoreOverrideCursor(); }

}  // namespace tavrin
