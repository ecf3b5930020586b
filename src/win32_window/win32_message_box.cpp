#include "win32_window/win32_message_box.h"

#include <windows.h>

#include <cstdio>

#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {

void showMessageBox(const std::string& gbkText) {
  MessageBoxW(nullptr, wideFromUtf8(gbkToUtf8(gbkText)).c_str(), L"信息：", MB_OK | MB_TASKMODAL);
}

MessageSink messageBoxSink(Win32ThreadGate gate) {
  return [gate](const std::string& gbkText) {
    if (!gate.run([&gbkText] { showMessageBox(gbkText); })) {
      std::fprintf(stderr, "%s\n", gbkToUtf8(gbkText).c_str());
    }
  };
}

}  // namespace tavrin
