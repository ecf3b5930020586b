/*
 * Holds the shared layout data: the page and menu captions, the control table and the captured
 * list's columns. The table and the column list are built once, on their first call, and returned
 * by reference, so callers may keep the references.
 */
#include "app/page_layout.h"

namespace tavrin {

const char kPushPageCaption[] = "DLNA推送";
const char kSniffPageCaption[] = "DLNA嗅探";
const char kStatusText[] = "就绪";
const char kMessageBoxCaption[] = "信息：";
const char kCopyUrlCaption[] = "复制链接";
const char kCopyPlayerCommandCaption[] = "复制播放命令";
const char kSavePlaylistCaption[] = "全部保存为M3U";
const char kSavePlaylistTitle[] = "保存播放列表";
const char kPlaylistFileName[] = "tavrin.m3u";

const std::vector<PlacedControl>& pageControls() {
  // The entries must follow PageControl's order because placedControl indexes this table by the
  // enumeration's value; for example kClearButton (9) must be the tenth entry.
  static const std::vector<PlacedControl> controls = {
      {PageControl::kDeviceLabel, 0, "设备名：", {8, 32, 53, 24}},
      {PageControl::kDeviceCombo, 0, "", {71, 35, 120, 20}},
      {PageControl::kSearchButton, 0, "N", {197, 33, 24, 24}},
      {PageControl::kUrlLabel, 0, "M3U8：", {8, 76, 53, 24}},
      {PageControl::kUrlEdit, 0, "", {71, 75, 472, 24}},
      {PageControl::kPushButton, 0, "推入", {151, 115, 80, 32}},
      {PageControl::kOpenFileButton, 0, "打开本地文件", {311, 115, 80, 32}},
      {PageControl::kStartStopButton, 1, "启动", {12, 23, 80, 32}},
      {PageControl::kFetchButton, 1, "主动获取", {12, 75, 80, 32}},
      {PageControl::kClearButton, 1, "清空", {12, 129, 80, 32}},
      {PageControl::kCapturedList, 1, "", {108, 22, 440, 144}},
  };
  return controls;
}

const PlacedControl& placedControl(PageControl control) {
  // The table holds every control, in the enumeration's order.
  return pageControls()[static_cast<size_t>(control)];
}

const std::vector<ListColumn>& capturedListColumns() {
  // The two widths, 50 + 350, leave 40 of the list's 440 width unused.
  static const std::vector<ListColumn> columns = {{"#", 50}, {"URL", 350}};
  return columns;
}

}  // namespace tavrin
