#pragma once
// The second page, "DLNA嗅探", in Qt widgets: its controls and the captured
// list's context menu, wired to the page's model, which it serves as the
// view. A row's tooltip is rich text.
#include <QWidget>
#include <functional>
#include <string>

#include "app/sniff_page_model.h"
#include "window/busy_cursor.h"
#include "window/gui_thread_gate.h"

class QAction;
class QPushButton;
class QTreeWidget;

namespace tavrin {

struct AppState;
class PlacedTabs;

class SniffPage : public QWidget, public SniffPageView {
  Q_OBJECT

 public:
  // selectedDeviceRow: the selected row of the push page's device box.
  SniffPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs, std::function<int()> selectedDeviceRow);

  SniffPageModel& model() { return model_; }

  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busyCursor_; }
  void setStartStopCaption(const std::string& caption) override;
  void appendCaptureRow(const CaptureRow& row) override;
  void clearCaptureRows() override;
  int selectedCaptureRow() const override;
  void copyToClipboard(const std::string& text) override;
  std::string choosePlaylistPath() override;

 private:
  void contextMenuRequested(const QPoint& at);

  GuiThreadGate gate_;
  BusyCursor busyCursor_;
  QPushButton* startStopButton_ = nullptr;
  QTreeWidget* capturedList_ = nullptr;
  QAction* copyUrlAction_ = nullptr;
  QAction* copyPlayerCommandAction_ = nullptr;
  QAction* savePlaylistAction_ = nullptr;
  SniffPageModel model_;
};

}  // namespace tavrin
