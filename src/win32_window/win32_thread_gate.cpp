#include "win32_window/win32_thread_gate.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tavrin {
namespace {

const wchar_t kGateClass[] = L"TavrinThreadGate";
// Posted to the gate's window: work waits in the queue.
constexpr UINT kWorkQueued = WM_APP + 1;

// One piece of work that a caller waits for, with its progress.
struct WaitedCall {
  bool running = false;
  bool done = false;
};

}  // namespace

struct Win32ThreadGate::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::deque<std::function<void()>> queue;
  DWORD guiThread = GetCurrentThreadId();
  HWND window = nullptr;

  ~Shared() {
    if (window && GetCurrentThreadId() == guiThread) DestroyWindow(window);
  }

  // Runs what is queued, one piece at a time, so that work queued meanwhile
  // (or by the work itself) runs in this round too.
  void drain() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || queue.empty()) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
  }

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWorkQueued) {
      if (auto* shared = reinterpret_cast<Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA))) shared->drain();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

Win32ThreadGate::Win32ThreadGate() : shared_(std::make_shared<Shared>()) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Shared::windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kGateClass;
  // A second gate finds the class registered already.
  RegisterClassExW(&windowClass);
  // A message-only window: never shown, but served by every message loop
  // of this thread, modal ones included.
  shared_->window = CreateWindowExW(0, kGateClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (shared_->window) SetWindowLongPtrW(shared_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared_.get()));
}

bool Win32ThreadGate::onGuiThread() const { return GetCurrentThreadId() == shared_->guiThread; }

bool Win32ThreadGate::run(const std::function<void()>& work) const {
  if (onGuiThread()) {
    work();
    return true;
  }
  Shared* shared = shared_.get();
  auto call = std::make_shared<WaitedCall>();
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->closed || !shared->window) return false;
    shared->queue.push_back([shared, call, &work] {
      // A closed gate has released the caller, whose work is gone. Work that
      // has begun keeps its caller waiting, even if the gate closes inside
      // it (a message box runs a loop of its own).
      {
        std::lock_guard<std::mutex> inner(shared->mutex);
        if (shared->closed) return;
        call->running = true;
      }
      work();
      std::lock_guard<std::mutex> inner(shared->mutex);
      call->done = true;
      shared->changed.notify_all();
    });
  }
  PostMessageW(shared->window, kWorkQueued, 0, 0);
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->changed.wait(lock, [&] { return call->done || (shared->closed && !call->running); });
  return call->done;
}

void Win32ThreadGate::post(std::function<void()> work) const {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->closed || !shared_->window) return;
    shared_->queue.push_back(std::move(work));
  }
  PostMessageW(shared_->window, kWorkQueued, 0, 0);
}

void Win32ThreadGate::close() const {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
    dropped.swap(shared_->queue);
    shared_->changed.notify_all();
  }
}

bool Win32ThreadGate::isClosed() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->closed;
}

}  // namespace tavrin
