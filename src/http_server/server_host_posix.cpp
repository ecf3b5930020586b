/*
 * POSIX implementations of the server host queries. The connection limit comes from the process's
 * open-file limit, which is raised first if possible. The glibc trim threshold is set only once,
 * and the event loop is epoll on an internal thread.
 */
#include "http_server/server_host.h"

#include <malloc.h>
#include <microhttpd.h>
#include <sys/resource.h>

#include <algorithm>
#include <mutex>

namespace tavrin {

unsigned serverConnectionLimit(unsigned wanted, unsigned reserved) {
  const rlim_t needed = rlim_t{wanted} + reserved;
  rlimit limit{};
  // If the limit cannot be read, the server still gets what it wants, capped at 1000.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::min(wanted, 1000u);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    // The soft limit is raised only as far as the hard limit allows.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return wanted;
  // For example, with a limit of 1024 and 600 reserved, 1024 is at most 1200, so the server gets
  // 512. With 100 reserved it gets 924.
  if (limit.rlim_cur <= 2 * rlim_t{reserved}) return static_cast<unsigned>(limit.rlim_cur / 2);
  return static_cast<unsigned>(limit.rlim_cur - reserved);
}

void keepFreedMemory([[maybe_unused]] int bytes) {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [bytes] { mallopt(M_TRIM_THRESHOLD, bytes); });
#endif
}

// The library's default, SO_REUSEADDR, refuses a port someone listens on
// and takes one that only has connections in TIME_WAIT.
bool serverListensExclusively() { return false; }

unsigned serverEventLoopFlags() { return MHD_USE_EPOLL_INTERNAL_THREAD; }

}  // namespace tavrin
