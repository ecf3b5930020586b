#include "window/sniff_page.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "window/placed_control.h"

namespace tavrin {
namespace {

// The lines as rich text; their values come from the network, so each is
// escaped, that none is read as markup.
QString richTooltip(const std::vector<std::string>& lines) {
  QStringList shown;
  for (const std::string& line : lines) shown << QString::fromStdString(line).toHtmlEscaped();
  return "<qt>" + shown.join("<br>") + "</qt>";
}

}  // namespace

SniffPage::SniffPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs, std::function<int()> selectedDeviceRow)
    : gate_(std::move(gate)), model_(state, *this, std::move(selectedDeviceRow), realSniffPageSteps(state)) {
  tabs.addTab(this, QString::fromUtf8(kSniffPageCaption));
  startStopButton_ = makePlacedControl<QPushButton>(tabs, this, PageControl::kStartStopButton, "startStopButton");
  auto* fetch = makePlacedControl<QPushButton>(tabs, this, PageControl::kFetchButton, "fetchButton");
  auto* clear = makePlacedControl<QPushButton>(tabs, this, PageControl::kClearButton, "clearButton");
  capturedList_ = makePlacedControl<QTreeWidget>(tabs, this, PageControl::kCapturedList, "capturedList");
  const std::vector<ListColumn>& columns = capturedListColumns();
  capturedList_->setColumnCount(static_cast<int>(columns.size()));
  QStringList headings;
  for (const ListColumn& column : columns) headings << QString::fromUtf8(column.heading);
  capturedList_->setHeaderLabels(headings);
  for (size_t i = 0; i < columns.size(); ++i) capturedList_->setColumnWidth(static_cast<int>(i), columns[i].width);
  capturedList_->setRootIsDecorated(false);
  capturedList_->setUniformRowHeights(true);
  capturedList_->setSelectionMode(QAbstractItemView::SingleSelection);
  capturedList_->setContextMenuPolicy(Qt::CustomContextMenu);
  capturedList_->header()->setStretchLastSection(false);

  copyUrlAction_ = new QAction(QString::fromUtf8(kCopyUrlCaption), this);
  copyPlayerCommandAction_ = new QAction(QString::fromUtf8(kCopyPlayerCommandCaption), this);
  savePlaylistAction_ = new QAction(QString::fromUtf8(kSavePlaylistCaption), this);
  copyUrlAction_->setObjectName("copyUrlAction");
  copyPlayerCommandAction_->setObjectName("copyPlayerCommandAction");
  savePlaylistAction_->setObjectName("savePlaylistAction");

  connect(startStopButton_, &QPushButton::clicked, this, [this] { model_.startStopClicked(); });
  connect(fetch, &QPushButton::clicked, this, [this] { model_.fetchClicked(); });
  connect(clear, &QPushButton::clicked, this, [this] { model_.clearClicked(); });
  connect(capturedList_, &QTreeWidget::itemDoubleClicked, this, [this] { model_.copyUrl(); });
  connect(capturedList_, &QTreeWidget::customContextMenuRequested, this, &SniffPage::contextMenuRequested);
  connect(copyUrlAction_, &QAction::triggered, this, [this] { model_.copyUrl(); });
  connect(copyPlayerCommandAction_, &QAction::triggered, this, [this] { model_.copyPlayerCommand(); });
  connect(savePlaylistAction_, &QAction::triggered, this, [this] { model_.savePlaylist(); });
}

void SniffPage::setStartStopCaption(const std::string& caption) {
  startStopButton_->setText(QString::fromStdString(caption));
}

void SniffPage::appendCaptureRow(const CaptureRow& row) {
  auto* item = new QTreeWidgetItem(capturedList_);
  item->setText(0, QString::number(row.number));
  item->setText(1, QString::fromStdString(row.url));
  const QString tooltip = richTooltip(row.tooltipLines);
  item->setToolTip(0, tooltip);
  item->setToolTip(1, tooltip);
}

void SniffPage::clearCaptureRows() { capturedList_->clear(); }

int SniffPage::selectedCaptureRow() const {
  const QList<QTreeWidgetItem*> selected = capturedList_->selectedItems();
  return selected.isEmpty() ? -1 : capturedList_->indexOfTopLevelItem(selected.first());
}

void SniffPage::copyToClipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string SniffPage::choosePlaylistPath() {
  const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8(kSavePlaylistTitle),
                                                    QString::fromUtf8(kPlaylistFileName), "M3U (*.m3u *.m3u8)");
  return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

void SniffPage::contextMenuRequested(const QPoint& at) {
  if (QTreeWidgetItem* row = capturedList_->itemAt(at)) capturedList_->setCurrentItem(row);
  const bool rowChosen = model_.rowChosen();
  copyUrlAction_->setEnabled(rowChosen);
  copyPlayerCommandAction_->setEnabled(rowChosen);
  savePlaylistAction_->setEnabled(model_.hasRows());
  QMenu menu(this);
  menu.addAction(copyUrlAction_);
  menu.addAction(copyPlayerCommandAction_);
  menu.addSeparator();
  menu.addAction(savePlaylistAction_);
  menu.exec(capturedList_->viewport()->mapToGlobal(at));
}

}  // namespace tavrin
