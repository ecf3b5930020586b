#include "http_server/server_host.h"

#include <sys/types.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdarg>
#include <cstdint>
// What libmicrohttpd needs of the system is included above.
#define MHD_PLATFORM_H
#include <microhttpd.h>

namespace tavrin {

// Windows sets no limit on the sockets of a process.
unsigned serverConnectionLimit(unsigned wanted, unsigned) { return wanted; }

// The C runtime's heap keeps freed memory by itself; there is nothing to set.
void keepFreedMemory(int) {}

// SO_EXCLUSIVEADDRUSE, as the free-port probe binds.
bool serverListensExclusively() { return true; }

// WSAPoll, where the library was built with it: select on Windows takes at
// most FD_SETSIZE sockets per thread.
unsigned serverEventLoopFlags() {
  if (MHD_is_feature_supported(MHD_FEATURE_POLL) == MHD_YES) return MHD_USE_POLL_INTERNAL_THREAD;
  return MHD_USE_SELECT_INTERNALLY;
}

}  // namespace tavrin
