/*
 * Implements the file drop target with Qt. install points an event filter at the main window and
 * turns on drops. The filter accepts drags that carry at least one local file and, on drop, queues
 * the callback with the paths joined by CR LF. uninstall and the destructor detach the filter.
 * Each install also recomputes the lifted message list from the version text.
 */
#include "window/qt_file_drop_target.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>


namespace tavrin {
namespace {

// The local files among the dropped URLs, as the file system's bytes.
std::vector<std::string> droppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  // A missing mime payload or one without URLs gives no paths, so the drag is refused.
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // URLs that are not local files are skipped.
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

QtFileDropTarget::QtFileDropTarget(VersionText versionText) : versionText_(std::move(versionText)) {}

QtFileDropTarget::~QtFileDropTarget() { uninstall(); }

void QtFileDropTarget::install(void* window, DropCallback callback) {
  // A second install first detaches from the previous window.
  uninstall();
  window_ = static_cast<QWidget*>(window);
  callback_ = std::move(callback);
  if (window_) {
    window_->setAcceptDrops(true);
    window_->installEventFilter(this);
  }
  liftedMessages_ = messagesToLift(versionText_());
}

void QtFileDropTarget::uninstall() {
  // window_ is a QPointer, so it is null once the widget has been destroyed, and these calls are
  // then skipped.
  if (window_) {
    window_->removeEventFilter(this);
    window_->setAcceptDrops(false);
  }
  window_ = nullptr;
}

bool QtFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects pass through untouched.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // A drag without a local file is left unaccepted, so the cursor shows no drop.
      if (droppedFiles(drag->mimeData()).empty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> paths = droppedFiles(drop->mimeData());
      if (paths.empty()) return false;
      drop->acceptProposedAction();
      const std::string joined = joinDroppedPaths(paths);
      // Handled once the drop is over: the push blocks, and the program that
      // the file was dragged from should not wait for it.
      if (callback_) {
        // The lambda holds its own copy of the callback, so a later install that replaces
        // callback_ does not change a call already queued.
        QMetaObject::invokeMethod(this, [callback = callback_, joined] { callback(joined); }, Qt::QueuedConnection);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tavrin
