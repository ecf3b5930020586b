#include "platform/free_port.h"

#include <winsock2.h>

#include "platform/winsock_session.h"

namespace tavrin {
namespace {

enum class Probe { free, taken, failed };

class ProbeSocket {
 public:
  ProbeSocket() : handle_(WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)) {}
  ~ProbeSocket() {
    if (handle_ != INVALID_SOCKET) closesocket(handle_);
  }
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;
  SOCKET get() const { return handle_; }

 private:
  SOCKET handle_;
};

// Binds the port on every address, as the servers listen. SO_REUSEADDR
// would let the bind succeed over a listener on Windows; SO_EXCLUSIVEADDRUSE
// makes it fail when any socket holds the port on any local address.
Probe probePort(int port) {
  ProbeSocket probe;
  if (probe.get() == INVALID_SOCKET) return Probe::failed;
  const DWORD one = 1;
  setsockopt(probe.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Probe::free;
  // An exclusive bind over another's socket is refused with WSAEACCES.
  const int error = WSAGetLastError();
  return error == WSAEADDRINUSE || error == WSAEACCES ? Probe::taken : Probe::failed;
}

}  // namespace

int findFreePort(int first) {
  if (!startWinsock()) return first;
  for (int port = first; port < first + 10; ++port) {
    switch (probePort(port)) {
      case Probe::free: return port;
      case Probe::failed: return first;
      case Probe::taken: break;
    }
  }
  return -1;
}

}  // namespace tavrin
