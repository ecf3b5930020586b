#pragma once
// The second page, "DLNA嗅探": starts and stops the sniffing renderer and
// lists the URLs cast to it (or fetched from the selected renderer) as
// numbered rows. A row's tooltip tells what its cast carried; a
// double-click copies its URL, and its context menu copies the URL or a
// player command line, or saves every row as an M3U playlist.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "window/gui_thread_gate.h"
#include "httpserv/cast_capture.h"

class QAction;
class QPushButton;
class QTreeWidget;

namespace tavrin {

struct AppState;
class PlacedTabs;

class SniffPage : public QWidget {
  Q_OBJECT

 public:
  // selectedDeviceRow: the selected row of the push page's device combo box.
  SniffPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs, std::function<int()> selectedDeviceRow);

  // The capture routine: adds the cast as the next numbered row. Runs on
  // the renderer's worker threads, several at once; each waits while the
  // GUI thread numbers and appends its row, so numbers follow the rows.
  void addCapture(const CastCapture& capture);

 private:
  void startStopClicked();
  void fetchClicked();
  void clearClicked();
  void listDoubleClicked();
  void contextMenuRequested(const QPoint& at);
  void copyUrlTriggered();
  void copyPlayerCommandTriggered();
  void savePlaylistTriggered();
  void addRow(const CastCapture& capture);
  // The capture of the selected row, or nullptr.
  const CastCapture* selectedCapture() const;

  AppState& state_;
  GuiThreadGate gate_;
  std::function<int()> selectedDeviceRow_;
  QPushButton* startStopButton_;
  QPushButton* fetchButton_;
  QPushButton* clearButton_;
  QTreeWidget* capturedList_;
  QAction* copyUrlAction_;
  QAction* copyPlayerCommandAction_;
  QAction* savePlaylistAction_;
  // The capture of each row, in the rows' order.
  std::vector<CastCapture> captures_;
};

}  // namespace tavrin
