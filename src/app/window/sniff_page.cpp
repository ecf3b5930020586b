/*
 * Builds the sniff tab as a Qt widget: three buttons and a two-column tree list placed through
 * PlacedTabs. Clicks are wired to slots that call the renderer and device functions directly. The
 * start/stop state is read from the button's caption, and the row numbering is kept in the shared
 * state_.capturedRowCount. Captured URLs from the renderer thread are posted through gate_ into
 * addRow on the GUI thread. The child widgets are parented to the page, so Qt deletes them with
 * it.
 */
#include "app/window/sniff_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app_state.h"
#include "app/window/busy_cursor.h"
#include "app/window/placed_tabs.h"
#include "control/av_transport.h"
#include "httpserv/sniffing_renderer.h"
#include "platform/message.h"
#include "platform/text_encoding.h"

namespace tavrin {
namespace {

const char kStartCaption[] = "启动";
const char kStopCaption[] = "停止";

}  // namespace

SniffPage::SniffPage(AppState& state, GuiThreadGate gate, PlacedTabs& tabs, std::function<int()> selectedDeviceRow)
    : state_(state),
      gate_(std::move(gate)),
      selectedDeviceRow_(std::move(selectedDeviceRow)),
      startStopButton_(new QPushButton(QString::fromUtf8(kStartCaption), this)),
      fetchButton_(new QPushButton(QString::fromUtf8("主动获取"), this)),
      clearButton_(new QPushButton(QString::fromUtf8("清空"), this)),
      capturedList_(new QTreeWidget(this)) {
  tabs.addTab(this, QString::fromUtf8("DLNA嗅探"));
  startStopButton_->setObjectName("startStopButton");
  fetchButton_->setObjectName("fetchButton");
  clearButton_->setObjectName("clearButton");
  capturedList_->setObjectName("capturedList");
  // The headings, widths 50 and 350, and the rectangles below are the same numbers as
  // capturedListColumns and the sniff entries of pageControls.
  capturedList_->setColumnCount(2);
  capturedList_->setHeaderLabels({"#", "URL"});
  capturedList_->setColumnWidth(0, 50);
  capturedList_->setColumnWidth(1, 350);
  capturedList_->setRootIsDecorated(false);
  capturedList_->setUniformRowHeights(true);
  capturedList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With stretching off, the URL column keeps its 350 width instead of filling the list.
  capturedList_->header()->setStretchLastSection(false);
  tabs.place(startStopButton_, QRect(12, 23, 80, 32));
  tabs.place(fetchButton_, QRect(12, 75, 80, 32));
  tabs.place(clearButton_, QRect(12, 129, 80, 32));
  tabs.place(capturedList_, QRect(108, 22, 440, 144));

  connect(startStopButton_, &QPushButton::clicked, this, &SniffPage::startStopClicked);
  connect(fetchButton_, &QPushButton::clicked, this, &SniffPage::fetchClicked);
  connect(clearButton_, &QPushButton::clicked, this, &SniffPage::clearClicked);
  // The double-click slot reads the current selection rather than the clicked item.
  connect(capturedList_, &QTreeWidget::itemDoubleClicked, this, &SniffPage::listDoubleClicked);
}

void SniffPage::addCapturedUrl(const std::string& url) {
  // The GUI thread may be the one waiting for this capture's answer: a push
  // from the push page to the program's own renderer.
  gate_.post([this, url] { addRow(url); });
}

void SniffPage::addRow(const std::string& url) {
  const int number = ++state_.capturedRowCount;
  // Passing the list as the parent appends the item as a new top-level row, and the list owns it.
  auto* row = new QTreeWidgetItem(capturedList_);
  row->setText(0, QString::number(number));
  row->setText(1, QString::fromStdString(gbkToUtf8(url)));
}

void SniffPage::startStopClicked() {
  // The caption is the state: "启动" means stopped. If the caption text changes, this test must
  // change with it.
  if (startStopButton_->text() == QString::fromUtf8(kStartCaption)) {
    if (!startRenderer(state_, utf8ToGbk("Morla小站"), [this](const std::string& uri) { addCapturedUrl(uri); })) {
      showMessage(utf8ToGbk("本地服务器创建失败"));
      return;
    }
    startStopButton_->setText(QString::fromUtf8(kStopCaption));
  } else {
    stopRenderer(state_);
    startStopButton_->setText(QString::fromUtf8(kStartCaption));
  }
}

void SniffPage::fetchClicked() {
  std::string uri;
  {
    BusyCursor busy;
    // With no selected row, -1 + 1 asks for device 0, which names no device.
    uri = fetchCurrentUri(*state_.deviceList, selectedDeviceRow_() + 1);
  }
  if (!uri.empty()) addRow(uri);
}

void SniffPage::clearClicked() {
  state_.capturedRowCount = 0;
  // clear() deletes every row item; the numbering restarts at 1.
  capturedList_->clear();
}

void SniffPage::listDoubleClicked() {
  const QList<QTreeWidgetItem*> selected = capturedList_->selectedItems();
  if (selected.isEmpty()) return;
  // Column 1 already holds the URL converted to UTF-8.
  QGuiApplication::clipboard()->setText(selected.first()->text(1));
  showMessage(utf8ToGbk("已复制"));
}

}  // namespace tavrin
