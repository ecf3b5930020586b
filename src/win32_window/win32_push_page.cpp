/*
 * Builds the push page's controls as children of the main window and acts on their clicks. The
 * search button empties the device box and restarts discovery, the push button sends the typed URL
 * to the selected device, and the open button picks a local file and pushes it. Device
 * announcements arrive from other threads, and the gate hands each one to the GUI thread. There a
 * row is appended only if it still lines up with the device list. Each row keeps its device index
 * as item data, so row r stands for device r + 1.
 */
#include "win32_window/win32_push_page.h"

#include <commdlg.h>

#include "app/app_state.h"
#include "win32_window/win32_busy_cursor.h"
#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "control/av_transport.h"
#include "control/push_ladder.h"
#include "httpserv/media_server.h"
#include "json/json_object.h"
#include "text/message.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"
#include "ssdp/ssdp_discovery.h"

namespace tavrin {
namespace {

// Room for the chosen path, in UTF-16 units: long paths included.
constexpr DWORD kChosenPathRoom = 32768;

// The common file-open dialog: no filter, no title of its own, no initial
// directory.
std::string chooseFileWithDialog(HWND owner) {
  // GetOpenFileNameW writes the chosen path into this zero-filled buffer, and c_str() then stops
  // at the first NUL, so the unused room is dropped.
  std::wstring path(kChosenPathRoom, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kChosenPathRoom;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  // Cancelling or a dialog failure gives an empty string, which openFileClicked treats as no
  // choice.
  if (!GetOpenFileNameW(&dialog)) return {};
  return utf8FromWide(path.c_str());
}

}  // namespace

// The default chooser keeps the main window's handle so the dialog is owned by it; setFileChooser
// can swap it out. Every control here is created with WS_VISIBLE, unlike the sniff page's
// controls.
Win32PushPage::Win32PushPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font)
    : state_(state), gate_(std::move(gate)), chooseFile_([window] { return chooseFileWithDialog(window); }) {
  const DWORD shown = WS_VISIBLE;
  controls_.push_back(createPageControl(window, L"STATIC", L"设备名：", shown, {8, 32, 53, 24}, kDeviceLabelId, font));
  // The list part drops below the 20 pixels of the box itself.
  deviceCombo_ = createPageControl(window, L"COMBOBOX", L"", shown | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                   {71, 35, 120, 200}, kDeviceComboId, font);
  controls_.push_back(deviceCombo_);
  controls_.push_back(
      createPageControl(window, L"BUTTON", L"N", shown | WS_TABSTOP | BS_PUSHBUTTON, {197, 33, 24, 24}, kSearchButtonId, font));
  controls_.push_back(createPageControl(window, L"STATIC", L"M3U8：", shown, {8, 76, 53, 24}, kUrlLabelId, font));
  urlEdit_ = createPageControl(window, L"EDIT", L"", shown | WS_TABSTOP | ES_AUTOHSCROLL, {71, 75, 472, 24}, kUrlEditId,
                               font, WS_EX_CLIENTEDGE);
  controls_.push_back(urlEdit_);
  controls_.push_back(
      createPageControl(window, L"BUTTON", L"推入", shown | WS_TABSTOP | BS_PUSHBUTTON, {151, 115, 80, 32}, kPushButtonId, font));
  controls_.push_back(createPageControl(window, L"BUTTON", L"打开本地文件", shown | WS_TABSTOP | BS_PUSHBUTTON,
                                        {311, 115, 80, 32}, kOpenFileButtonId, font));
}

bool Win32PushPage::handleCommand(int id, int code) {
  // Notifications other than clicks from the device box or URL box are claimed as the page's own,
  // though nothing is done with them.
  if (code != BN_CLICKED) return id == kDeviceComboId || id == kUrlEditId;
  switch (id) {
    case kSearchButtonId:
      searchClicked();
      return true;
    case kOpenFileButtonId:
      openFileClicked();
      return true;
    case kPushButtonId:
      pushClicked();
      return true;
    default:
      return false;
  }
}

void Win32PushPage::clearDeviceCombo() { SendMessageW(deviceCombo_, CB_RESETCONTENT, 0, 0); }

int Win32PushPage::selectedRow() const {
  const LRESULT row = SendMessageW(deviceCombo_, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives CB_ERR (-1) when no row is selected, and it stays -1 here.
  return row == CB_ERR ? -1 : static_cast<int>(row);
}

int Win32PushPage::selectedDevice() const {
  const int row = selectedRow();
  if (row < 0) return -1;
  // The item data is the device-list index stored by appendDevice, so for example row 0 gives 1.
  const LRESULT value = SendMessageW(deviceCombo_, CB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  return value == CB_ERR ? -1 : static_cast<int>(value);
}

void Win32PushPage::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

void Win32PushPage::searchClicked() {
  // The box is emptied before searching again, so new rows start over at index 1, which is what
  // the count check in appendDevice expects.
  clearDeviceCombo();
  repeatSearch(state_);
}

void Win32PushPage::openFileClicked() {
  const std::string path = chooseFile_();
  if (path.empty()) return;
  pushFile(path);
}

void Win32PushPage::pushClicked() {
  const int device = selectedDevice();
  if (device < 0) return;
  // The typed text is turned into GBK, the encoding that the push path and its messages use.
  const std::string url = utf8ToGbk(controlText(urlEdit_));
  ActionOutcome outcome;
  {
    // The busy cursor lives only for the push itself, so the arrow is back before the message box
    // appears.
    Win32BusyCursor busy;
    outcome = pushTypedUrl(deviceRecord(*state_.deviceList, device), state_.pushHistory, url);
  }
  showMessage(pushMessage(outcome));
}

void Win32PushPage::pushFile(const std::string& path) {
  Win32BusyCursor busy;
  // The busy cursor covers the whole local-file push, server work included.
  pushLocalFile(state_, deviceRecord(*state_.deviceList, selectedDevice()), state_.pushHistory, path);
}

void Win32PushPage::onFileDropped(const std::string& paths) {
  // Dropped paths come joined by CRLF, so any CRLF means several files, for example
  // "a.mp4\r\nb.mp4", and the drop is refused.
  if (paths.find("\r\n") != std::string::npos) {
    showMessage(utf8ToGbk("请只拖入一个文件"));
    return;
  }
  pushFile(paths);
}

void Win32PushPage::onDeviceFound(int index) {
  JsonObject device;
  // The name comes from the device's JSON record and the uuid from the list. Both are read on the
  // calling thread before the gate is entered.
  device.parse(deviceRecordJson(*state_.deviceList, index));
  const std::string name = device.getText("name");
  const std::string uuid = state_.deviceList->getText(index, "uuid");
  // run blocks until the GUI thread has finished, so capturing these locals by reference is sound.
  // On the GUI thread the work runs at once, and once the gate has closed the row is skipped.
  gate_.run([&] { appendDevice(index, uuid, name); });
}

void Win32PushPage::appendDevice(int index, const std::string& uuid, const std::string& name) {
  // Row r must name device r + 1. A device announced just before "N"
  // emptied both the list and the box arrives here afterwards; it no longer
  // stands at its index (or the box has moved on), and is left out.
  const LRESULT rows = SendMessageW(deviceCombo_, CB_GETCOUNT, 0, 0);
  // For example, with two rows in the box only index 3 is taken, and right after a reset only
  // index 1 fits. The uuid check rejects a slot that now holds a different device.
  if (rows + 1 != index || state_.deviceList->getText(index, "uuid") != uuid) return;
  // The record's name is GBK, so it is converted through UTF-8 to UTF-16 for the wide combo
  // message.
  const std::wstring text = wideFromUtf8(gbkToUtf8(name));
  const LRESULT row = SendMessageW(deviceCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A negative result (CB_ERR or CB_ERRSPACE) means no row was added, so no item data is set.
  if (row < 0) return;
  SendMessageW(deviceCombo_, CB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(index));
  // The first device found is selected on its own, so a push works without the user picking one.
  if (index == 1) SendMessageW(deviceCombo_, CB_SETCURSEL, 0, 0);
}

}  // namespace tavrin
