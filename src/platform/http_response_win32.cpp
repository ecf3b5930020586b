// Opening a file to serve: the path is UTF-8 and opened by its UTF-16 name,
// as a C runtime descriptor, which is what the HTTP server sends from.
#include "platform/http_response.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/wide_text.h"

namespace tavrin {

bool OpenFile::open(const std::string& path) {
  close();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::wstring widePath = wideFromUtf8(path);
  if (widePath.empty()) return false;
  const int fd = ::_wopen(widePath.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return false;
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  path_ = path;
  return true;
}

void OpenFile::close() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  size_ = 0;
  path_.clear();
}

}  // namespace tavrin
