/*
 * Opens the path read-only and close-on-exec, then checks that same descriptor with fstat, so the
 * type and size are those of the file actually opened.
 */
#include "os/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

RegularFileDescriptor openRegularFile(const std::string& path) {
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  return {fd, static_cast<uint64_t>(info.st_size)};
}

void closeFileDescriptor(int fd) { ::close(fd); }

}  // namespace tavrin
