/*
 * Opens a regular file read-only, not inherited by children, and returns its descriptor and size;
 * the caller closes it with closeFileDescriptor.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

int openRegularFile(const std::string& path, uint64_t& size) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // size is left untouched on any failure.
  size = static_cast<uint64_t>(info.st_size);
  return fd;
}

void closeFileDescriptor(int fd) { ::close(fd); }

}  // namespace tavrin
