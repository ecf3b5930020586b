// The pool's threads, counted as the system sees them: none before the
// first job, more as jobs come, never more than the pool's size, and none
// left once it stopped.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ssdp/description_fetch_pool.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

size_t processThreads() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1u : 0u;
    closedir(tasks);
  }
  return count;
}

// Jobs that hold their worker until released; how many run and how many ended.
class HeldJobs {
 public:
  DescriptionFetchPool::Job job() {
    return [this] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++running_;
      changed_.notify_all();
      changed_.wait_for(lock, 10s, [this] { return released_; });
      --running_;
      ++finished_;
      changed_.notify_all();
    };
  }
  bool waitFor(int running, int finished = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return running_ == running && finished_ == finished; });
  }
  void release(bool released) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = released;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int finished_ = 0;
  bool released_ = false;
};

TEST(DescriptionFetchPool, StartsWorkersAsJobsComeUpToItsSize) {
  // A sanitizer's runtime starts a thread of its own along with the
  // process's first: one thread is made and ended first, so that the
  // runtime's is counted before the pool's are.
  std::thread([] {}).join();
  const size_t before = processThreads();
  ASSERT_GT(before, 0u) << "the process's threads cannot be counted";
  HeldJobs jobs;
  DescriptionFetchPool pool(3);
  EXPECT_EQ(processThreads(), before);

  ASSERT_TRUE(pool.offer("a", jobs.job()));
  ASSERT_TRUE(jobs.waitFor(1));
  EXPECT_EQ(processThreads(), before + 1);
  // Five senders at once: the pool's size, no more.
  for (const char* sender : {"b", "c", "d", "e"}) ASSERT_TRUE(pool.offer(sender, jobs.job()));
  ASSERT_TRUE(jobs.waitFor(3));
  EXPECT_EQ(processThreads(), before + 3);

  // The workers stay for the next jobs: none is added.
  jobs.release(true);
  ASSERT_TRUE(jobs.waitFor(0, 5));
  jobs.release(false);
  ASSERT_TRUE(pool.offer("f", jobs.job()));
  ASSERT_TRUE(jobs.waitFor(1, 5));
  EXPECT_EQ(processThreads(), before + 3);
  jobs.release(true);
  pool.stop();
  EXPECT_EQ(processThreads(), before);
}

}  // namespace
}  // namespace tavrin
