#include "os/port_probe.h"

#include "os/socket_shim.h"

namespace tavrin {

// Binds the port on every address as the servers do: a port someone
// listens on, on any local address, is taken.
PortProbe probePort(int port) {
  sock::Handle probe(sock::open(SOCK_STREAM));
  if (probe.get() == sock::kNone) return PortProbe::failed;
  sock::setServerPortUse(probe.get());
  if (sock::bind(probe.get(), sock::ipv4Address("0.0.0.0", port))) return PortProbe::free;
  return sock::addressTaken(sock::lastError()) ? PortProbe::taken : PortProbe::failed;
}

}  // namespace tavrin
