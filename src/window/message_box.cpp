#include "window/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "app/page_layout.h"

namespace tavrin {

void showMessageBox(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxCaption), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // A wait cursor of a running push must not hide that the box wants a click.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
}

MessageSink messageBoxSink(GuiThreadGate gate) {
  return [gate](const std::string& gbkText) { showThroughGate(gate, gbkText, showMessageBox); };
}

}  // namespace tavrin
