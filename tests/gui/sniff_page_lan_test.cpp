// The sniff page end to end on the test LAN: the window's core on host,
// the fixture phone app casting from phone, a fixture renderer on tv.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixture_program.h"
#include "gui/gui_session.h"

namespace tavrin::testing {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::seconds;

std::string caption(const GuiSession& session) {
  return session.find<QPushButton>("startStopButton")->text().toStdString();
}

// Casts from the phone to the renderer found by SSDP under "Morla小站";
// the URLs go into the request as they are, so they come XML-escaped.
std::unique_ptr<LanProcess> castByDiscovery(const Strings& escapedUrls) {
  std::vector<std::string> command = {TAVRIN_PHONE_APP, "cast", "--discover", "Morla小站"};
  command.insert(command.end(), escapedUrls.begin(), escapedUrls.end());
  return startOnLan("phone", command);
}

// Waits (processing events) until the phone has cast `count` URLs; how many
// of them the renderer answered with 200.
size_t castsAnswered(const LanProcess& phone, size_t count) {
  waitForLines(phone, "cast ", count, seconds(20));
  return phone.countLines("cast 200 ");
}

class SniffPageLan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hasLocalAddress(kHostAddress)) << "runs on the test LAN's host";
    session.start();
    session.click("startStopButton");
    ASSERT_EQ(caption(session), "停止");
    ASSERT_TRUE(session.state.rendererServer->isRunning());
  }

  GuiSession session;
};

TEST_F(SniffPageLan, CastsBecomeNumberedRowsAndDoubleClickCopies) {
  const Strings urls = {"http://10.77.0.9/a.m3u8", "http://10.77.0.9/b.m3u8?x=1&y=2", "http://10.77.0.9/a.m3u8"};
  auto phone = castByDiscovery({urls[0], "http://10.77.0.9/b.m3u8?x=1&amp;y=2", urls[2]});
  ASSERT_EQ(castsAnswered(*phone, 3), 3u);
  ASSERT_TRUE(session.waitForRows(3));
  EXPECT_EQ(session.capturedRows(), (Strings{"1 " + urls[0], "2 " + urls[1], "3 " + urls[2]}));

  // Double-click row 2: its URL, not its number, goes to the clipboard.
  QTreeWidget* list = session.capturedList();
  session.window->findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
  QTreeWidgetItem* second = list->topLevelItem(1);
  list->setCurrentItem(second);
  QTest::qWait(50);
  ASSERT_TRUE(list->isVisible());
  // A click, then the double-click, as a user's mouse sends them.
  const QPoint at = list->visualItemRect(second).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), urls[1]);
  EXPECT_EQ(session.messages.messages(), Strings{"已复制"});

  session.click("clearButton");
  EXPECT_EQ(list->topLevelItemCount(), 0);

  session.click("startStopButton");
  EXPECT_EQ(caption(session), "启动");
  EXPECT_FALSE(session.state.rendererServer->isRunning());
}

TEST_F(SniffPageLan, FetchAddsTheSelectedRenderersUriWithTheNextNumber) {
  // The program's own renderer answers searches while it runs: the player
  // is found while it is stopped, so that it is the only device.
  session.click("startStopButton");
  auto tv = startPlayer("tv");
  session.click("searchButton");
  ASSERT_TRUE(waitFor([&] { return session.deviceCombo()->count() == 1; }, seconds(10)));
  QTest::qWait(500);
  ASSERT_EQ(session.deviceCombo()->count(), 1);
  session.click("startStopButton");

  session.find<QLineEdit>("urlEdit")->setText("http://10.77.0.9/played.m3u8");
  session.click("pushButton");
  auto phone = castByDiscovery({"http://10.77.0.9/cast.m3u8"});
  ASSERT_EQ(castsAnswered(*phone, 1), 1u);
  ASSERT_TRUE(session.waitForRows(1));
  session.click("fetchButton");
  std::string played;
  for (const std::string& line : tv->lines()) played += line + "\n";
  EXPECT_EQ(session.capturedRows(), (Strings{"1 http://10.77.0.9/cast.m3u8", "2 http://10.77.0.9/played.m3u8"}))
      << played;
}

// The program's own renderer answers its own search and can be chosen on
// the push page: a push to it is captured like any cast, and the window,
// which waits for the renderer's answer, is not what the capture waits for.
TEST_F(SniffPageLan, APushToTheProgramsOwnRendererIsCaptured) {
  session.click("searchButton");
  ASSERT_TRUE(waitFor([&] { return session.deviceCombo()->count() >= 1; }, seconds(10)));
  QTest::qWait(500);
  ASSERT_EQ(session.deviceCombo()->count(), 1);
  ASSERT_EQ(session.deviceCombo()->itemText(0).toStdString(), "Morla小站");
  session.find<QLineEdit>("urlEdit")->setText("http://10.77.0.9/own.m3u8?a=1&b=2");
  session.click("pushButton");
  // A capture that waited for the GUI thread would hold the answer until
  // the control request gave up, and the push would fail.
  EXPECT_EQ(session.messages.messages(), Strings{"完成"});
  ASSERT_TRUE(session.waitForRows(1));
  EXPECT_EQ(session.capturedRows(), Strings{"1 http://10.77.0.9/own.m3u8?a=1&b=2"});
}

TEST_F(SniffPageLan, ThousandConcurrentCastsGiveThousandRowsInNumberOrder) {
  const int port = session.state.rendererPort;
  auto phone = startOnLan("phone", {TAVRIN_PHONE_APP, "cast", controlUrl(port), "http://10.77.0.9/v/", "--count",
                                    "1000", "--clients", "8"});
  ASSERT_TRUE(waitForLines(*phone, "cast-done ", 1, seconds(60)));
  const std::string done = *phone->waitForLine("cast-done ", seconds(1));
  EXPECT_EQ(done.rfind("cast-done 1000 0 ", 0), 0u) << done;
  QTreeWidget* list = session.capturedList();
  ASSERT_TRUE(session.waitForRows(1000));
  ASSERT_EQ(list->topLevelItemCount(), 1000);
  std::set<std::string> urls;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(list->topLevelItem(i)->text(0).toInt(), i + 1);
    urls.insert(list->topLevelItem(i)->text(1).toStdString());
  }
  EXPECT_EQ(urls.size(), 1000u);
  EXPECT_EQ(session.state.capturedRowCount, 1000);
}

// The metadata as phones put it into the SOAP body: DIDL-Lite escaped once,
// so the title's own "&amp;" and "&lt;i&gt;" stand there escaped twice.
const char kEscapedMetadata[] =
    "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
    "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot;&gt;&lt;item id=&quot;1&quot; parentID=&quot;0&quot; "
    "restricted=&quot;1&quot;&gt;&lt;dc:title&gt;节目 Tom &amp;amp; Jerry &amp;lt;i&amp;gt;&lt;/dc:title&gt;&lt;res "
    "protocolInfo=&quot;http-get:*:video/mp4:*&quot;&gt;http://a/1.mp4&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";

// The tooltip as it shows: its rich text rendered to plain lines.
std::string shownTooltip(const QTreeWidgetItem* row) {
  QTextDocument shown;
  shown.setHtml(row->toolTip(1));
  return shown.toPlainText().toStdString();
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Triggers the action while a modal file dialog, once it opens and shows
// the directory with its proposed file name as the selection, is accepted:
// the file is saved there under that name. The dialog is looked for for
// 10 s at most, and a dialog still open then is closed unanswered.
void triggerWithFileDialog(QAction* action, const QString& directory, const QString& proposedName) {
  const QString path = directory + "/" + proposedName;
  bool answered = false;
  int looks = 0;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    const bool lastLook = ++looks > 200;
    if (lastLook) answer.stop();
    if (!dialog) return;
    // The dialog reads its directory in the background, which may still
    // change what it shows as selected.
    if (dialog->directory().absolutePath() != directory) dialog->setDirectory(directory);
    if (dialog->selectedFiles() != QStringList{path}) {
      if (lastLook) static_cast<QDialog*>(dialog)->reject();
      return;
    }
    answered = true;
    answer.stop();
    static_cast<QDialog*>(dialog)->accept();
  });
  answer.start();
  action->trigger();
  EXPECT_TRUE(answered);
}

TEST_F(SniffPageLan, RowTooltipShowsWhatTheCastCarriedAndItsMenuCopiesAndSaves) {
  auto phone = startOnLan("phone", {TAVRIN_PHONE_APP, "cast", "--discover", "Morla小站",
                                    "http://10.77.0.9/a.mp4?x=1&amp;y=2", "--metadata", kEscapedMetadata});
  ASSERT_EQ(castsAnswered(*phone, 1), 1u);
  auto plain = startOnLan("phone", {TAVRIN_PHONE_APP, "cast", controlUrl(session.state.rendererPort),
                                    "http://10.77.0.9/v/clip.mp4"});
  ASSERT_EQ(castsAnswered(*plain, 1), 1u);
  ASSERT_TRUE(session.waitForRows(2));
  // The row text stays the URL alone.
  EXPECT_EQ(session.capturedRows(), (Strings{"1 http://10.77.0.9/a.mp4?x=1&y=2", "2 http://10.77.0.9/v/clip.mp4"}));

  QTreeWidget* list = session.capturedList();
  const std::string tooltip = shownTooltip(list->topLevelItem(0));
  for (const char* line : {"标题: 节目 Tom & Jerry <i>", "来源: 10.77.0.3", "User-Agent: Tavrin-phone-fixture/1.0",
                           "protocolInfo: http-get:*:video/mp4:*", "时间: 20"}) {
    EXPECT_NE(tooltip.find(line), std::string::npos) << line << " in\n" << tooltip;
  }
  EXPECT_EQ(shownTooltip(list->topLevelItem(1)).find("标题"), std::string::npos);

  list->setCurrentItem(list->topLevelItem(0));
  session.find<QAction>("copyUrlAction")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "http://10.77.0.9/a.mp4?x=1&y=2");
  session.find<QAction>("copyPlayerCommandAction")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "mpv --user-agent='Tavrin-phone-fixture/1.0' -- 'http://10.77.0.9/a.mp4?x=1&y=2'");
  EXPECT_EQ(session.messages.messages(), (Strings{"已复制", "已复制"}));

  char directory[] = "/tmp/tavrin-sniff-page-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string path = std::string(directory) + "/tavrin.m3u";
  triggerWithFileDialog(session.find<QAction>("savePlaylistAction"), directory, "tavrin.m3u");
  EXPECT_EQ(fileText(path),
            "#EXTM3U\n#EXTINF:-1,节目 Tom & Jerry <i>\nhttp://10.77.0.9/a.mp4?x=1&y=2\n"
            "#EXTINF:-1,clip.mp4\nhttp://10.77.0.9/v/clip.mp4\n");
  EXPECT_EQ(session.messages.messages(), (Strings{"已复制", "已复制", "已保存"}));
  std::remove(path.c_str());
  rmdir(directory);
}

// A right-click on a row opens the menu with the row chosen; saving needs
// rows, copying a chosen row.
TEST_F(SniffPageLan, ContextMenuOffersTheRowsActions) {
  QTreeWidget* list = session.capturedList();
  session.window->findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
  QTest::qWait(50);
  // Opens the menu at the point, reads its actions (" -" when disabled) and
  // closes it; the menu is looked for for 5 s at most.
  const auto menuAt = [&](const QPoint& at) {
    Strings shown;
    QTimer look;
    look.setInterval(50);
    int looks = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu && ++looks < 100) return;
      look.stop();
      if (!menu) return;
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) shown.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " -"));
      }
      menu->close();
    });
    look.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    look.stop();
    return shown;
  };
  EXPECT_EQ(menuAt(QPoint(5, 5)), (Strings{"复制链接 -", "复制播放命令 -", "全部保存为M3U -"}));

  auto phone = castByDiscovery({"http://10.77.0.9/a.m3u8", "http://10.77.0.9/b.m3u8"});
  ASSERT_EQ(castsAnswered(*phone, 2), 2u);
  ASSERT_TRUE(session.waitForRows(2));
  const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
  EXPECT_EQ(menuAt(second), (Strings{"复制链接", "复制播放命令", "全部保存为M3U"}));
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  session.find<QAction>("copyUrlAction")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "http://10.77.0.9/b.m3u8");
}

// "--complete-renderer" on the window's command line: the page's renderer
// offers the two further services; without it, AVTransport alone.
TEST(SniffPage, CompleteRendererArgumentRunsTheCompleteRenderer) {
  ASSERT_TRUE(hasLocalAddress(kHostAddress)) << "runs on the test LAN's host";
  for (const bool complete : {false, true}) {
    GuiSession session(complete ? std::vector<std::string>{"-platform", "offscreen", "--complete-renderer"}
                                : std::vector<std::string>{"-platform", "offscreen"});
    session.start();
    session.click("startStopButton");
    ASSERT_TRUE(session.state.rendererServer->isRunning());
    const std::string url =
        "http://" + std::string(kHostAddress) + ":" + std::to_string(session.state.rendererPort) + "/description.xml";
    auto phone = startOnLan("phone", {TAVRIN_PHONE_APP, "fetch", url});
    ASSERT_TRUE(waitForLines(*phone, "body ", 1, seconds(10)));
    const std::string description = fromHex(phone->waitForLine("body ", seconds(1))->substr(5));
    EXPECT_NE(description.find("urn:schemas-upnp-org:service:AVTransport:1"), std::string::npos);
    EXPECT_EQ(description.find("urn:schemas-upnp-org:service:RenderingControl:1") != std::string::npos, complete)
        << description;
    auto cast = startOnLan("phone", {TAVRIN_PHONE_APP, "cast", controlUrl(session.state.rendererPort),
                                     "http://10.77.0.9/c.m3u8"});
    ASSERT_EQ(castsAnswered(*cast, 1), 1u);
    ASSERT_TRUE(session.waitForRows(1));
    EXPECT_EQ(session.capturedRows(), Strings{"1 http://10.77.0.9/c.m3u8"});
    session.click("startStopButton");
  }
}

}  // namespace
}  // namespace tavrin::testing
