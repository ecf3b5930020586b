// Opening a file to serve with the POSIX calls.
#include "platform/http_response.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

// Closes any file held first, so a failed open leaves fd_ at -1, size_ at 0 and no path.
bool OpenFile::open(const std::string& path) {
  close();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The descriptor is closed here when the path names no regular file.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  path_ = path;
  return true;
}

void OpenFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  path_.clear();
}

}  // namespace tavrin
