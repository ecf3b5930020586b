// The push page end to end on the test LAN: the window's core on host,
// fixture renderers that record their actions and play on tv and tv2.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fixture_renderer_documents.h"
#include "gui/gui_session.h"

namespace tavrin::testing {
namespace {

using Strings = std::vector<std::string>;
using std::chrono::seconds;

// Drops the files on the window as a file manager does.
void dropFiles(QWidget& window, const std::vector<std::string>& paths) {
  // The drag-enter goes first and must be accepted before the drop is sent; both events point at
  // the one QMimeData on the stack, which outlives them because the sends are synchronous.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

std::string writeFile(const std::string& name, size_t bytes) {
  // Overwrites any earlier file of that name with `bytes` copies of 'v', the content the fetch
  // test fingerprints again.
  const std::string path = "/tmp/" + name;
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'v');
  return path;
}

class PushPageLan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hasLocalAddress(kHostAddress)) << "runs on the test LAN's host";
    // The player is up and has printed "ready " before the session starts, so the start-up search
    // can find it.
    tv = startPlayer("tv");
    session.start();
    // The failure message gives the device list's size and the player's output for diagnosis.
    ASSERT_TRUE(waitFor([&] { return session.deviceCombo()->count() == 1; }, seconds(10)))
        << session.state.deviceList->count() << " devices; " << tv->lines().size() << " lines from the player";
  }

  // Members are destroyed in reverse order, so the player process goes before the session exits.
  GuiSession session;
  std::unique_ptr<LanProcess> tv;
};

// The discovered renderers reach the box by name, and "N" searches again.
TEST_F(PushPageLan, FirstRendererIsRowZeroAndSelected) {
  QComboBox* combo = session.deviceCombo();
  EXPECT_EQ(combo->itemText(0).toStdString(), "tv 电视 1");
  EXPECT_EQ(combo->currentIndex(), 0);

  auto tv2 = startPlayer("tv2");
  session.click("searchButton");
  // A new search empties the box at once, before any renderer answers.
  EXPECT_EQ(combo->count(), 0);
  EXPECT_TRUE(waitFor([&] { return combo->count() == 2; }, seconds(10)));
  // After both renderers return, the selection is back on row zero.
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(session.state.deviceList->count(), 2);
}

TEST_F(PushPageLan, PushSendsSetUriThenPlayAndSaysDone) {
  const std::string url = "http://10.77.0.9/live/a.m3u8?x=1&y=2";
  session.find<QLineEdit>("urlEdit")->setText(QString::fromStdString(url));
  session.click("pushButton");
  // Waiting through waitForLines keeps the GUI thread processing events while the push's worker
  // waits on it.
  ASSERT_TRUE(waitForLines(*tv, "action ", 2, seconds(5)));
  std::vector<std::string> actions;
  for (const std::string& line : tv->lines()) {
    if (line.rfind("action ", 0) == 0) actions.push_back(line);
  }
  // The renderer records the URI as it stood in the SOAP body, so the query's & arrives escaped as
  // &amp;.
  EXPECT_EQ(actions, (Strings{"action 1 SetAVTransportURI http://10.77.0.9/live/a.m3u8?x=1&amp;y=2", "action 1 Play"}));
  EXPECT_EQ(session.messages.messages(), Strings{"完成"});
}

TEST_F(PushPageLan, DroppedFileIsFetchedByTheRendererFromTheMediaServer) {
  const std::string path = writeFile("tavrin-gui-drop.mp4", 123457);
  dropFiles(*session.window, {path});
  ASSERT_TRUE(waitForLines(*tv, "fetched ", 1, seconds(10)));
  const std::string fetched = *tv->waitForLine("fetched ", seconds(1));
  // The whole file, byte for byte, from the program's media server.
  const std::string prefix = "fetched 200 123457 " + fingerprint(std::string(123457, 'v')) +
                             " whole http://10.77.0.1:" + std::to_string(session.state.mediaServerPort.load()) + "/1?";
  // rfind at position 0 checks the line starts with the prefix: status 200, 123457 bytes, their
  // fingerprint, "whole", and a URL on the media server's port.
  EXPECT_EQ(fetched.rfind(prefix, 0), 0u) << fetched;
  EXPECT_EQ(session.state.selectedMediaPath.get(), path);
  EXPECT_EQ(session.messages.messages(), Strings{"完成"});
}

TEST_F(PushPageLan, TwoDroppedFilesAreRefused) {
  dropFiles(*session.window, {writeFile("tavrin-gui-a.mp4", 10), writeFile("tavrin-gui-b.mp4", 10)});
  EXPECT_TRUE(waitFor([&] { return !session.messages.messages().empty(); }, seconds(2)));
  // The extra 300 ms give a second message or a late push time to show up before the counts are
  // checked.
  QTest::qWait(300);
  EXPECT_EQ(session.messages.messages(), Strings{"请只拖入一个文件"});
  EXPECT_EQ(tv->countLines("action "), 0u);
}

TEST_F(PushPageLan, DropTargetLetsGoOfTheWindowAtExit) {
  EXPECT_TRUE(session.window->acceptDrops());
  EXPECT_EQ(session.dropTarget->liftedMessages(), (std::vector<unsigned>{0x0233, 0x004A, 0x0049}));
  session.exit();
  EXPECT_FALSE(session.window->acceptDrops());
}

TEST(DropTarget, MessageFilterIsLeftAloneOnWindowsXp) {
  QWidget window;
  for (const auto& [version, lifted] : std::vector<std::pair<std::string, size_t>>{
           {"Windows XP Professional", 0}, {"Windows 7", 3}, {"", 3}, {"Windows X", 3}}) {
    // The init-capture copies the string, since a structured binding cannot be captured directly
    // before C++20.
    QtFileDropTarget target([version = version] { return version; });
    target.install(&window, [](const std::string&) {});
    // Only the XP string lifts nothing; the empty and unknown strings fall to the same three as
    // Windows 7.
    EXPECT_EQ(target.liftedMessages().size(), lifted) << version;
    EXPECT_TRUE(window.acceptDrops());
  }
  // Each target is destroyed at the end of its iteration, and the window then accepts no drops.
  EXPECT_FALSE(window.acceptDrops());
}

}  // namespace
}  // namespace tavrin::testing
