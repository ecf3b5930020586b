/*
 * Builds the sniff page. The start/stop button runs the program's own renderer, whose captures
 * arrive off the GUI thread and are posted as rows. The fetch button asks the push page's selected
 * device for its current URI and adds it directly. Rows of capturedList_ and entries of captures_
 * are kept in the same order, so a row's index finds its capture. The context menu copies a URL or
 * a player command line, or saves every capture as M3U. state_.capturedRowCount numbers the rows,
 * and clearing resets it.
 */
#include "window/sniff_page.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>

#include "app/app_state.h"
#include "app/capture_export.h"
#include "window/busy_cursor.h"
#include "window/placed_tabs.h"
#include "control/av_transport.h"
#include "httpserv/renderer_switch.h"
#include "text/message.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// The button's caption doubles as its state: startStopClicked compares the text with kStartCaption
// to decide whether to start or stop.
const char kStartCaption[] = "启动";
const char kStopCaption[] = "停止";

QString fromGbk(const std::string& text) { return QString::fromStdString(gbkToUtf8(text)); }

// What the cast carried, one line each, for the row's tooltip. Every value
// comes from the network: escaped, so that none is read as markup.
QString tooltipOf(const CastCapture& capture) {
  // Whole seconds since the epoch; fromSecsSinceEpoch turns them into local time for display.
  const qint64 seconds =
      std::chrono::duration_cast<std::chrono::seconds>(capture.time.time_since_epoch()).count();
  const std::pair<const char*, QString> lines[] = {
      {"标题", fromGbk(capture.title)},
      {"时间", QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss")},
      {"来源", fromGbk(capture.sender)},
      {"User-Agent", fromGbk(capture.userAgent)},
      {"protocolInfo", fromGbk(capture.protocolInfo)},
  };
  QStringList shown;
  for (const auto& [name, value] : lines) {
    // Empty values are left out. A capture whose title, sender, User-Agent and protocolInfo are
    // all empty gets a one-line tooltip showing only the time.
    if (!value.isEmpty()) shown << QString::fromUtf8(name) + ": " + value.toHtmlEscaped();
  }
  // The <qt> wrapper makes Qt read the tooltip as rich text, so <br> breaks the lines.
  return "<qt>" + shown.join("<br>") + "</qt>";
}

}  // namespace

SniffPage::SniffPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs, std::function<int()> selectedDeviceRow)
    : state_(state),
      gate_(std::move(gate)),
      selectedDeviceRow_(std::move(selectedDeviceRow)),
      startStopButton_(new QPushButton(QString::fromUtf8(kStartCaption), this)),
      fetchButton_(new QPushButton(QString::fromUtf8("主动获取"), this)),
      clearButton_(new QPushButton(QString::fromUtf8("清空"), this)),
      capturedList_(new QTreeWidget(this)),
      copyUrlAction_(new QAction(QString::fromUtf8("复制链接"), this)),
      copyPlayerCommandAction_(new QAction(QString::fromUtf8("复制播放命令"), this)),
      savePlaylistAction_(new QAction(QString::fromUtf8("全部保存为M3U"), this)) {
  tabs.addTab(this, QString::fromUtf8("DLNA嗅探"));
  startStopButton_->setObjectName("startStopButton");
  fetchButton_->setObjectName("fetchButton");
  clearButton_->setObjectName("clearButton");
  capturedList_->setObjectName("capturedList");
  copyUrlAction_->setObjectName("copyUrlAction");
  copyPlayerCommandAction_->setObjectName("copyPlayerCommandAction");
  savePlaylistAction_->setObjectName("savePlaylistAction");
  capturedList_->setColumnCount(2);
  capturedList_->setHeaderLabels({"#", "URL"});
  capturedList_->setColumnWidth(0, 50);
  capturedList_->setColumnWidth(1, 350);
  capturedList_->setRootIsDecorated(false);
  capturedList_->setUniformRowHeights(true);
  // With single selection, the first selected item is the only one, which selectedCapture and
  // copyUrlTriggered rely on.
  capturedList_->setSelectionMode(QAbstractItemView::SingleSelection);
  capturedList_->setContextMenuPolicy(Qt::CustomContextMenu);
  capturedList_->header()->setStretchLastSection(false);
  // Rectangles are in tab-control coordinates, headers included.
  tabs.place(startStopButton_, QRect(12, 23, 80, 32));
  tabs.place(fetchButton_, QRect(12, 75, 80, 32));
  tabs.place(clearButton_, QRect(12, 129, 80, 32));
  tabs.place(capturedList_, QRect(108, 22, 440, 144));

  connect(startStopButton_, &QPushButton::clicked, this, &SniffPage::startStopClicked);
  connect(fetchButton_, &QPushButton::clicked, this, &SniffPage::fetchClicked);
  connect(clearButton_, &QPushButton::clicked, this, &SniffPage::clearClicked);
  connect(capturedList_, &QTreeWidget::itemDoubleClicked, this, &SniffPage::listDoubleClicked);
  connect(capturedList_, &QTreeWidget::customContextMenuRequested, this, &SniffPage::contextMenuRequested);
  connect(copyUrlAction_, &QAction::triggered, this, &SniffPage::copyUrlTriggered);
  connect(copyPlayerCommandAction_, &QAction::triggered, this, &SniffPage::copyPlayerCommandTriggered);
  connect(savePlaylistAction_, &QAction::triggered, this, &SniffPage::savePlaylistTriggered);
}

// The capture is copied into the posted lambda, so the row does not depend on the caller's object
// once this returns.
void SniffPage::addCapture(const CastCapture& capture) {
  // The GUI thread may be waiting for the renderer (a push from the push
  // page to the program's own renderer, or its stop): the row is posted,
  // never waited for.
  gate_.post([this, capture] { addRow(capture); });
}

void SniffPage::addRow(const CastCapture& capture) {
  // Pre-increment numbers rows from 1; after clearClicked resets the count to 0, the next row is 1
  // again.
  const int number = ++state_.capturedRowCount;
  auto* row = new QTreeWidgetItem(capturedList_);
  row->setText(0, QString::number(number));
  row->setText(1, fromGbk(capture.url));
  const QString tooltip = tooltipOf(capture);
  row->setToolTip(0, tooltip);
  row->setToolTip(1, tooltip);
  // Appended in the same order as the top-level items, so item index i matches captures_[i].
  captures_.push_back(capture);
}

const CastCapture* SniffPage::selectedCapture() const {
  const QList<QTreeWidgetItem*> selected = capturedList_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const int index = capturedList_->indexOfTopLevelItem(selected.first());
  // Returns null if the item's index has no matching capture.
  if (index < 0 || static_cast<size_t>(index) >= captures_.size()) return nullptr;
  return &captures_[static_cast<size_t>(index)];
}

void SniffPage::startStopClicked() {
  if (startStopButton_->text() == QString::fromUtf8(kStartCaption)) {
    // The capture callback runs on the renderer's side and goes through addCapture. Only a
    // successful start changes the caption; on failure the button still reads start.
    if (!startRenderer(state_, utf8ToGbk("Morla小站"), [this](const CastCapture& capture) { addCapture(capture); })) {
      showMessage(utf8ToGbk("本地服务器创建失败"));
      return;
    }
    startStopButton_->setText(QString::fromUtf8(kStopCaption));
  } else {
    // Stopping always succeeds here, so the caption goes back unconditionally.
    stopRenderer(state_);
    startStopButton_->setText(QString::fromUtf8(kStartCaption));
  }
}

void SniffPage::fetchClicked() {
  CastCapture fetched;
  {
    BusyCursor busy;
    // The push page's combo row plus one gives the device index, matching appendDevice's rule: row
    // 0 asks device 1. With no row selected, the argument is 0.
    fetched.url = fetchCurrentUri(*state_.deviceList, selectedDeviceRow_() + 1);
  }
  fetched.time = std::chrono::system_clock::now();
  // An empty URL adds no row and shows no message. addRow is called directly because this already
  // runs on the GUI thread.
  if (!fetched.url.empty()) addRow(fetched);
}

void SniffPage::clearClicked() {
  // The counter, the list and captures_ are reset together, which keeps rows and captures paired
  // by index.
  state_.capturedRowCount = 0;
  capturedList_->clear();
  captures_.clear();
}

// A double click does the same as the copy-link action.
void SniffPage::listDoubleClicked() { copyUrlTriggered(); }

void SniffPage::contextMenuRequested(const QPoint& at) {
  // A right click on a row selects that row first, so the actions apply to the row under the
  // cursor; on empty space the old selection stays.
  if (QTreeWidgetItem* row = capturedList_->itemAt(at)) capturedList_->setCurrentItem(row);
  const bool rowChosen = selectedCapture() != nullptr;
  // The copy actions need a selected capture; saving needs at least one capture.
  copyUrlAction_->setEnabled(rowChosen);
  copyPlayerCommandAction_->setEnabled(rowChosen);
  savePlaylistAction_->setEnabled(!captures_.empty());
  QMenu menu(this);
  menu.addAction(copyUrlAction_);
  menu.addAction(copyPlayerCommandAction_);
  menu.addSeparator();
  menu.addAction(savePlaylistAction_);
  // exec blocks until the menu closes. The actions are children of the page and are reused for
  // every menu.
  menu.exec(capturedList_->viewport()->mapToGlobal(at));
}

void SniffPage::copyUrlTriggered() {
  const QList<QTreeWidgetItem*> selected = capturedList_->selectedItems();
  if (selected.isEmpty()) return;
  // Copies the URL column as shown, after GBK to UTF-8 conversion.
  QGuiApplication::clipboard()->setText(selected.first()->text(1));
  showMessage(utf8ToGbk("已复制"));
}

void SniffPage::copyPlayerCommandTriggered() {
  const CastCapture* capture = selectedCapture();
  if (!capture) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(playerCommandLine(*capture)));
  showMessage(utf8ToGbk("已复制"));
}

void SniffPage::savePlaylistTriggered() {
  // The menu disables this action when the list is empty, so this check covers direct calls.
  if (captures_.empty()) return;
  const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("保存播放列表"), "tavrin.m3u",
                                                    "M3U (*.m3u *.m3u8)");
  if (path.isEmpty()) return;
  QFile file(path);
  const std::string playlist = m3uPlaylist(captures_);
  // A short write counts as failure, like a failed open. The file is truncated first, so an
  // existing file is replaced.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(playlist.data(), static_cast<qint64>(playlist.size())) != static_cast<qint64>(playlist.size())) {
    showMessage(utf8ToGbk("保存失败"));
    return;
  }
  showMessage(utf8ToGbk("已保存"));
}

}  // namespace tavrin
