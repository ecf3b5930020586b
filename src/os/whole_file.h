#pragma once
// Files read or written whole: a saved playlist, the program's stored state.
#include <cstddef>
#include <optional>
#include <string>

namespace tavrin {

// Writes the bytes as the file's whole content. path is in the file
// system's bytes (UTF-8 on Windows). False when the file cannot be created
// or not every byte was written.
bool writeWholeFile(const std::string& path, const std::string& bytes);

// Replaces the file's content in one step: the bytes go to the file
// path + ".new" first, flushed to the disk, which then takes the file's
// name. On any failure the file keeps its old content (or stays missing).
bool replaceWholeFile(const std::string& path, const std::string& bytes);

// The content of the regular file, when it has at most maxBytes; nothing
// when it is missing, no regular file (a FIFO would never end), unreadable
// or longer.
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes);

}  // namespace tavrin
