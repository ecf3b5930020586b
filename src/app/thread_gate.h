#pragma once
// The way other threads reach the window: work run on the GUI thread while
// the caller waits, the way a window message sent from another thread is,
// or posted without waiting. At exit the gate closes: waiting callers are
// released without their work, and later calls return at once, so that the
// GUI thread can stop the threads that call it without waiting for them
// while they wait for it. Each window supplies its own.
#include <functional>
#include <string>

namespace tavrin {

class ThreadGate {
 public:
  virtual ~ThreadGate() = default;

  // On the GUI thread the work runs at once. From another thread it is
  // queued to the GUI thread and the caller waits until it has run; false
  // (work not run) when the gate is or becomes closed first.
  virtual bool run(const std::function<void()>& work) const = 0;

  // Queues the work to the GUI thread and returns at once; pieces of work
  // run in the order they were posted, and not at all once the gate has
  // closed. For callers that must never wait for the GUI thread, which may
  // itself be waiting for them.
  virtual void post(std::function<void()> work) const = 0;

  // Closes the gate; call on the GUI thread when exit begins.
  virtual void close() const = 0;
  virtual bool isClosed() const = 0;
};

// What a window's message sink does with a text (GBK): shows it with
// showBox (given the text as UTF-8) on the GUI thread through the gate,
// waiting until the box is closed; once the gate has closed, the text goes
// to standard error instead.
void showThroughGate(const ThreadGate& gate, const std::string& gbkText,
                     const std::function<void(const std::string& utf8Text)>& showBox);

}  // namespace tavrin
