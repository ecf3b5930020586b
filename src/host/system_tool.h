#pragma once
// Finding the host's administration tools. They live in /usr/sbin and /sbin,
// which an ordinary user's PATH lacks on Debian, so these are searched too.
#include <string>
#include <vector>

namespace tavrin {

// /usr/sbin and /sbin.
const std::vector<std::string>& systemToolDirectories();

// The path of the executable file `name` in the first of PATH's directories
// that holds one, then in `directories`; the empty text when there is none.
// Empty PATH entries (the current directory) are not searched.
std::string findSystemTool(const std::string& name, const std::vector<std::string>& directories);

}  // namespace tavrin
