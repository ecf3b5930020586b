#include "os/port_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {

// Binds the port as the servers do (every address, SO_REUSEADDR): a port
// someone listens on, on any local address, is taken; one that only holds
// connections in TIME_WAIT is free, as it is for the servers.
PortProbe probePort(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return PortProbe::failed;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  ::close(fd);
  if (bound) return PortProbe::free;
  return error == EADDRINUSE ? PortProbe::taken : PortProbe::failed;
}

}  // namespace tavrin
