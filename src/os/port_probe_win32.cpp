#include "os/port_probe.h"

#include <winsock2.h>

#include "os/winsock_session.h"
#include "os/winsock_socket.h"

namespace tavrin {

// Binds the port on every address, as the servers listen. SO_REUSEADDR
// would let the bind succeed over a listener on Windows; SO_EXCLUSIVEADDRUSE
// makes it fail when any socket holds the port on any local address.
PortProbe probePort(int port) {
  if (!startWinsock()) return PortProbe::failed;
  WinsockSocket probe(SOCK_STREAM);
  if (probe.get() == INVALID_SOCKET) return PortProbe::failed;
  const DWORD one = 1;
  setsockopt(probe.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return PortProbe::free;
  // An exclusive bind over another's socket is refused with WSAEACCES.
  const int error = WSAGetLastError();
  return error == WSAEADDRINUSE || error == WSAEACCES ? PortProbe::taken : PortProbe::failed;
}

}  // namespace tavrin
