// The native window under wine on the test LAN's host, driven in-process as
// the Qt window's GUI tests drive theirs: the state and the window made as
// tavrin.exe makes them (real message boxes, real drop target), controls
// found by id and sent the messages a user's clicks send, texts read back.
// The fixture renderers on tv and tv2 and the phone app are started by
// run_win32_window_lan_test.sh, which this program tells, one line each on
// standard output, when it is ready for the next step:
//   sniff-ready          the sniffing renderer runs: cast two URLs to it
//   shot push|sniff      the page is shown: take a screenshot, then create
//                        the file <handshake dir>\<page>.done
// and which checks afterwards what the fixtures saw. The window is made once,
// for the tests of its suite, which run in order: start-up, the push page,
// the sniff page, closing.
//   win32_window_lan_test [GTEST OPTIONS] HANDSHAKE_DIR [--shots]
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/startup_sequence.h"
#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "win32_window/win32_file_drop_target.h"
#include "win32_window/win32_main_window.h"
#include "win32_window/win32_message_box.h"
#include "win32_window/win32_sniff_page.h"
#include "win32_window/win32_thread_gate.h"
#include "text/wide_text.h"
#include "tavrin_version.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// From the command line: where the driver's handshake files appear, and
// whether the pages are photographed.
std::wstring handshakeFolder;
bool takeShots = false;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Runs the thread's messages until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Closes every message box "信息：" the program shows, as a user who reads
// it and clicks OK, and keeps its text and caption.
class BoxReader {
 public:
  BoxReader() : thread_([this] { watch(); }) {}
  ~BoxReader() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  void watch() {
    while (!stop_) {
      if (HWND box = FindWindowW(L"#32770", L"信息：")) {
        // The text of a message box is its static control 0xFFFF.
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          texts_.push_back(tavrin::utf8FromWide(text));
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (!stop_ && IsWindow(box)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Session {
 public:
  Session() {
    tavrin::initAppState(state, std::make_unique<tavrin::Win32FileDropTarget>());
    tavrin::setMessageSink(tavrin::messageBoxSink(gate));
    window = std::make_unique<tavrin::Win32MainWindow>(state, gate);
    window->show([this] {
      // The machine's firewall and services are not the test's.
      tavrin::StartupSteps steps = tavrin::realStartupSteps();
      steps.ensureFirewallRule = [](const std::string&, const std::string&) { return true; };
      steps.stopSsdpServices = [] { return true; };
      tavrin::onMainWindowCreated(state, *window, steps);
      started = true;
    });
  }
  ~Session() {
    window->beginExit();
    tavrin::shutdownAppState(state);
    tavrin::setMessageSink(nullptr);
  }

  HWND control(int id) const { return GetDlgItem(window->handle(), id); }
  std::string text(int id) const { return tavrin::controlText(control(id)); }
  // What a click on the button sends to the window.
  void click(int id) {
    SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control(id)));
  }
  void selectTab(int page) {
    HWND tabs = control(tavrin::kTabsId);
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    NMHDR header{tabs, static_cast<UINT_PTR>(tavrin::kTabsId), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window->handle(), WM_NOTIFY, tavrin::kTabsId, reinterpret_cast<LPARAM>(&header));
  }

  int comboCount() const { return static_cast<int>(SendMessageW(control(tavrin::kDeviceComboId), CB_GETCOUNT, 0, 0)); }
  std::string comboText(int row) const {
    wchar_t text[512] = {};
    SendMessageW(control(tavrin::kDeviceComboId), CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return tavrin::utf8FromWide(text);
  }
  int comboRowNamed(const std::string& name) const {
    for (int row = 0; row < comboCount(); ++row) {
      if (comboText(row) == name) return row;
    }
    return -1;
  }

  int listCount() const { return static_cast<int>(SendMessageW(control(tavrin::kCapturedListId), LVM_GETITEMCOUNT, 0, 0)); }
  std::string listText(int row, int column) const {
    wchar_t text[2048] = {};
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = 2048;
    SendMessageW(control(tavrin::kCapturedListId), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&cell));
    return tavrin::utf8FromWide(text);
  }

  tavrin::AppState state;
  tavrin::Win32ThreadGate gate;
  std::unique_ptr<tavrin::Win32MainWindow> window;
  bool started = false;
};

// A drop of the files as the shell posts it: a DROPFILES block with the
// wide paths, each ended by a zero, and a zero after the last.
HDROP shellDrop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::wstring writeTempFile(const std::wstring& name, size_t bytes) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string content(bytes, 'v');
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

std::string fileText(const std::wstring& path) {
  std::string text;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

std::string clipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = tavrin::utf8FromWide(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The gate that hands other threads' work to the GUI thread: work waited
// for runs there, posted work runs in order, and closing releases a caller
// whose work had not begun, without running it.
void gateChecks() {
  tavrin::Win32ThreadGate gate;
  const DWORD guiThread = GetCurrentThreadId();
  DWORD ranOn = 0;
  std::atomic<bool> returned{false};
  bool ran = false;
  std::thread caller([&] {
    ran = gate.run([&] { ranOn = GetCurrentThreadId(); });
    returned = true;
  });
  pumpUntil([&] { return returned.load(); }, seconds(10));
  caller.join();
  EXPECT_TRUE(ran && ranOn == guiThread) << "work waited for runs on the GUI thread";

  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) gate.post([&order, i] { order.push_back(i); });
  });
  poster.join();
  pumpUntil([&] { return order.size() == 100; }, seconds(10));
  bool inOrder = order.size() == 100;
  for (size_t i = 0; inOrder && i < order.size(); ++i) inOrder = order[i] == static_cast<int>(i);
  EXPECT_TRUE(inOrder) << "posted work runs in the order posted";

  // The GUI thread does not run its messages: the caller waits until the
  // gate closes, and its work never runs.
  std::atomic<bool> late{false};
  std::atomic<bool> released{false};
  std::thread waiting([&] {
    const bool done = gate.run([&] { late = true; });
    released = !done;
  });
  Sleep(200);
  gate.close();
  waiting.join();
  gate.post([&] { late = true; });
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(released && !late) << "closing the gate releases its callers and drops their work";
}

// Closes the window as its close box does and runs the thread's messages
// until the loop would end.
bool closeEndsTheLoop(Session& session) {
  PostMessageW(session.window->handle(), WM_CLOSE, 0, 0);
  const auto deadline = Clock::now() + seconds(10);
  while (Clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return !IsWindowVisible(session.window->handle());
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return false;
}

// The drop target on a window of its own: the message filter step follows
// the version name, and uninstall gives the window back as it was.
void dropTargetChecks() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const LONG_PTR procedure = GetWindowLongPtrW(window, GWLP_WNDPROC);
  std::vector<std::string> dropped;
  {
    tavrin::Win32FileDropTarget target([] { return std::string("Windows XP Professional"); });
    target.install(window, [&](const std::string& paths) { dropped.push_back(paths); });
    EXPECT_TRUE(target.liftedMessages().empty()) << "on Windows XP the message filter is left alone";
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
        << "an installed target accepts dropped files";
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(shellDrop({L"C:\\a b.mp4", L"C:\\视频\\c.mkv"})), 0);
    EXPECT_TRUE(dropped == std::vector<std::string>{"C:\\a b.mp4\r\nC:\\视频\\c.mkv"})
        << "the dropped paths reach the callback as UTF-8, joined by CR LF";
  }
  EXPECT_TRUE(GetWindowLongPtrW(window, GWLP_WNDPROC) == procedure &&
              !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
      << "a destroyed target gives the window its procedure back and refuses drops";
  tavrin::Win32FileDropTarget target([] { return std::string("Windows 7 Ultimate"); });
  target.install(window, [](const std::string&) {});
  EXPECT_TRUE((target.liftedMessages() == std::vector<UINT>{0x0233, 0x004A, 0x0049}))
      << "elsewhere WM_DROPFILES, WM_COPYDATA and 0x0049 pass the message filter";
  target.uninstall();
  DestroyWindow(window);
}

// Says the page is ready for its screenshot and waits for the driver.
void screenshot(Session& session, const std::wstring& handshake, const std::string& page) {
  // Active, as a window the user works in (message boxes took the focus).
  SetForegroundWindow(session.window->handle());
  pumpUntil([] { return false; }, std::chrono::milliseconds(500));
  say("shot " + page);
  const std::wstring done = handshake + L"\\" + tavrin::wideFromUtf8(page) + L".done";
  pumpUntil([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, seconds(30));
}

// The boxes shown since `before` boxes had been.
std::vector<std::string> boxesSince(const BoxReader& boxes, size_t before) {
  std::vector<std::string> texts = boxes.texts();
  return std::vector<std::string>(texts.begin() + static_cast<long>(std::min(before, texts.size())), texts.end());
}

bool waitForBoxes(const BoxReader& boxes, size_t count) {
  return pumpUntil([&] { return boxes.texts().size() >= count; }, seconds(10));
}

void pushPage(Session& session, BoxReader& boxes, bool shots, const std::wstring& handshake) {
  using namespace tavrin;
  const bool listed = pumpUntil([&] { return session.comboCount() == 2; }, seconds(30));
  EXPECT_TRUE(listed) << "both fixture renderers are listed (" + std::to_string(session.comboCount()) + " rows)";
  EXPECT_TRUE(SendMessageW(session.control(kDeviceComboId), CB_GETCURSEL, 0, 0) == 0)
      << "the first renderer found is selected";
  EXPECT_TRUE(session.comboRowNamed("tv 电视 1") >= 0 && session.comboRowNamed("tv2 电视 1") >= 0)
      << "the rows are named by friendly name: " + session.comboText(0) + " / " + session.comboText(1);

  // "N" empties the box and searches again: both come back, the first
  // one found selected again.
  session.click(kSearchButtonId);
  EXPECT_TRUE(session.comboCount() == 0) << "N empties the device box";
  const bool again = pumpUntil([&] { return session.comboCount() == 2; }, seconds(30));
  EXPECT_TRUE(again && SendMessageW(session.control(kDeviceComboId), CB_GETCURSEL, 0, 0) == 0)
      << "after N both renderers are listed again and the first is selected";
  const int tv = session.comboRowNamed("tv 电视 1");
  const int faulty = session.comboRowNamed("tv2 电视 1");
  if (tv < 0 || faulty < 0) return;

  SendMessageW(session.control(kDeviceComboId), CB_SETCURSEL, static_cast<WPARAM>(tv), 0);
  // The player on tv fetches what it is told to play, one thing after
  // another: a port nobody listens on refuses at once, so that the file
  // dropped next is fetched without waiting for a time-out.
  SetWindowTextW(session.control(kUrlEditId), L"http://10.77.0.1:9/live/a.m3u8");
  size_t before = boxes.texts().size();
  session.click(kPushButtonId);
  waitForBoxes(boxes, before + 1);
  EXPECT_TRUE(boxesSince(boxes, before) == std::vector<std::string>{"完成"}) << "a push to tv says 完成";

  SendMessageW(session.control(kDeviceComboId), CB_SETCURSEL, static_cast<WPARAM>(faulty), 0);
  before = boxes.texts().size();
  session.click(kPushButtonId);
  waitForBoxes(boxes, before + 1);
  const std::vector<std::string> refused = boxesSince(boxes, before);
  EXPECT_TRUE(refused.size() == 1 && refused[0].rfind("推送失败：", 0) == 0)
      << "a push the renderer refuses says why: " + (refused.empty() ? std::string("(no box)") : refused[0]);

  // Files dropped from the shell: two are refused, one is pushed.
  const std::wstring first = writeTempFile(L"tavrin 拖入 1.mp4", 200000);
  const std::wstring second = writeTempFile(L"tavrin 拖入 2.mp4", 1000);
  before = boxes.texts().size();
  PostMessageW(session.window->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(shellDrop({first, second})), 0);
  waitForBoxes(boxes, before + 1);
  EXPECT_TRUE(boxesSince(boxes, before) == std::vector<std::string>{"请只拖入一个文件"})
      << "a drop of two files is refused";
  SendMessageW(session.control(kDeviceComboId), CB_SETCURSEL, static_cast<WPARAM>(tv), 0);
  before = boxes.texts().size();
  PostMessageW(session.window->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(shellDrop({first})), 0);
  waitForBoxes(boxes, before + 1);
  EXPECT_TRUE(boxesSince(boxes, before) == std::vector<std::string>{"完成"}) << "a drop of one file pushes it to tv";

  SetWindowTextW(session.control(kUrlEditId), L"http://10.77.0.9/live/节目.m3u8");
  if (shots) screenshot(session, handshake, "push");
}

void sniffPage(Session& session, BoxReader& boxes, bool shots, const std::wstring& handshake) {
  using namespace tavrin;
  session.selectTab(1);
  EXPECT_TRUE(IsWindowVisible(session.control(kCapturedListId)) && !IsWindowVisible(session.control(kUrlEditId)))
      << "the sniff tab shows its page and hides the push page";
  session.click(kStartStopButtonId);
  EXPECT_TRUE(session.text(kStartStopButtonId) == "停止") << "启动 starts the renderer and becomes 停止";
  say("sniff-ready");
  const bool captured = pumpUntil([&] { return session.listCount() == 2; }, seconds(40));
  EXPECT_TRUE(captured) << "the phone's two casts are listed (" + std::to_string(session.listCount()) + " rows)";
  if (session.listCount() != 2) return;
  EXPECT_TRUE(session.listText(0, 0) == "1" && session.listText(0, 1) == "http://10.77.0.9/cast/a.m3u8" &&
            session.listText(1, 0) == "2" && session.listText(1, 1) == "http://10.77.0.9/cast/b.m3u8?x=1&y=2")
      << "rows are numbered in the order cast: " + session.listText(0, 1) + " / " + session.listText(1, 1);
  if (shots) screenshot(session, handshake, "sniff");

  // A double-click on row 2 copies its URL.
  HWND list = session.control(kCapturedListId);
  LVITEMW chosen{};
  chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&chosen));
  NMHDR header{list, static_cast<UINT_PTR>(kCapturedListId), static_cast<UINT>(NM_DBLCLK)};
  const size_t before = boxes.texts().size();
  SendMessageW(session.window->handle(), WM_NOTIFY, kCapturedListId, reinterpret_cast<LPARAM>(&header));
  waitForBoxes(boxes, before + 1);
  EXPECT_TRUE(boxesSince(boxes, before) == std::vector<std::string>{"已复制"}) << "a double-click says 已复制";
  EXPECT_TRUE(clipboardText() == "http://10.77.0.9/cast/b.m3u8?x=1&y=2")
      << "the clipboard holds row 2's URL: " + clipboardText();

  // The context menu's commands on row 2 and on the whole list.
  size_t shown = boxes.texts().size();
  session.window->sniffPage().runMenuCommand(kCopyPlayerCommandCommand);
  waitForBoxes(boxes, shown + 1);
  EXPECT_TRUE(clipboardText() == R"(mpv --user-agent="Tavrin-phone-fixture/1.0" -- "http://10.77.0.9/cast/b.m3u8?x=1&y=2")")
      << "the player command with the cast's User-Agent is copied: " + clipboardText();
  const std::wstring playlist = writeTempFile(L"tavrin 列表.m3u", 0);
  session.window->sniffPage().setSaveChooser([&] { return tavrin::utf8FromWide(playlist); });
  shown = boxes.texts().size();
  session.window->sniffPage().runMenuCommand(kSavePlaylistCommand);
  waitForBoxes(boxes, shown + 1);
  EXPECT_TRUE(boxesSince(boxes, shown) == std::vector<std::string>{"已保存"}) << "saving the playlist says 已保存";
  EXPECT_TRUE(fileText(playlist).rfind("#EXTM3U\n", 0) == 0 &&
              fileText(playlist).find("http://10.77.0.9/cast/a.m3u8\n") != std::string::npos)
      << "the playlist holds the casts";

  session.click(kClearButtonId);
  EXPECT_TRUE(session.listCount() == 0 && session.state.capturedRowCount == 0)
      << "清空 empties the list and the numbering";
  // 主动获取 asks the renderer selected on the push page (tv) what it plays:
  // the file dropped last, numbered 1 after the clearing.
  session.click(kFetchButtonId);
  EXPECT_TRUE(session.listCount() == 1 && session.listText(0, 0) == "1" &&
            session.listText(0, 1).rfind("http://10.77.0.1:16789/1?", 0) == 0)
      << "主动获取 adds what tv plays: " + (session.listCount() ? session.listText(0, 1) : std::string("(no row)"));
  session.click(kStartStopButtonId);
  EXPECT_TRUE(session.text(kStartStopButtonId) == "启动") << "停止 stops the renderer and becomes 启动";
}

// The window, made once as tavrin.exe makes it, for the suite's tests in
// the order they stand: each page goes on from where the one before left.
class Win32WindowOnLan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    boxes_ = std::make_unique<BoxReader>();
    session_ = std::make_unique<Session>();
  }
  static void TearDownTestSuite() {
    session_.reset();
    boxes_.reset();
  }

  static inline std::unique_ptr<BoxReader> boxes_;
  static inline std::unique_ptr<Session> session_;
  BoxReader& boxes = *boxes_;
  Session& session = *session_;
};

TEST(Win32FileDropTarget, FollowsTheVersionNameAndGivesTheWindowBack) { dropTargetChecks(); }

TEST(Win32ThreadGate, RunsWorkOnTheGuiThreadInOrderAndDropsItOnClose) { gateChecks(); }

TEST_F(Win32WindowOnLan, StartsUp) {
  EXPECT_TRUE(GetWindowLongPtrW(session.window->handle(), GWL_STYLE) & WS_VISIBLE) << "the window is shown";
  EXPECT_TRUE(tavrin::controlText(session.window->handle()) == std::string("Tavrin V") + tavrin::kTavrinVersion)
      << "the caption is Tavrin V and the version";
  EXPECT_TRUE(pumpUntil([&] { return session.started; }, seconds(60))) << "the start-up sequence ran";
  EXPECT_TRUE(session.state.mediaServerPort == 16789) << "the media server took 16789";
  EXPECT_TRUE(boxes.texts().empty()) << "start-up showed no message";
}

TEST_F(Win32WindowOnLan, PushPage) { pushPage(session, boxes, takeShots, handshakeFolder); }

TEST_F(Win32WindowOnLan, SniffPage) { sniffPage(session, boxes, takeShots, handshakeFolder); }

TEST_F(Win32WindowOnLan, ClosingEndsTheMessageLoop) {
  EXPECT_TRUE(closeEndsTheLoop(session)) << "closing the window ends the message loop";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: win32_window_lan_test [GTEST OPTIONS] HANDSHAKE_DIR [--shots]\n");
    return 2;
  }
  handshakeFolder = tavrin::wideFromUtf8(argv[1]);
  takeShots = argc > 2 && std::string(argv[2]) == "--shots";
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
