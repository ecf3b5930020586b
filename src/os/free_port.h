#pragma once

namespace tavrin {

// The first of the ten TCP ports from `first` that the program's servers
// can listen on (on every address, as they do), or -1 when all ten are
// taken. When the probe cannot run (no socket), it returns `first`.
int findFreePort(int first);

}  // namespace tavrin
