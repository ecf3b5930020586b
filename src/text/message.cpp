/*
 * Keeps one process-wide sink behind a mutex; showMessage copies it under the lock and runs the
 * copy unlocked, so a sink that shows a modal box never blocks setMessageSink.
 */
#include "text/message.h"

#include <cstdio>
#include <mutex>

#include "text/text_encoding.h"

namespace tavrin {
namespace {

std::mutex sinkMutex;

MessageSink& currentSink() {
  static MessageSink sink;
  return sink;
}

}  // namespace

void showMessage(const std::string& gbkText) {
  MessageSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink = currentSink();
  }
  if (sink) {
    sink(gbkText);
  } else {
    std::fprintf(stderr, "%s\n", gbkToUtf8(gbkText).c_str());
  }
}

MessageSink setMessageSink(MessageSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex);
  // Swapping hands the old sink back through the parameter.
  currentSink().swap(sink);
  return sink;
}

}  // namespace tavrin
