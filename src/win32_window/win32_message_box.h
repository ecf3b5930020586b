#pragma once
// The program's messages: a task-modal box with the text alone, one OK
// button and the caption "信息：", without an owner window.
#include <string>

#include "win32_window/win32_thread_gate.h"
#include "text/message.h"

namespace tavrin {

// Shows the GBK text in a box and returns when it is closed.
void showMessageBox(const std::string& gbkText);

// The message sink of the window program: on the GUI thread the box is shown
// at once; another thread waits while the GUI thread shows it. Once the gate
// has closed, messages go to standard error instead.
MessageSink messageBoxSink(Win32ThreadGate gate);

}  // namespace tavrin
