#include "window/push_page.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "window/placed_control.h"

namespace tavrin {

PushPage::PushPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs)
    : gate_(std::move(gate)),
      chooseFile_([] { return QFileDialog::getOpenFileName(); }),
      model_(state, *this, realPushPageSteps(state)) {
  tabs.addTab(this, QString::fromUtf8(kPushPageCaption));
  makePlacedControl<QLabel>(tabs, this, PageControl::kDeviceLabel, "deviceLabel");
  deviceCombo_ = makePlacedControl<QComboBox>(tabs, this, PageControl::kDeviceCombo, "deviceCombo");
  auto* search = makePlacedControl<QPushButton>(tabs, this, PageControl::kSearchButton, "searchButton");
  makePlacedControl<QLabel>(tabs, this, PageControl::kUrlLabel, "urlLabel");
  urlEdit_ = makePlacedControl<QLineEdit>(tabs, this, PageControl::kUrlEdit, "urlEdit");
  auto* push = makePlacedControl<QPushButton>(tabs, this, PageControl::kPushButton, "pushButton");
  auto* openFile = makePlacedControl<QPushButton>(tabs, this, PageControl::kOpenFileButton, "openFileButton");
  connect(search, &QPushButton::clicked, this, [this] { model_.searchClicked(); });
  connect(push, &QPushButton::clicked, this, [this] { model_.pushClicked(); });
  connect(openFile, &QPushButton::clicked, this, [this] { model_.openFileClicked(); });
}

void PushPage::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

void PushPage::clearDeviceRows() { deviceCombo_->clear(); }

void PushPage::appendDeviceRow(const std::string& name) { deviceCombo_->addItem(QString::fromStdString(name)); }

void PushPage::selectDeviceRow(int row) { deviceCombo_->setCurrentIndex(row); }

int PushPage::selectedDeviceRow() const { return deviceCombo_->currentIndex(); }

std::string PushPage::typedUrl() const { return urlEdit_->text().toStdString(); }

std::string PushPage::chooseFileToPush() {
  const QString path = chooseFile_();
  return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

}  // namespace tavrin
