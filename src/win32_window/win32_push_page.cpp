#include "win32_window/win32_push_page.h"

#include <commdlg.h>

#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// Room for the chosen path, in UTF-16 units: long paths included.
constexpr DWORD kChosenPathRoom = 32768;

// The common file-open dialog: no filter, no title of its own, no initial
// directory.
std::string chooseFileWithDialog(HWND owner) {
  std::wstring path(kChosenPathRoom, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kChosenPathRoom;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return {};
  return utf8FromWide(path.c_str());
}

// The combo box's rectangle with room below for its drop-down list.
ControlRect withDropDownList(ControlRect rect) {
  rect.height = 200;
  return rect;
}

}  // namespace

Win32PushPage::Win32PushPage(AppState& state, Win32ThreadGate gate, HWND window, HFONT font)
    : gate_(std::move(gate)),
      chooseFile_([window] { return chooseFileWithDialog(window); }),
      model_(state, *this, realPushPageSteps(state)) {
  const DWORD shown = WS_VISIBLE;
  const DWORD button = shown | WS_TABSTOP | BS_PUSHBUTTON;
  controls_.push_back(createPlacedControl(window, L"STATIC", PageControl::kDeviceLabel, shown, kDeviceLabelId, font));
  deviceCombo_ = createPageControl(window, L"COMBOBOX", L"", shown | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                   withDropDownList(placedControl(PageControl::kDeviceCombo).rect), kDeviceComboId,
                                   font);
  controls_.push_back(deviceCombo_);
  controls_.push_back(createPlacedControl(window, L"BUTTON", PageControl::kSearchButton, button, kSearchButtonId, font));
  controls_.push_back(createPlacedControl(window, L"STATIC", PageControl::kUrlLabel, shown, kUrlLabelId, font));
  urlEdit_ = createPlacedControl(window, L"EDIT", PageControl::kUrlEdit, shown | WS_TABSTOP | ES_AUTOHSCROLL, kUrlEditId,
                                 font, WS_EX_CLIENTEDGE);
  controls_.push_back(urlEdit_);
  controls_.push_back(createPlacedControl(window, L"BUTTON", PageControl::kPushButton, button, kPushButtonId, font));
  controls_.push_back(
      createPlacedControl(window, L"BUTTON", PageControl::kOpenFileButton, button, kOpenFileButtonId, font));
}

bool Win32PushPage::handleCommand(int id, int code) {
  if (code != BN_CLICKED) return id == kDeviceComboId || id == kUrlEditId;
  switch (id) {
    case kSearchButtonId:
      model_.searchClicked();
      return true;
    case kOpenFileButtonId:
      model_.openFileClicked();
      return true;
    case kPushButtonId:
      model_.pushClicked();
      return true;
    default:
      return false;
  }
}

void Win32PushPage::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

void Win32PushPage::clearDeviceRows() { SendMessageW(deviceCombo_, CB_RESETCONTENT, 0, 0); }

void Win32PushPage::appendDeviceRow(const std::string& name) {
  const std::wstring text = wideFromUtf8(name);
  SendMessageW(deviceCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32PushPage::selectDeviceRow(int row) { SendMessageW(deviceCombo_, CB_SETCURSEL, static_cast<WPARAM>(row), 0); }

int Win32PushPage::selectedDeviceRow() const {
  const LRESULT row = SendMessageW(deviceCombo_, CB_GETCURSEL, 0, 0);
  return row == CB_ERR ? -1 : static_cast<int>(row);
}

std::string Win32PushPage::typedUrl() const { return controlText(urlEdit_); }

std::string Win32PushPage::chooseFileToPush() { return chooseFile_(); }

}  // namespace tavrin
