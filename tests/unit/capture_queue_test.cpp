#include "httpserv/capture_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "fixtures/capture_recorder.h"

namespace tavrin {
namespace {

using testing::BlockingCapture;

CastCapture captureOf(const std::string& url) {
  CastCapture capture;
  capture.url = url;
  return capture;
}

// While the routine holds one capture, the queue takes captures until its
// count or its bytes are reached; a cast that waits for room gets it when the
// routine takes the next, and every capture arrives in order.
TEST(CaptureQueueTest, RoomEndsAtTheCountOrTheBytesAndCapturesKeepTheirOrder) {
  struct Case {
    const char* name;
    size_t urlBytes;
    size_t taken;  // captures queued once room has ended
  };
  const size_t big = 1024 * 1024;
  const Case cases[] = {
      {"short URLs: the count", 20, kCaptureQueueLength},
      {"1 MiB URLs: the bytes", big, (kCaptureQueueBytes + big - 1) / big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockingCapture held;
    CaptureQueue queue(held.routine());
    std::vector<std::string> added;
    auto add = [&](size_t i) {
      std::string url = std::to_string(i) + ":";
      url.resize(c.urlBytes, 'a');
      added.push_back(url);
      queue.add(captureOf(url));
    };
    add(0);
    ASSERT_TRUE(held.waitUntilEntered());
    size_t queued = 0;
    while (queue.hasRoom() && queued < 2 * kCaptureQueueLength) add(++queued);
    EXPECT_EQ(queued, c.taken);

    auto waiting = std::async(std::launch::async, [&] { return queue.waitForRoom(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    held.release();
    EXPECT_TRUE(waiting.get());
    add(++queued);
    EXPECT_EQ(held.recorded(added.size()), added);
    EXPECT_TRUE(queue.close(std::chrono::seconds(10)));
  }
}

// Close hands the routine what waits, then takes nothing more; a cast that
// waits for room is let go. A routine that does not return holds close up
// only for its grace, and still gets what waited once it returns.
TEST(CaptureQueueTest, CloseDeliversWhatWaitsWithinItsGraceAndTakesNothingAfter) {
  BlockingCapture held;
  auto queue = std::make_unique<CaptureQueue>(held.routine());
  queue->add(captureOf("first"));
  ASSERT_TRUE(held.waitUntilEntered());
  for (size_t i = 0; i < kCaptureQueueLength; ++i) queue->add(captureOf("queued"));
  auto waiting = std::async(std::launch::async, [&] { return queue->waitForRoom(); });

  EXPECT_FALSE(queue->close(std::chrono::milliseconds(50)));
  EXPECT_FALSE(waiting.get());
  queue->add(captureOf("after close"));
  queue.reset();
  held.release();
  // "after close" was dropped in add: the thread had nothing more to take.
  const std::vector<std::string> urls = held.recorded(kCaptureQueueLength + 1);
  ASSERT_EQ(urls.size(), kCaptureQueueLength + 1);
  EXPECT_EQ(urls.front(), "first");
  EXPECT_EQ(urls.back(), "queued");

  BlockingCapture free;
  free.release();
  CaptureQueue quick(free.routine());
  quick.add(captureOf("a"));
  quick.add(captureOf("b"));
  EXPECT_TRUE(quick.close(std::chrono::seconds(10)));
  EXPECT_EQ(free.recorded(2), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavrin
