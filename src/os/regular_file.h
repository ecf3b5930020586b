#pragma once
// A regular file opened for reading, as a descriptor the HTTP server can send
// from.
#include <cstdint>
#include <string>

namespace tavrin {

// A descriptor the caller owns and closes with closeFileDescriptor.
struct RegularFileDescriptor {
  int fd = -1;
  uint64_t size = 0;
};

// The regular file at the UTF-8 path, opened so that child processes do not
// inherit it, with its size; fd -1 when there is none or it cannot be opened.
RegularFileDescriptor openRegularFile(const std::string& path);

void closeFileDescriptor(int fd);

}  // namespace tavrin
