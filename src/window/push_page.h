#pragma once
// The first page, "DLNA推送", in Qt widgets: its controls, wired to the
// page's model, which it serves as the view.
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "app/push_page_model.h"
#include "window/busy_cursor.h"
#include "window/gui_thread_gate.h"

class QComboBox;
class QLineEdit;

namespace tavrin {

struct AppState;
class PlacedTabs;

class PushPage : public QWidget, public PushPageView {
  Q_OBJECT

 public:
  // Asks the user for a file to push; an empty text when cancelled.
  using FileChooser = std::function<QString()>;

  PushPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs);

  PushPageModel& model() { return model_; }

  // Replaces the file-open dialog (tests choose their file without one).
  void setFileChooser(FileChooser chooser);

  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busyCursor_; }
  void clearDeviceRows() override;
  void appendDeviceRow(const std::string& name) override;
  void selectDeviceRow(int row) override;
  int selectedDeviceRow() const override;
  std::string typedUrl() const override;
  std::string chooseFileToPush() override;

 private:
  GuiThreadGate gate_;
  BusyCursor busyCursor_;
  FileChooser chooseFile_;
  QComboBox* deviceCombo_ = nullptr;
  QLineEdit* urlEdit_ = nullptr;
  PushPageModel model_;
};

}  // namespace tavrin
