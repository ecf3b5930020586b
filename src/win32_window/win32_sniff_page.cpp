#include "win32_window/win32_sniff_page.h"

#include <commdlg.h>

#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// The tip is plain text, one line each: values from the network are shown
// as they are, never read as markup, and their control characters were
// taken out when captured.
std::wstring infoTipOf(const std::vector<std::string>& lines) {
  std::wstring shown;
  for (const std::string& line : lines) {
    if (!shown.empty()) shown += L"\r\n";
    shown += wideFromUtf8(line);
  }
  return shown;
}

// The common save dialog for a playlist.
std::string choosePlaylistPathWithDialog(HWND owner) {
  std::wstring path(MAX_PATH * 4, L'\0');
  const std::wstring initial = wideFromUtf8(kPlaylistFileName);
  path.replace(0, initial.size(), initial);
  const std::wstring title = wideFromUtf8(kSavePlaylistTitle);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"M3U (*.m3u;*.m3u8)\0*.m3u;*.m3u8\0";
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = L"m3u";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetSaveFileNameW(&dialog)) return {};
  return utf8FromWide(path.c_str());
}

}  // namespace

Win32SniffPage::Win32SniffPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font,
                               std::function<int()> selectedDeviceRow)
    : gate_(std::move(gate)),
      window_(window),
      chooseSavePath_([window] { return choosePlaylistPathWithDialog(window); }),
      model_(state, *this, std::move(selectedDeviceRow), realSniffPageSteps(state)) {
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
  startStopButton_ = createPlacedControl(window, L"BUTTON", PageControl::kStartStopButton, button, kStartStopButtonId, font);
  controls_.push_back(startStopButton_);
  controls_.push_back(createPlacedControl(window, L"BUTTON", PageControl::kFetchButton, button, kFetchButtonId, font));
  controls_.push_back(createPlacedControl(window, L"BUTTON", PageControl::kClearButton, button, kClearButtonId, font));
  capturedList_ = createPlacedControl(window, WC_LISTVIEWW, PageControl::kCapturedList,
                                      WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                      kCapturedListId, font, WS_EX_CLIENTEDGE);
  controls_.push_back(capturedList_);
  SendMessageW(capturedList_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  int at = 0;
  for (const ListColumn& heading : capturedListColumns()) {
    std::wstring text = wideFromUtf8(heading.heading);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = text.data();
    column.cx = heading.width;
    SendMessageW(capturedList_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at++), reinterpret_cast<LPARAM>(&column));
  }
}

void Win32SniffPage::setSaveChooser(SaveChooser chooser) { chooseSavePath_ = std::move(chooser); }

bool Win32SniffPage::handleCommand(int id, int code) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case kStartStopButtonId:
      model_.startStopClicked();
      return true;
    case kFetchButtonId:
      model_.fetchClicked();
      return true;
    case kClearButtonId:
      model_.clearClicked();
      return true;
    default:
      return false;
  }
}

bool Win32SniffPage::handleNotify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != capturedList_) return false;
  switch (header.code) {
    case NM_DBLCLK:
      model_.copyUrl();
      result = 0;
      return true;
    case LVN_GETINFOTIPW:
      fillInfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header)));
      result = 0;
      return true;
    default:
      return false;
  }
}

void Win32SniffPage::fillInfoTip(NMLVGETINFOTIPW& tip) const {
  if (tip.iItem < 0 || static_cast<size_t>(tip.iItem) >= infoTips_.size() || !tip.pszText || tip.cchTextMax <= 0) return;
  const std::wstring& text = infoTips_[static_cast<size_t>(tip.iItem)];
  const size_t room = static_cast<size_t>(tip.cchTextMax) - 1;
  const size_t length = text.size() < room ? text.size() : room;
  text.copy(tip.pszText, length);
  tip.pszText[length] = L'\0';
}

void Win32SniffPage::setStartStopCaption(const std::string& caption) {
  SetWindowTextW(startStopButton_, wideFromUtf8(caption).c_str());
}

void Win32SniffPage::appendCaptureRow(const CaptureRow& row) {
  std::wstring numberText = std::to_wstring(row.number);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = static_cast<int>(SendMessageW(capturedList_, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = numberText.data();
  const LRESULT index = SendMessageW(capturedList_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  if (index < 0) return;
  std::wstring url = wideFromUtf8(row.url);
  LVITEMW cell{};
  cell.iSubItem = 1;
  cell.pszText = url.data();
  SendMessageW(capturedList_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
  infoTips_.push_back(infoTipOf(row.tooltipLines));
}

void Win32SniffPage::clearCaptureRows() {
  SendMessageW(capturedList_, LVM_DELETEALLITEMS, 0, 0);
  infoTips_.clear();
}

int Win32SniffPage::selectedCaptureRow() const {
  const LRESULT index = SendMessageW(capturedList_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  return index < 0 ? -1 : static_cast<int>(index);
}

void Win32SniffPage::copyToClipboard(const std::string& text) { tavrin::copyToClipboard(window_, wideFromUtf8(text)); }

std::string Win32SniffPage::choosePlaylistPath() { return chooseSavePath_(); }

void Win32SniffPage::showContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
    // From the keyboard: at the selected row, or the list's corner.
    RECT place{};
    const int selected = selectedCaptureRow();
    place.left = LVIR_BOUNDS;
    if (selected < 0 ||
        !SendMessageW(capturedList_, LVM_GETITEMRECT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&place))) {
      place = RECT{};
    }
    POINT corner{place.left, place.bottom};
    ClientToScreen(capturedList_, &corner);
    x = corner.x;
    y = corner.y;
  } else {
    // A right click chooses the row under it first.
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    ScreenToClient(capturedList_, &hit.pt);
    const LRESULT row = SendMessageW(capturedList_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (row >= 0) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(capturedList_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
  }
  const UINT rowChosen = model_.rowChosen() ? MF_ENABLED : MF_GRAYED;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING | rowChosen, kCopyUrlCommand, wideFromUtf8(kCopyUrlCaption).c_str());
  AppendMenuW(menu, MF_STRING | rowChosen, kCopyPlayerCommandCommand, wideFromUtf8(kCopyPlayerCommandCaption).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const UINT rowsThere = model_.hasRows() ? MF_ENABLED : MF_GRAYED;
  AppendMenuW(menu, MF_STRING | rowsThere, kSavePlaylistCommand, wideFromUtf8(kSavePlaylistCaption).c_str());
  const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (command != 0) runMenuCommand(command);
}

void Win32SniffPage::runMenuCommand(int command) {
  switch (command) {
    case kCopyUrlCommand:
      model_.copyUrl();
      break;
    case kCopyPlayerCommandCommand:
      model_.copyPlayerCommand();
      break;
    case kSavePlaylistCommand:
      model_.savePlaylist();
      break;
    default:
      break;
  }
}

}  // namespace tavrin
