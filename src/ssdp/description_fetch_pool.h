#pragma once
// The workers that read device descriptions, apart from the receive thread:
// a device that never answers holds one worker, not discovery. Jobs are
// queued by the address they came from, and one address has at most one
// job running at a time, so that a hostile or dead host costs only its own
// turn while the others' descriptions are read. Workers start as jobs come
// that find none idle, up to the pool's size: most searches are answered by
// a few devices or none, and threads started before any answer would only
// cost the program's start.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {

class DescriptionFetchPool {
 public:
  using Job = std::function<void()>;

  static constexpr int kWorkers = 4;
  // Jobs waiting at most, from one address and from all.
  static constexpr size_t kMaxWaitingPerSender = 32;
  static constexpr size_t kMaxWaiting = 512;

  // At most this many workers; none before the first job.
  explicit DescriptionFetchPool(int workers = kWorkers);
  // Stops the pool.
  ~DescriptionFetchPool();
  DescriptionFetchPool(const DescriptionFetchPool&) = delete;
  DescriptionFetchPool& operator=(const DescriptionFetchPool&) = delete;

  // Queues the job behind the sender's earlier ones; false (and dropped)
  // when the sender's queue or the pool's is full, or the pool stopped.
  bool offer(const std::string& sender, Job job);

  // Drops every job still waiting; running ones go on.
  void dropWaiting();

  // Drops what waits and waits for the running jobs to end; a job is made
  // to end soon by its own means (a cancel flag).
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::deque<Job>> waiting_;  // by sender; no empty queue
  std::deque<std::string> ready_;                    // senders with a job waiting and none running
  std::set<std::string> running_;                    // senders with a job running
  size_t waitingCount_ = 0;
  size_t idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
  const size_t maxWorkers_;
  std::vector<std::thread> workers_;
};

}  // namespace tavrin
