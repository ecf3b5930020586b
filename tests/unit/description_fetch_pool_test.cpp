#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "ssdp/description_fetch_pool.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Jobs that wait until the test lets them go, and the order they ran in.
class Jobs {
 public:
  DescriptionFetchPool::Job job(const std::string& name, bool waits) {
    return [this, name, waits] {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.push_back(name);
      changed_.notify_all();
      if (waits) changed_.wait_for(lock, 10s, [this] { return released_; });
      finished_.push_back(name);
      changed_.notify_all();
    };
  }
  // The pool's first job: one from the sender that waits for release(),
  // offered and running.
  bool runFirstHeld(DescriptionFetchPool& pool, const std::string& sender, const std::string& name) {
    return pool.offer(sender, job(name, true)) && waitFor(1, 0);
  }
  bool waitFor(size_t started, size_t finished) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s,
                             [&] { return started_.size() >= started && finished_.size() >= finished; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::vector<std::string> finished_;
  bool released_ = false;
};

// A host whose description never comes holds its own turn only: others are
// read meanwhile, and its next job waits behind its first.
TEST(DescriptionFetchPool, AHostThatStallsHoldsOnlyItsOwnTurn) {
  Jobs jobs;
  DescriptionFetchPool pool(2);
  ASSERT_TRUE(jobs.runFirstHeld(pool, "10.77.0.4", "stalled"));
  ASSERT_TRUE(pool.offer("10.77.0.4", jobs.job("stalled-next", false)));
  ASSERT_TRUE(pool.offer("10.77.0.2", jobs.job("tv", false)));
  ASSERT_TRUE(pool.offer("10.77.0.2", jobs.job("tv-next", false)));
  ASSERT_TRUE(jobs.waitFor(3, 2));
  EXPECT_EQ(jobs.started(), (std::vector<std::string>{"stalled", "tv", "tv-next"}));
  jobs.release();
  ASSERT_TRUE(jobs.waitFor(4, 4));
  EXPECT_EQ(jobs.started().back(), "stalled-next");
}

TEST(DescriptionFetchPool, QueuesAreBoundedAndCanBeDropped) {
  Jobs jobs;
  DescriptionFetchPool pool(1);
  ASSERT_TRUE(jobs.runFirstHeld(pool, "a", "running"));
  size_t taken = 0;
  for (size_t i = 0; i < DescriptionFetchPool::kMaxWaitingPerSender + 5; ++i) {
    taken += pool.offer("a", jobs.job("a" + std::to_string(i), false)) ? 1u : 0u;
  }
  EXPECT_EQ(taken, DescriptionFetchPool::kMaxWaitingPerSender);
  taken = 0;
  for (size_t i = 0; i < DescriptionFetchPool::kMaxWaiting; ++i) {
    taken += pool.offer("sender " + std::to_string(i), jobs.job("b", false)) ? 1u : 0u;
  }
  EXPECT_EQ(taken, DescriptionFetchPool::kMaxWaiting - DescriptionFetchPool::kMaxWaitingPerSender);
  pool.dropWaiting();
  jobs.release();
  ASSERT_TRUE(jobs.waitFor(1, 1));
  ASSERT_TRUE(pool.offer("c", jobs.job("after", false)));
  ASSERT_TRUE(jobs.waitFor(2, 2));
  EXPECT_EQ(jobs.started(), (std::vector<std::string>{"running", "after"}));
}

TEST(DescriptionFetchPool, StopWaitsForTheRunningJobAndTakesNoMore) {
  Jobs jobs;
  DescriptionFetchPool pool(1);
  ASSERT_TRUE(jobs.runFirstHeld(pool, "a", "running"));
  ASSERT_TRUE(pool.offer("a", jobs.job("dropped", false)));
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    jobs.release();
  });
  pool.stop();
  releaser.join();
  EXPECT_EQ(jobs.started(), std::vector<std::string>{"running"});
  EXPECT_FALSE(pool.offer("a", jobs.job("late", false)));
}

}  // namespace
}  // namespace tavrin
