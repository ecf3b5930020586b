/*
 * Shows a GBK message through a window's gate, or on standard error once the gate has closed.
 */
#include "app/thread_gate.h"

#include <cstdio>

#include "text/text_encoding.h"

namespace tavrin {

void showThroughGate(const ThreadGate& gate, const std::string& gbkText,
                     const std::function<void(const std::string& utf8Text)>& showBox) {
  // The text is converted once, before the gate, so the standard error fallback also prints UTF-8.
  const std::string text = gbkToUtf8(gbkText);
  if (!gate.run([&] { showBox(text); })) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace tavrin
