/*
 * Builds the sniff page: start/stop, fetch and clear buttons beside a two-column report list of
 * captured URLs, with an info tip on each row and a right-click menu for copying and saving. The
 * captures_ vector runs parallel to the list rows, so row i's tip, copy and playlist entry all
 * come from captures_[i]. Casts caught by the local renderer arrive through addCapture, which
 * posts addRow to the GUI thread without waiting, while a fetch adds its row directly. Whether the
 * renderer runs is read from the start/stop button's caption, and row numbers come from the shared
 * state_.capturedRowCount.
 */
#include "win32_window/win32_sniff_page.h"

#include <commdlg.h>

#include <chrono>
#include <ctime>

#include "app/app_state.h"
#include "app/capture_export.h"
#include "win32_window/win32_busy_cursor.h"
#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "control/av_transport.h"
#include "httpserv/renderer_switch.h"
#include "text/message.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// startStopClicked compares the button's text against this caption, so the caption itself records
// whether the renderer is running.
const wchar_t kStartCaption[] = L"启动";
const wchar_t kStopCaption[] = L"停止";

// Capture fields are GBK, so they are converted through UTF-8 to UTF-16 for the controls.
std::wstring fromGbk(const std::string& text) { return wideFromUtf8(gbkToUtf8(text)); }

std::string localTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // A failed conversion gives an empty string, and infoTipOf then leaves the time line out.
  if (localtime_s(&local, &seconds) != 0) return {};
  char text[32];
  // strftime returns 0 if the text would not fit in 32 chars, and that case also gives an empty
  // string. The fixed format needs 19 chars.
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) ? text : "";
}

// What the cast carried, one line each, for the row's info tip. The tip is
// plain text: values from the network are shown as they are, never read as
// markup, and their control characters were taken out when captured.
std::wstring infoTipOf(const CastCapture& capture) {
  // The lines keep this order, and any field whose text is empty is skipped.
  const std::pair<const wchar_t*, std::wstring> lines[] = {
      {L"标题", fromGbk(capture.title)},
      {L"时间", wideFromUtf8(localTimeText(capture.time))},
      {L"来源", fromGbk(capture.sender)},
      {L"User-Agent", fromGbk(capture.userAgent)},
      {L"protocolInfo", fromGbk(capture.protocolInfo)},
  };
  std::wstring shown;
  for (const auto& [name, value] : lines) {
    if (value.empty()) continue;
    // CRLF goes between lines only, so a tip with two values reads "name: value\r\nname: value"
    // with no trailing break.
    if (!shown.empty()) shown += L"\r\n";
    shown += std::wstring(name) + L": " + value;
  }
  return shown;
}

// The common save dialog for a playlist.
std::string choosePlaylistPath(HWND owner) {
  // The buffer is filled with the default file name, and the rest stays NUL, so the dialog opens
  // suggesting that name.
  std::wstring path(MAX_PATH * 4, L'\0');
  const std::wstring initial = L"tavrin.m3u";
  path.replace(0, initial.size(), initial);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // The filter is a list of display/pattern pairs ending in a double NUL. The literal's own
  // terminator supplies the second NUL after the last explicit one.
  dialog.lpstrFilter = L"M3U (*.m3u;*.m3u8)\0*.m3u;*.m3u8\0";
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = L"保存播放列表";
  // If the user types a name without an extension, the dialog adds this one.
  dialog.lpstrDefExt = L"m3u";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetSaveFileNameW(&dialog)) return {};
  return utf8FromWide(path.c_str());
}

bool writeWholeFile(const std::string& utf8Path, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file; the dialog has already asked before overwriting.
  // Share mode 0 locks others out while writing.
  HANDLE file = CreateFileW(wideFromUtf8(utf8Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The write counts as whole only if WriteFile succeeds and every byte is written.
  const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
  // CloseHandle is the left operand, so the handle is closed even after a failed write. The result
  // is false if either step fails.
  return CloseHandle(file) && whole;
}

}  // namespace

// selectedDeviceRow reads the push page's device box at click time, and the default save chooser
// opens a dialog owned by the main window.
Win32SniffPage::Win32SniffPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font,
                               std::function<int()> selectedDeviceRow)
    : state_(state),
      gate_(std::move(gate)),
      window_(window),
      selectedDeviceRow_(std::move(selectedDeviceRow)),
      chooseSavePath_([window] { return choosePlaylistPath(window); }) {
  // No WS_VISIBLE here, so these controls start hidden until their tab is shown.
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
  startStopButton_ = createPageControl(window, L"BUTTON", kStartCaption, button, {12, 23, 80, 32}, kStartStopButtonId, font);
  controls_.push_back(startStopButton_);
  controls_.push_back(createPageControl(window, L"BUTTON", L"主动获取", button, {12, 75, 80, 32}, kFetchButtonId, font));
  controls_.push_back(createPageControl(window, L"BUTTON", L"清空", button, {12, 129, 80, 32}, kClearButtonId, font));
  capturedList_ = createPageControl(window, WC_LISTVIEWW, L"",
                                    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                    {108, 22, 440, 144}, kCapturedListId, font, WS_EX_CLIENTEDGE);
  controls_.push_back(capturedList_);
  // LVS_EX_INFOTIP makes the list send LVN_GETINFOTIPW when hovering a row, and full-row select
  // lets a click anywhere on the row pick it.
  SendMessageW(capturedList_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  // Column 0 holds the running number and column 1 the URL; widths are in pixels.
  const std::pair<const wchar_t*, int> columns[] = {{L"#", 50}, {L"URL", 350}};
  int at = 0;
  for (const auto& [heading, width] : columns) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(heading);
    column.cx = width;
    SendMessageW(capturedList_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at++), reinterpret_cast<LPARAM>(&column));
  }
}

void Win32SniffPage::setSaveChooser(SaveChooser chooser) { chooseSavePath_ = std::move(chooser); }

bool Win32SniffPage::handleCommand(int id, int code) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case kStartStopButtonId:
      startStopClicked();
      return true;
    case kFetchButtonId:
      fetchClicked();
      return true;
    case kClearButtonId:
      clearClicked();
      return true;
    default:
      return false;
  }
}

// Only notifications from the captured list are handled; all others are left to the caller.
bool Win32SniffPage::handleNotify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != capturedList_) return false;
  switch (header.code) {
    case NM_DBLCLK:
      copyUrl();
      result = 0;
      return true;
    case LVN_GETINFOTIPW:
      // LVN_GETINFOTIPW carries an NMLVGETINFOTIPW whose first member is this NMHDR, which is why
      // the header can be cast back to it.
      fillInfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header)));
      result = 0;
      return true;
    default:
      return false;
  }
}

void Win32SniffPage::fillInfoTip(NMLVGETINFOTIPW& tip) const {
  // The tip is left untouched for a row outside captures_ or when the list offers no buffer.
  if (tip.iItem < 0 || static_cast<size_t>(tip.iItem) >= captures_.size() || !tip.pszText || tip.cchTextMax <= 0) return;
  const std::wstring text = infoTipOf(captures_[static_cast<size_t>(tip.iItem)]);
  // One slot is kept for the NUL. For example, with cchTextMax 80 and a 120-char tip, 79 chars are
  // copied and the NUL goes at [79].
  const size_t room = static_cast<size_t>(tip.cchTextMax) - 1;
  const size_t length = text.size() < room ? text.size() : room;
  text.copy(tip.pszText, length);
  tip.pszText[length] = L'\0';
}

void Win32SniffPage::addCapture(const CastCapture& capture) {
  // post does not wait, so the capture is copied into the lambda, because the caller's object may
  // be gone by the time it runs. A closed gate drops the work.
  gate_.post([this, capture] { addRow(capture); });
}

void Win32SniffPage::addRow(const CastCapture& capture) {
  // The number comes from the shared count, not the row position, so numbering carries on until
  // Clear resets it.
  const int number = ++state_.capturedRowCount;
  std::wstring numberText = std::to_wstring(number);
  LVITEMW row{};
  row.mask = LVIF_TEXT;
  // Inserting at the current item count appends at the end, keeping the rows in the same order as
  // captures_.
  row.iItem = static_cast<int>(SendMessageW(capturedList_, LVM_GETITEMCOUNT, 0, 0));
  row.pszText = numberText.data();
  const LRESULT index = SendMessageW(capturedList_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
  // If the insert fails, the capture is not stored either, so the rows and captures_ stay
  // parallel.
  if (index < 0) return;
  std::wstring url = fromGbk(capture.url);
  LVITEMW cell{};
  cell.iSubItem = 1;
  cell.pszText = url.data();
  SendMessageW(capturedList_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
  // The capture is stored only after its row exists, so its index in captures_ equals its row
  // index.
  captures_.push_back(capture);
}

int Win32SniffPage::selectedIndex() const {
  // Starting from -1 searches from the top for the first selected row. A row index beyond
  // captures_ also counts as no selection.
  const LRESULT index = SendMessageW(capturedList_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (index < 0 || static_cast<size_t>(index) >= captures_.size()) return -1;
  return static_cast<int>(index);
}

void Win32SniffPage::startStopClicked() {
  if (controlWideText(startStopButton_) == kStartCaption) {
    // The renderer hands each cast to this callback, and addCapture forwards it to the GUI thread.
    // If starting fails, the caption stays as it was.
    if (!startRenderer(state_, utf8ToGbk("Morla小站"), [this](const CastCapture& capture) { addCapture(capture); })) {
      showMessage(utf8ToGbk("本地服务器创建失败"));
      return;
    }
    SetWindowTextW(startStopButton_, kStopCaption);
  } else {
    stopRenderer(state_);
    SetWindowTextW(startStopButton_, kStartCaption);
  }
}

void Win32SniffPage::fetchClicked() {
  CastCapture fetched;
  {
    Win32BusyCursor busy;
    // The device box row is turned into a device-list index by adding 1, matching the push page's
    // rule that row r names device r + 1.
    fetched.url = fetchCurrentUri(*state_.deviceList, selectedDeviceRow_() + 1);
  }
  fetched.time = std::chrono::system_clock::now();
  // A fetch that returns no URL adds no row.
  if (!fetched.url.empty()) addRow(fetched);
}

void Win32SniffPage::clearClicked() {
  // The count, the list and captures_ are reset together, so the next row is numbered 1 and the
  // rows stay parallel to captures_.
  state_.capturedRowCount = 0;
  SendMessageW(capturedList_, LVM_DELETEALLITEMS, 0, 0);
  captures_.clear();
}

void Win32SniffPage::showContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
    // From the keyboard: at the selected row, or the list's corner.
    RECT place{};
    const int selected = selectedIndex();
    // LVM_GETITEMRECT reads the kind of rectangle from left on input; LVIR_BOUNDS asks for the
    // whole row.
    place.left = LVIR_BOUNDS;
    if (selected < 0 ||
        !SendMessageW(capturedList_, LVM_GETITEMRECT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&place))) {
      // With no row, or a failed query, the empty rectangle puts the menu at the list's client
      // origin.
      place = RECT{};
    }
    // The menu opens at the bottom-left of the row.
    POINT corner{place.left, place.bottom};
    ClientToScreen(capturedList_, &corner);
    x = corner.x;
    y = corner.y;
  } else {
    // A right click chooses the row under it first.
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    // LVM_HITTEST takes client coordinates, while WM_CONTEXTMENU gives screen coordinates.
    ScreenToClient(capturedList_, &hit.pt);
    const LRESULT row = SendMessageW(capturedList_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // A click on empty space gives -1 and leaves the selection unchanged.
    if (row >= 0) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(capturedList_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
  }
  // The selection is read after a right click may have moved it, so the copy items follow the row
  // under the mouse.
  const UINT rowChosen = selectedIndex() >= 0 ? MF_ENABLED : MF_GRAYED;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING | rowChosen, kCopyUrlCommand, L"复制链接");
  AppendMenuW(menu, MF_STRING | rowChosen, kCopyPlayerCommandCommand, L"复制播放命令");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const UINT rowsThere = captures_.empty() ? MF_GRAYED : MF_ENABLED;
  AppendMenuW(menu, MF_STRING | rowsThere, kSavePlaylistCommand, L"全部保存为M3U");
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 means the menu was
  // dismissed.
  const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (command != 0) runMenuCommand(command);
}

void Win32SniffPage::runMenuCommand(int command) {
  switch (command) {
    case kCopyUrlCommand:
      copyUrl();
      break;
    case kCopyPlayerCommandCommand:
      copyPlayerCommand();
      break;
    case kSavePlaylistCommand:
      savePlaylist();
      break;
    default:
      break;
  }
}

void Win32SniffPage::copyUrl() {
  const int index = selectedIndex();
  if (index < 0) return;
  // The URL as the row shows it.
  copyToClipboard(window_, fromGbk(captures_[static_cast<size_t>(index)].url));
  showMessage(utf8ToGbk("已复制"));
}

void Win32SniffPage::copyPlayerCommand() {
  const int index = selectedIndex();
  if (index < 0) return;
  // playerCommandLine yields UTF-8, unlike the GBK URL copied by copyUrl.
  copyToClipboard(window_, wideFromUtf8(playerCommandLine(captures_[static_cast<size_t>(index)])));
  showMessage(utf8ToGbk("已复制"));
}

void Win32SniffPage::savePlaylist() {
  // This guard matches the greyed-out menu item for callers that reach this method directly.
  if (captures_.empty()) return;
  const std::string path = chooseSavePath_();
  if (path.empty()) return;
  // m3uPlaylist covers every capture in row order, and a short or failed write reports failure.
  if (!writeWholeFile(path, m3uPlaylist(captures_))) {
    showMessage(utf8ToGbk("保存失败"));
    return;
  }
  showMessage(utf8ToGbk("已保存"));
}

}  // namespace tavrin
