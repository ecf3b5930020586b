#pragma once
// Where the program keeps what it remembers between runs for the user.
#include <string>

namespace tavrin {

// The path of the named file in the user's state folder for the program:
// $XDG_STATE_HOME/tavrin (by default ~/.local/state/tavrin) on Linux,
// %LOCALAPPDATA%\Tavrin on Windows. Empty when the system names no such
// folder. The folder itself may not exist yet.
std::string userStateFilePath(const std::string& name);

}  // namespace tavrin
