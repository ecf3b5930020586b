/*
 * Builds the program's fixed-size main window: a tab control holding the push and sniff pages,
 * plus a status bar. It answers the start-up sequence's callbacks by forwarding them to the push
 * page's model. beginExit closes the gate that the window shares with both pages.
 */
#include "window/main_window.h"

#include <QStatusBar>

#include "app/page_layout.h"
#include "window/placed_tabs.h"
#include "window/push_page.h"
#include "window/sniff_page.h"
#include "tavrin_version.h"

namespace tavrin {

MainWindow::MainWindow(AppState& state, GuiThreadGate gate)
    : gate_(gate), tabs_(new PlacedTabs(this)), statusBar_(new QStatusBar(this)) {
  setObjectName("mainWindow");
  setWindowTitle(QString("Tavrin V") + kTavrinVersion);
  QFont small = font();
  small.setPixelSize(12);
  setFont(small);
  move(kWindowRect.x, kWindowRect.y);
  setFixedSize(kClientWidth, kClientHeight);

  tabs_->setObjectName("tabs");
  tabs_->setGeometry(kTabsRect.x, kTabsRect.y, kTabsRect.width, kTabsRect.height);
  pushPage_ = new PushPage(state, gate, *tabs_);
  // The sniff page reads the push page's selected row through this lambda each time it needs it,
  // so pushPage_ must already exist when the lambda is first called.
  sniffPage_ = new SniffPage(state, gate, *tabs_, [this] { return pushPage_->model().selectedRow(); });
  tabs_->setCurrentIndex(0);

  statusBar_->setObjectName("statusBar");
  statusBar_->setGeometry(kStatusBarRect.x, kStatusBarRect.y, kStatusBarRect.width, kStatusBarRect.height);
  statusBar_->setSizeGripEnabled(false);
  statusBar_->showMessage(QString::fromUtf8(kStatusText));
}

// Closing one copy closes them all, because every copy shares one Shared. This releases threads
// waiting in the pages' run calls as well.
void MainWindow::beginExit() { gate_.close(); }

void MainWindow::clearDeviceCombo() { pushPage_->model().clearDevices(); }

// QtFileDropTarget::install casts this pointer back to QWidget*.
void* MainWindow::nativeHandle() { return static_cast<QWidget*>(this); }

void MainWindow::onFileDropped(const std::string& paths) { pushPage_->model().onFileDropped(paths); }

void MainWindow::onDeviceFound(int index) { pushPage_->model().onDeviceFound(index); }

}  // namespace tavrin
