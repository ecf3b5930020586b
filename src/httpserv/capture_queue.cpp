#include "httpserv/capture_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tavrin {
namespace {

// How long the first capture of a batch waits for others to join it.
constexpr std::chrono::milliseconds kGatherTime(1);

}  // namespace

struct CaptureQueue::State {
  explicit State(CaptureRoutine r) : routine(std::move(r)) {}

  const CaptureRoutine routine;
  mutable std::mutex mutex;
  std::condition_variable work;           // a capture came, or close
  mutable std::condition_variable room;  // a capture was taken, or close
  std::condition_variable ended;         // the thread is done
  std::deque<CastCapture> captures;
  size_t bytes = 0;
  bool closed = false;
  bool delivering = false;  // the thread runs
  // No thread could be started: the routine runs in add, on the worker
  // threads that every cast then goes to.
  bool direct = false;

  static size_t sizeOf(const CastCapture& capture) {
    return capture.url.size() + capture.sender.size() + capture.userAgent.size() + capture.title.size() +
           capture.protocolInfo.size();
  }
  bool roomLocked() const { return captures.size() < kCaptureQueueLength && bytes < kCaptureQueueBytes; }

  // The thread holds the state, so that a routine that never returns can
  // be left behind by close.
  static void deliver(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
      state->work.wait(lock, [&] { return state->closed || !state->captures.empty(); });
      if (state->captures.empty()) break;  // closed, and all delivered
      if (!state->closed) {
        // Casts that come meanwhile find the thread awake and need not wake
        // it: a stream of casts costs one wake-up a batch, not one a cast.
        lock.unlock();
        std::this_thread::sleep_for(kGatherTime);
        lock.lock();
      }
      while (!state->captures.empty()) {
        CastCapture capture = std::move(state->captures.front());
        state->captures.pop_front();
        state->bytes -= sizeOf(capture);
        state->room.notify_all();
        lock.unlock();
        if (state->routine) state->routine(capture);
        lock.lock();
      }
    }
    state->delivering = false;
    state->ended.notify_all();
  }
};

CaptureQueue::CaptureQueue(CaptureRoutine routine) : state_(std::make_shared<State>(std::move(routine))) {
  state_->delivering = true;
  try {
    std::thread(&State::deliver, state_).detach();
  } catch (const std::system_error&) {
    state_->delivering = false;
    state_->direct = true;
  }
}

CaptureQueue::~CaptureQueue() { close(std::chrono::milliseconds(0)); }

bool CaptureQueue::hasRoom() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return !state_->direct && state_->roomLocked();
}

bool CaptureQueue::waitForRoom() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->room.wait(lock, [&] { return state_->closed || state_->direct || state_->roomLocked(); });
  return !state_->closed;
}

void CaptureQueue::add(CastCapture capture) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->closed) return;
  if (state_->direct) {
    lock.unlock();
    if (state_->routine) state_->routine(capture);
    return;
  }
  state_->bytes += State::sizeOf(capture);
  state_->captures.push_back(std::move(capture));
  lock.unlock();
  state_->work.notify_one();
}

bool CaptureQueue::close(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->closed = true;
  state_->work.notify_one();
  state_->room.notify_all();
  return state_->ended.wait_for(lock, grace, [&] { return !state_->delivering; });
}

}  // namespace tavrin
