/*
 * Tries ports first to first+9 in order; a failed probe ends the search with first itself.
 */
#include "os/free_port.h"

#include "os/port_probe.h"

namespace tavrin {

int findFreePort(int first) {
  for (int port = first; port < first + 10; ++port) {
    switch (probePort(port)) {
      case PortProbe::free: return port;
      case PortProbe::failed: return first;
      case PortProbe::taken: break;
    }
  }
  return -1;
}

}  // namespace tavrin
