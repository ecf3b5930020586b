// tavrin.exe, the window program on Windows: the state, the main window and
// its start-up sequence, the message loop, and the state freed in order once
// the window is closed. It takes the same arguments as the Linux window.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/startup_sequence.h"
#include "win32_window/win32_file_drop_target.h"
#include "win32_window/win32_main_window.h"
#include "win32_window/win32_message_box.h"
#include "win32_window/win32_thread_gate.h"
#include "app/window_arguments.h"
#include "control/push_history.h"
#include "host/pending_events.h"
#include "text/wide_text.h"

namespace {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(tavrin::utf8FromWide(words[i]));
  LocalFree(words);
  return arguments;
}

// Lets the window paint and the gate's work run while a command of the
// start-up sequence runs; clicks and keys wait until start-up is over.
void handleNonInputMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The common dialogs run shell code that wants a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  tavrin::AppState state;
  tavrin::initAppState(state, std::make_unique<tavrin::Win32FileDropTarget>());
  state.pushHistory.keepIn(tavrin::pushHistoryFilePath());
  tavrin::applyWindowArguments(state, commandLineArguments());

  tavrin::Win32ThreadGate gate;
  tavrin::setMessageSink(tavrin::messageBoxSink(gate));
  tavrin::setPendingEventsHook(handleNonInputMessages);

  {
    tavrin::Win32MainWindow window(state, gate);
    window.show([&state, &window] { tavrin::onMainWindowCreated(state, window); });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (IsDialogMessageW(window.handle(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    window.beginExit();
    tavrin::setPendingEventsHook(nullptr);
    tavrin::shutdownAppState(state);
    tavrin::setMessageSink(nullptr);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
