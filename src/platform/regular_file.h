#pragma once
// A regular file opened for reading, as a descriptor the HTTP server can send
// from.
#include <cstdint>
#include <string>

namespace tavrin {

// The descriptor of the regular file at the UTF-8 path, not inherited by
// child processes, with its size; -1 when there is none or it cannot be
// opened.
int openRegularFile(const std::string& path, uint64_t& size);

void closeFileDescriptor(int fd);

}  // namespace tavrin
