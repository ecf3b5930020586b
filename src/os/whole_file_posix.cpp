#include "os/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t now = write(fd, bytes.data() + written, bytes.size() - written);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) break;
    written += static_cast<size_t>(now);
  }
  // A failed close can be the write that failed late (a full disk over NFS).
  return close(fd) == 0 && written == bytes.size();
}

}  // namespace tavrin
