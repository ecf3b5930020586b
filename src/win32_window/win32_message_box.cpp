/*
 * Shows the program's messages in an ownerless task-modal box, and builds a message sink that
 * sends each message through the thread gate.
 */
#include "win32_window/win32_message_box.h"

#include <windows.h>

#include "app/page_layout.h"
#include "text/wide_text.h"

namespace tavrin {

void showMessageBox(const std::string& text) {
  MessageBoxW(nullptr, wideFromUtf8(text).c_str(), wideFromUtf8(kMessageBoxCaption).c_str(), MB_OK | MB_TASKMODAL);
}

MessageSink messageBoxSink(Win32ThreadGate gate) {
  return [gate](const std::string& gbkText) { showThroughGate(gate, gbkText, showMessageBox); };
}

}  // namespace tavrin
