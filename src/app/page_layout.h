#pragma once
// The main window as both windows build it: its place and size, the tab
// control, the status bar, and every control of the two pages with its
// caption (UTF-8) and its rectangle in the tab control's coordinates
// (headers included: a control at y = 32 sits just below them).
#include <string>
#include <vector>

namespace tavrin {

struct ControlRect {
  int x;
  int y;
  int width;
  int height;
};

enum class PageControl {
  kDeviceLabel,
  kDeviceCombo,
  kSearchButton,
  kUrlLabel,
  kUrlEdit,
  kPushButton,
  kOpenFileButton,
  kStartStopButton,
  kFetchButton,
  kClearButton,
  kCapturedList,
};

struct PlacedControl {
  PageControl control;
  int page;             // 0: push, 1: sniff
  const char* caption;  // "" for controls without one
  ControlRect rect;
};

// Every page control, push page first, in the order the pages make them.
const std::vector<PlacedControl>& pageControls();
const PlacedControl& placedControl(PageControl control);

// The window's outer place and size, and its inner size (a dialog frame).
constexpr ControlRect kWindowRect{50, 50, 565, 228};
constexpr int kClientWidth = 559;
constexpr int kClientHeight = 200;
// In the window's inner coordinates.
constexpr ControlRect kTabsRect{4, 2, 552, 174};
constexpr ControlRect kStatusBarRect{0, 180, 559, 20};

extern const char kPushPageCaption[];
extern const char kSniffPageCaption[];
extern const char kStatusText[];
extern const char kMessageBoxCaption[];

// The captured list's columns.
struct ListColumn {
  const char* heading;
  int width;
};
const std::vector<ListColumn>& capturedListColumns();

// The captured list's context menu, in its order (a separator before the
// last).
extern const char kCopyUrlCaption[];
extern const char kCopyPlayerCommandCaption[];
extern const char kSavePlaylistCaption[];
// The save dialog's title and proposed name.
extern const char kSavePlaylistTitle[];
extern const char kPlaylistFileName[];

}  // namespace tavrin
