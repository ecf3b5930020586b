#include "os/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tavrin {
namespace {

bool writeAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t now = write(fd, bytes.data() + written, bytes.size() - written);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    written += static_cast<size_t>(now);
  }
  return true;
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool whole = writeAll(fd, bytes);
  // A failed close can be the write that failed late (a full disk over NFS).
  return close(fd) == 0 && whole;
}

bool replaceWholeFile(const std::string& path, const std::string& bytes) {
  const std::string next = path + ".new";
  const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Flushed before the rename, so that a crash leaves the old content or
  // the new one, never an empty file under the name.
  const bool whole = writeAll(fd, bytes) && fsync(fd) == 0;
  if (close(fd) == 0 && whole && std::rename(next.c_str(), path.c_str()) == 0) return true;
  unlink(next.c_str());
  return false;
}

}  // namespace tavrin
