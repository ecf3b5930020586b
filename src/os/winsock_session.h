#pragma once
// Windows only. Windows Sockets are started once per process, by whichever layer opens its
// first socket, and stay started until the process ends: a socket of one
// layer never outlives the session another layer ended.

namespace tavrin {

// Starts Windows Sockets 2.2 on the first call; later calls, from any
// thread, return the first call's outcome. True when sockets can be used.
bool startWinsock();

}  // namespace tavrin
