#pragma once

namespace tavrin {

// Turns data-execution prevention off for the process. Only a 32-bit
// process on Windows can do so; everywhere else (Linux, 64-bit Windows,
// where it is always on) the result is false.
bool turnOffDataExecutionPrevention();

}  // namespace tavrin
