#pragma once
// The ids of the main window's controls and of the list's context menu: the
// window's handlers tell controls apart by them, and tests find the
// controls with GetDlgItem.
namespace tavrin {

enum Win32ControlId : int {
  kTabsId = 100,
  kStatusBarId,
  kDeviceLabelId,
  kDeviceComboId,
  kSearchButtonId,
  kUrlLabelId,
  kUrlEditId,
  kPushButtonId,
  kOpenFileButtonId,
  kStartStopButtonId,
  kFetchButtonId,
  kClearButtonId,
  kCapturedListId,
};

enum Win32MenuCommand : int {
  kCopyUrlCommand = 200,
  kCopyPlayerCommandCommand,
  kSavePlaylistCommand,
};

}  // namespace tavrin
