/*
 * Checks SharedLock from several threads. Writers exclude one another, whether they use WriteGuard
 * or call beginWrite/endWrite directly. A held write lock blocks a second writer until endWrite.
 * Readers share the lock but keep a writer out until the last read ends. The 100 ms sleeps only
 * give a wrongly admitted thread time to set its flag; they cannot prove that it waited.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "data/shared_lock.h"

namespace tavrin {
namespace {

using std::chrono::milliseconds;

TEST(SharedLock, WritersExcludeEachOther) {
  SharedLock lock;
  long counter = 0;  // deliberately unsynchronised but for the lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Even and odd iterations take the lock in different ways inside the same race. Four
        // threads of 20000 increments must give exactly 80000, and any lost update shows as a
        // smaller count.
        if (i % 2 == 0) {
          WriteGuard guard(lock);
          ++counter;
        } else {
          lock.beginWrite();
          ++counter;
          lock.endWrite();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(SharedLock, BeginWriteBlocksUntilTheHolderEndsWriting) {
  SharedLock lock;
  lock.beginWrite();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    WriteGuard guard(lock);
    acquired = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(acquired.load());
  lock.endWrite();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(SharedLock, ReadersShareAndKeepWritersOut) {
  SharedLock lock;
  lock.beginRead();
  auto secondReader = std::async(std::launch::async, [&] {
    ReadGuard second(lock);
    return true;
  });
  // The second reader must get in within 5 s while the first still holds its read lock. If readers
  // excluded each other, the wait would time out.
  ASSERT_EQ(secondReader.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  std::atomic<bool> written{false};
  std::thread writer([&] {
    WriteGuard guard(lock);
    written = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(written.load());
  // Ending the only read lets the waiting writer through, so join returns and the flag is set.
  lock.endRead();
  writer.join();
  EXPECT_TRUE(written.load());
}

}  // namespace
}  // namespace tavrin
