/*
 * Builds a fixed-size main window with a tab control, two pages and a status bar, and routes
 * window messages to the pages. The constructor creates the window under the class procedure
 * DefWindowProcW, stores this in GWLP_USERDATA and only then puts windowProc in, which finds the
 * object through that slot and calls handleMessage. show posts a private message so the start-up
 * callback runs from the message loop after the first paint. Commands go to the push page, then
 * the sniff page; notifications other than the tab switch go to the sniff page.
 */
#include "win32_window/win32_main_window.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "app/page_layout.h"
#include "win32_window/win32_busy_cursor.h"
#include "win32_window/win32_control_ids.h"
#include "win32_window/win32_controls.h"
#include "win32_window/win32_push_page.h"
#include "win32_window/win32_sniff_page.h"
#include "text/wide_text.h"
#include "tavrin_version.h"

namespace tavrin {
namespace {

const wchar_t kWindowClass[] = L"TavrinMainWindow";
// Posted once the window is shown: the start-up work runs from the loop.
constexpr UINT kStartupMessage = WM_APP + 1;

// The system's font for messages and dialogs, as native dialogs use it.
HFONT createMessageFont() {
  // cbSize must be set before the query; when it fails the font stays null and controls keep their
  // default font, since no WM_SETFONT is sent for a null font.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  return nullptr;
}

void registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // DefWindowProcW until the constructor installs windowProc, so the messages CreateWindowExW
  // sends arrive before any object is attached.
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour index plus one is what a window class takes in place of a brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
}

}  // namespace

Win32MainWindow::Win32MainWindow(AppState& state, Win32ThreadGate gate) : gate_(std::move(gate)) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  // Classes for the tab control, the list view, the status bar and the standard controls the pages
  // make.
  controls.dwICC = ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  registerWindowClass(instance);
  font_ = createMessageFont();

  const std::wstring caption = L"Tavrin V" + wideFromUtf8(kTavrinVersion);
  // A fixed frame: the controls stand at fixed places.
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, caption.c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, kWindowRect.x,
                            kWindowRect.y, kWindowRect.width, kWindowRect.height, nullptr, nullptr, instance, nullptr);
  // The procedure is set once the object can take messages; the drop target
  // later puts its own in front of it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32MainWindow::windowProc));

  // At the tab control's own corner: (0, 0) in its coordinates.
  tabs_ = createPageControl(window_, WC_TABCONTROLW, L"", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                            {0, 0, kTabsRect.width, kTabsRect.height}, kTabsId, font_);
  // Tab 0 holds the push page and tab 1 the sniff page, the numbers showPage takes.
  std::wstring pages[] = {wideFromUtf8(kPushPageCaption), wideFromUtf8(kSniffPageCaption)};
  for (int page = 0; page < 2; ++page) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = pages[page].data();
    SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
  }
  // The pages come after the window and the tab control because they make their controls as
  // children of window_.
  pushPage_ = std::make_unique<Win32PushPage>(state, gate_, window_, font_);
  // The sniff page asks the push page's model for its selected row through this callback, which is
  // why the push page is made first.
  sniffPage_ = std::make_unique<Win32SniffPage>(state, gate_, window_, font_, [this] { return pushPage_->model().selectedRow(); });
  // The pages' controls lie over the tab control.
  SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // CCS_NOPARENTALIGN and CCS_NORESIZE keep the bar at kStatusBarRect instead of docking it at the
  // window's bottom.
  statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE,
                               kStatusBarRect.x, kStatusBarRect.y, kStatusBarRect.width, kStatusBarRect.height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance,
                               nullptr);
  if (font_) SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // One part whose right edge of -1 reaches the bar's end.
  int oneLastPart = -1;
  SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&oneLastPart));
  const std::wstring status = wideFromUtf8(kStatusText);
  SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
  // Starts on the push page with the sniff page's controls hidden.
  showPage(0);
}

Win32MainWindow::~Win32MainWindow() {
  if (window_) {
    // Cleared first, so messages sent during DestroyWindow fall to DefWindowProcW instead of
    // reaching an object being torn down.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  // The font goes only after the window and its controls, which used it, are gone.
  if (font_) DeleteObject(font_);
}

void Win32MainWindow::show(std::function<void()> startup) {
  startup_ = std::move(startup);
  // Shown and painted at once; the posted message then runs the start-up work when the loop
  // reaches it, after that first paint.
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  PostMessageW(window_, kStartupMessage, 0, 0);
}

void Win32MainWindow::showPage(int page) {
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the controls' visibility is set here as well.
  SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
  // A page number other than 0 or 1 hides both pages' controls.
  for (HWND control : pushPage_->controls()) ShowWindow(control, page == 0 ? SW_SHOW : SW_HIDE);
  for (HWND control : sniffPage_->controls()) ShowWindow(control, page == 1 ? SW_SHOW : SW_HIDE);
}

void Win32MainWindow::beginExit() { gate_.close(); }

// These forward to the push page's model.
void Win32MainWindow::clearDeviceCombo() { pushPage_->model().clearDevices(); }

void* Win32MainWindow::nativeHandle() { return window_; }

void Win32MainWindow::onFileDropped(const std::string& paths) { pushPage_->model().onFileDropped(paths); }

void Win32MainWindow::onDeviceFound(int index) { pushPage_->model().onDeviceFound(index); }

LRESULT CALLBACK Win32MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Zero before the constructor stores this and after the destructor clears it.
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handleMessage(message, wParam, lParam);
}

LRESULT Win32MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStartupMessage:
      if (startup_) {
        // Once: the work may run a message loop of its own (a message box).
        std::function<void()> startup = std::move(startup_);
        // A moved-from std::function is left unspecified, so it is set to null explicitly before
        // the call.
        startup_ = nullptr;
        startup();
      }
      return 0;
    case WM_COMMAND: {
      // LOWORD is the control or menu id, HIWORD the notification code (0 for a menu).
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Each page returns whether the id was its own; a command neither claims goes to
      // DefWindowProcW.
      if (pushPage_->handleCommand(id, code) || sniffPage_->handleCommand(id, code)) return 0;
      break;
    }
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      if (header.hwndFrom == tabs_ && header.code == TCN_SELCHANGE) {
        // TCM_GETCURSEL now gives the newly selected tab.
        showPage(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      LRESULT result = 0;
      // The sniff page fills result when it claims the notification.
      if (sniffPage_->handleNotify(header, result)) return result;
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == GetDlgItem(window_, kCapturedListId)) {
        // The casts to short keep negative screen coordinates on monitors left of or above the
        // primary one, and the -1, -1 the system sends for a menu opened from the keyboard.
        sniffPage_->showContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // Labels stand on the tab control's page, which a theme draws in the
      // window colour rather than the dialog colour labels take by default.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // Unthemed, or for any other static control, the default colours stay.
      if ((id == kDeviceLabelId || id == kUrlLabelId) && IsAppThemed()) {
        auto context = reinterpret_cast<HDC>(wParam);
        SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(context, GetSysColor(COLOR_WINDOW));
        // A system colour brush belongs to the system and needs no delete.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    }
    case WM_SETCURSOR:
      // Asked whenever the cursor moves over the window; while a busy scope is open the wait
      // cursor is set again instead of the class arrow.
      if (Win32BusyCursor::active()) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // The window stays until the state is freed: the drop target detaches
      // from a live window.
      ShowWindow(window_, SW_HIDE);
      // The quit message ends the loop in WinMain, which then calls beginExit and frees the state
      // before the window is destroyed.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  // Anything unclaimed ends in the default procedure, which is also the class procedure.
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace tavrin
