/*
 * Runs jobs per sender on threads started as needed. offer queues a job and lists its sender in
 * ready_ when none of its jobs runs. Each worker takes the front sender, runs one job with the
 * mutex released, then lists the sender again behind the others. stop clears the queues and joins
 * the workers; mutex_ guards all state and changed_ wakes idle workers.
 */
#include "ssdp/description_fetch_pool.h"

#include <system_error>

namespace tavrin {

// A count below 1 still gives one worker: 0 or -3 become 1.
DescriptionFetchPool::DescriptionFetchPool(int workers) : maxWorkers_(workers < 1 ? 1u : static_cast<size_t>(workers)) {}

DescriptionFetchPool::~DescriptionFetchPool() { stop(); }

bool DescriptionFetchPool::offer(const std::string& sender, Job job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || waitingCount_ >= kMaxWaiting) return false;
  std::deque<Job>& queue = waiting_[sender];
  if (queue.size() >= kMaxWaitingPerSender) return false;
  queue.push_back(std::move(job));
  ++waitingCount_;
  // A sender enters ready_ only with its first waiting job and nothing running; a running sender
  // is listed again by its worker when the job ends.
  if (queue.size() == 1 && running_.count(sender) == 0) {
    ready_.push_back(sender);
    // A thread is started only when ready senders outnumber idle workers: with 1 idle and 2 ready,
    // a second starts, up to maxWorkers_.
    if (idle_ < ready_.size() && workers_.size() < maxWorkers_) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // With no worker at all the job would wait for ever.
        if (workers_.empty()) {
          ready_.pop_back();
          waiting_.erase(sender);
          --waitingCount_;
          return false;
        }
      }
    }
    changed_.notify_one();
  }
  return true;
}

void DescriptionFetchPool::dropWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.clear();
  ready_.clear();
  waitingCount_ = 0;
}

void DescriptionFetchPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    ready_.clear();
    waitingCount_ = 0;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void DescriptionFetchPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::string sender = ready_.front();
    ready_.pop_front();
    auto queue = waiting_.find(sender);
    if (queue == waiting_.end()) continue;
    Job job = std::move(queue->second.front());
    queue->second.pop_front();
    --waitingCount_;
    if (queue->second.empty()) waiting_.erase(queue);
    running_.insert(sender);
    lock.unlock();
    job();
    lock.lock();
    running_.erase(sender);
    // The sender's next job waits behind the other senders' first ones.
    if (!stopping_ && waiting_.count(sender) != 0) {
      ready_.push_back(sender);
      changed_.notify_one();
    }
  }
}

}  // namespace tavrin
