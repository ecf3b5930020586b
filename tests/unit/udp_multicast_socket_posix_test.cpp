// The socket's POSIX side: the C library's error texts, and a receive that
// sleeps in poll woken by the socket's destruction.
#include "ssdp/udp_multicast_socket.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "os/system_error_text.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long msSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

// Whether the thread is asleep in poll, i.e. blocked inside receive.
bool blockedInPoll(long threadId) {
  std::ifstream file("/proc/self/task/" + std::to_string(threadId) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds limit) {
  auto start = Clock::now();
  while (!condition()) {
    if (Clock::now() - start > limit) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(SystemErrorText, IsTheLibraryTextWithoutSurroundingSpaces) {
  EXPECT_EQ(systemErrorText(EADDRINUSE), "Address already in use");
  EXPECT_EQ(systemErrorText(EINVAL), "Invalid argument");
}

// The program never joins its receive thread: destroying the socket must wake
// a thread blocked without limit, and that thread must not touch the object
// afterwards (the sanitizer builds check the latter).
TEST(UdpMulticastSocket, DestructionWakesAReceiveWaitingWithoutLimit) {
  for (int round = 0; round < 10; ++round) {
    auto socket = std::make_unique<UdpMulticastSocket>(nullptr);
    ASSERT_TRUE(socket->open("127.0.0.1", 0, false, false, ""));
    std::atomic<long> threadId{0};
    std::atomic<int> outcome{-1};
    UdpMulticastSocket* raw = socket.get();
    std::thread receiver([&] {
      threadId = static_cast<long>(syscall(SYS_gettid));
      outcome = raw->receive(0, -1).ok ? 1 : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return threadId != 0 && blockedInPoll(threadId); }, milliseconds(5000)));
    auto start = Clock::now();
    socket.reset();
    EXPECT_LT(msSince(start), 2000);
    receiver.join();
    EXPECT_EQ(outcome, 0);
  }
}

}  // namespace
}  // namespace tavrin
