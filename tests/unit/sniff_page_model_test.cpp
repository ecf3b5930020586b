// The sniff page as both windows show it, against a fake view: the
// renderer's start and stop with the caption, captured rows numbered from 1
// and again after "清空", "主动获取", the tooltip lines, the copies and the
// playlist, and what the user is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/sniff_page_model.h"
#include "fixtures/message_collector.h"
#include "fixtures/page_view_fakes.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::CountingBusyIndicator;
using testing::FakeThreadGate;
using testing::MessageCollector;
using Strings = std::vector<std::string>;

class FakeSniffView : public SniffPageView {
 public:
  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busy; }
  void setStartStopCaption(const std::string& text) override { caption = text; }
  void appendCaptureRow(const CaptureRow& row) override { rows.push_back(row); }
  void clearCaptureRows() override {
    rows.clear();
    selected = -1;
  }
  int selectedCaptureRow() const override { return selected; }
  void copyToClipboard(const std::string& text) override { clipboard = text; }
  std::string choosePlaylistPath() override { return playlistPath; }

  // The rows as "number url".
  Strings shown() const {
    Strings texts;
    for (const CaptureRow& row : rows) texts.push_back(std::to_string(row.number) + " " + row.url);
    return texts;
  }

  FakeThreadGate gate_;
  CountingBusyIndicator busy;
  std::string caption = kStartCaption;
  std::vector<CaptureRow> rows;
  int selected = -1;
  std::string clipboard;
  std::string playlistPath;
};

CastCapture cast(const std::string& url, const std::string& title = "", const std::string& userAgent = "") {
  CastCapture capture;
  capture.url = utf8ToGbk(url);
  capture.title = utf8ToGbk(title);
  capture.userAgent = utf8ToGbk(userAgent);
  capture.time = std::chrono::system_clock::now();
  return capture;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The page on a fresh state, with a renderer that starts when `portFree`
// and hands its capture routine to the test, and a device that plays
// `playing`.
class SniffPageModelTest : public ::testing::Test {
 protected:
  void SetUp() override { initAppState(state); }
  void TearDown() override { shutdownAppState(state); }

  SniffPageSteps recordingSteps() {
    SniffPageSteps steps;
    steps.startRenderer = [this](const std::string& gbkName, std::function<void(const CastCapture&)> capture) {
      asked.push_back("start " + gbkToUtf8(gbkName));
      if (!portFree) return false;
      captureRoutine = std::move(capture);
      return true;
    };
    steps.stopRenderer = [this] { asked.push_back("stop"); };
    steps.fetchCurrentUri = [this](int device) {
      asked.push_back("fetch " + std::to_string(device) + (view.busy.depth == 1 ? " busy" : " not busy"));
      return utf8ToGbk(playing);
    };
    return steps;
  }

  // Casts to the running renderer, as its capture thread hands them over,
  // and lets the GUI thread take the rows.
  void castAll(const std::vector<CastCapture>& casts) {
    for (const CastCapture& capture : casts) captureRoutine(capture);
    view.gate_.runPosted();
  }

  AppState state;
  FakeSniffView view;
  MessageCollector messages;
  Strings asked;
  bool portFree = true;
  std::function<void(const CastCapture&)> captureRoutine;
  std::string playing;
  int selectedDeviceRow = 0;
  SniffPageModel page{state, view, [this] { return selectedDeviceRow; }, recordingSteps()};
};

TEST_F(SniffPageModelTest, StartAndStopToggleTheCaptionAndAFailedStartKeepsIt) {
  portFree = false;
  page.startStopClicked();
  EXPECT_EQ(view.caption, "启动");
  EXPECT_EQ(messages.messages(), Strings{"本地服务器创建失败"});
  portFree = true;
  page.startStopClicked();
  EXPECT_EQ(view.caption, "停止");
  page.startStopClicked();
  EXPECT_EQ(view.caption, "启动");
  page.startStopClicked();
  EXPECT_EQ(view.caption, "停止");
  EXPECT_EQ(asked, (Strings{"start Morla小站", "start Morla小站", "stop", "start Morla小站"}));
  EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(SniffPageModelTest, CastsBecomeRowsNumberedFromOneAgainAfterClearing) {
  page.startStopClicked();
  captureRoutine(cast("http://10.0.0.9/a.m3u8"));
  // The capture thread never waits for the GUI thread: the row is posted.
  EXPECT_TRUE(view.rows.empty());
  castAll({cast("http://10.0.0.9/b.m3u8?x=1&y=2"), cast("http://10.0.0.9/a.m3u8")});
  EXPECT_EQ(view.shown(), (Strings{"1 http://10.0.0.9/a.m3u8", "2 http://10.0.0.9/b.m3u8?x=1&y=2",
                                   "3 http://10.0.0.9/a.m3u8"}));
  EXPECT_EQ(state.capturedRowCount, 3);

  // Stopping keeps the rows; clearing starts the numbering again.
  page.startStopClicked();
  EXPECT_EQ(view.rows.size(), 3u);
  page.clearClicked();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(state.capturedRowCount, 0);
  page.startStopClicked();
  castAll({cast("http://10.0.0.9/c.m3u8")});
  EXPECT_EQ(view.shown(), Strings{"1 http://10.0.0.9/c.m3u8"});
}

TEST_F(SniffPageModelTest, FetchAsksTheChosenDeviceAndAddsWhatItPlaysAsTheNextRow) {
  // Nothing played: nothing is added, nothing said.
  page.fetchClicked();
  selectedDeviceRow = -1;
  playing = "http://10.0.0.9/x.m3u8";
  // No device chosen asks device 0, which names none.
  page.fetchClicked();
  page.startStopClicked();
  castAll({cast("http://10.0.0.9/cast.m3u8")});
  selectedDeviceRow = 1;
  page.fetchClicked();
  EXPECT_EQ(asked, (Strings{"fetch 1 busy", "fetch 0 busy", "start Morla小站", "fetch 2 busy"}));
  EXPECT_EQ(view.shown(), (Strings{"1 http://10.0.0.9/x.m3u8", "2 http://10.0.0.9/cast.m3u8",
                                   "3 http://10.0.0.9/x.m3u8"}));
  EXPECT_EQ(view.busy.depth, 0);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SniffPageModelTest, TooltipTellsWhatTheCastCarriedLeavingOutWhatItDidNot) {
  page.startStopClicked();
  CastCapture full = cast("http://10.0.0.9/a.mp4", "节目 Tom & Jerry <i>", "Phone/1.0");
  full.sender = "10.0.0.3";
  full.protocolInfo = "http-get:*:video/mp4:*";
  // 2026-06-15 12:00:37 UTC: the seconds and the year are the same in every
  // time zone.
  full.time = std::chrono::system_clock::from_time_t(1781524837);
  castAll({full, cast("http://10.0.0.9/plain.mp4")});
  ASSERT_EQ(view.rows.size(), 2u);
  const Strings& lines = view.rows[0].tooltipLines;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "标题: 节目 Tom & Jerry <i>");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("时间: 2026-06-1[456] \\d\\d:\\d\\d:37"))) << lines[1];
  EXPECT_EQ(lines[2], "来源: 10.0.0.3");
  EXPECT_EQ(lines[3], "User-Agent: Phone/1.0");
  EXPECT_EQ(lines[4], "protocolInfo: http-get:*:video/mp4:*");
  ASSERT_EQ(view.rows[1].tooltipLines.size(), 1u);
  EXPECT_EQ(view.rows[1].tooltipLines[0].rfind("时间: ", 0), 0u);
}

TEST_F(SniffPageModelTest, ChosenRowCopiesItsUrlOrPlayerCommand) {
  page.startStopClicked();
  // Nothing to copy yet.
  page.copyUrl();
  EXPECT_FALSE(page.rowChosen() || page.hasRows());
  castAll({cast("http://10.0.0.9/a.m3u8", "", "Phone/1.0"), cast("http://10.0.0.9/b.m3u8?x=1&y=2")});
  page.copyUrl();
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_TRUE(page.hasRows());
  EXPECT_FALSE(page.rowChosen());

  view.selected = 1;
  EXPECT_TRUE(page.rowChosen());
  page.copyUrl();
  EXPECT_EQ(view.clipboard, "http://10.0.0.9/b.m3u8?x=1&y=2");
  view.selected = 0;
  page.copyPlayerCommand();
#ifdef _WIN32
  EXPECT_EQ(view.clipboard, R"(mpv --user-agent="Phone/1.0" -- "http://10.0.0.9/a.m3u8")");
#else
  EXPECT_EQ(view.clipboard, "mpv --user-agent='Phone/1.0' -- 'http://10.0.0.9/a.m3u8'");
#endif
  EXPECT_EQ(messages.messages(), (Strings{"已复制", "已复制"}));
}

// A proxy on the phone is of use off the phone only at the phone's address:
// the row and its copied link stay as cast, the command and playlist do not.
TEST_F(SniffPageModelTest, APhonesLoopbackUrlIsPlayedAndSavedAtThePhone) {
  page.startStopClicked();
  CastCapture proxied = cast("http://127.0.0.1:8080/live/a.m3u8?k=1", "", "Phone/1.0");
  proxied.sender = "10.77.0.3";
  castAll({proxied});
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].url, "http://127.0.0.1:8080/live/a.m3u8?k=1");
  view.selected = 0;
  page.copyUrl();
  EXPECT_EQ(view.clipboard, "http://127.0.0.1:8080/live/a.m3u8?k=1");
  page.copyPlayerCommand();
#ifdef _WIN32
  EXPECT_EQ(view.clipboard, R"(mpv --user-agent="Phone/1.0" -- "http://10.77.0.3:8080/live/a.m3u8?k=1")");
#else
  EXPECT_EQ(view.clipboard, "mpv --user-agent='Phone/1.0' -- 'http://10.77.0.3:8080/live/a.m3u8?k=1'");
#endif
  const std::string path = ::testing::TempDir() + "tavrin-sniff-page-loopback.m3u";
  view.playlistPath = path;
  page.savePlaylist();
  EXPECT_EQ(fileText(path), "#EXTM3U\n#EXTINF:-1,a.m3u8\nhttp://10.77.0.3:8080/live/a.m3u8?k=1\n");
  std::remove(path.c_str());
}

TEST_F(SniffPageModelTest, EveryRowIsSavedAsAPlaylistAndSavedOrFailedIsSaid) {
  page.savePlaylist();
  page.startStopClicked();
  castAll({cast("http://10.0.0.9/a.m3u8", "节目 A"), cast("http://10.0.0.9/v/clip.mp4")});
  // Cancelled: nothing written, nothing said.
  page.savePlaylist();
  EXPECT_TRUE(messages.messages().empty());

  const std::string path = ::testing::TempDir() + "tavrin-sniff-page-model.m3u";
  view.playlistPath = path;
  page.savePlaylist();
  EXPECT_EQ(fileText(path),
            "#EXTM3U\n#EXTINF:-1,节目 A\nhttp://10.0.0.9/a.m3u8\n#EXTINF:-1,clip.mp4\nhttp://10.0.0.9/v/clip.mp4\n");
  std::remove(path.c_str());
  view.playlistPath = ::testing::TempDir() + "no-such-directory/tavrin.m3u";
  page.savePlaylist();
  EXPECT_EQ(messages.messages(), (Strings{"已保存", "保存失败"}));
}

}  // namespace
}  // namespace tavrin
