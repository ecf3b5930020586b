#pragma once
// One TCP port tried as the program's servers will listen on it.

namespace tavrin {

enum class PortProbe { free, taken, failed };

// Binds the port on every address as the servers do: taken when a socket of
// any program holds it, failed when the probe itself cannot run.
PortProbe probePort(int port);

}  // namespace tavrin
