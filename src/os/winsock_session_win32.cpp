#include "os/winsock_session.h"

#include <winsock2.h>

namespace tavrin {

bool startWinsock() {
  // A function-local static is initialised once, and other threads wait for
  // it. WSACleanup is never called: at exit the system releases the session,
  // and a cleanup from a static destructor could pull it away under a thread
  // that still uses a socket.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace tavrin
