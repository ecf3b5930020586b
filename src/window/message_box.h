#pragma once
// The program's messages: a modal box with the text alone, one OK button and
// the caption "信息：", without an owner window.
#include <string>

#include "text/message.h"
#include "window/gui_thread_gate.h"

namespace tavrin {

// Shows the text (UTF-8) in a box on the GUI thread and returns when it is
// closed.
void showMessageBox(const std::string& text);

// The message sink of the window program (showThroughGate with the box).
MessageSink messageBoxSink(GuiThreadGate gate);

}  // namespace tavrin
