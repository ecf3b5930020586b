#pragma once
// Texts from the network on their way to a terminal, a playlist or a
// command line: their control bytes must neither steer the terminal nor
// forge a line.
#include <string>

namespace tavrin {

// Every control byte (below 0x20, and 0x7F) as "%XX"; the rest unchanged.
std::string controlBytesShown(const std::string& text);

}  // namespace tavrin
