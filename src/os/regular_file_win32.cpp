// The path is UTF-8 and opened by its UTF-16 name, as a C runtime
// descriptor, which is what the HTTP server sends from.
#include "os/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "text/wide_text.h"

namespace tavrin {

RegularFileDescriptor openRegularFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  const std::wstring widePath = wideFromUtf8(path);
  if (widePath.empty()) return {};
  const int fd = ::_wopen(widePath.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return {};
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return {};
  }
  return {fd, static_cast<uint64_t>(info.st_size)};
}

void closeFileDescriptor(int fd) { ::_close(fd); }

}  // namespace tavrin
