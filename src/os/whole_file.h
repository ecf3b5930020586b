#pragma once
// Writing a file whole, as a saved playlist is: created or emptied first.
#include <string>

namespace tavrin {

// Writes the bytes as the file's whole content. path is in the file
// system's bytes (UTF-8 on Windows). False when the file cannot be created
// or not every byte was written.
bool writeWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tavrin
