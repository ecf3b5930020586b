#pragma once
#include <string>

namespace tavrin {

// The real path of the running executable, in the file system's own bytes
// (on Windows its UTF-16 name as UTF-8); the empty text when it cannot be
// read.
std::string programPath();

}  // namespace tavrin
