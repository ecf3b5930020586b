/*
 * Implements the file a response may send instead of its body, and the response's header and body
 * builders. OpenFile owns one descriptor. Moving it or releasing it sets the source's descriptor
 * to -1, so each descriptor is closed only once, by whichever object holds it last.
 */
#include "http_server/http_response.h"

#include <utility>

#include "os/regular_file.h"
#include "text/text_encoding.h"

namespace tavrin {

OpenFile::~OpenFile() { close(); }

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    // The descriptor this object held is closed before it takes the other's, so that one does not
    // leak.
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    path_ = std::move(other.path_);
  }
  return *this;
}

bool OpenFile::open(const std::string& path) {
  // Any file already open is closed first. A failed open therefore leaves nothing open, which is
  // how sendFile("") drops a pending file.
  close();
  const RegularFileDescriptor file = openRegularFile(path);
  if (file.fd < 0) return false;
  fd_ = file.fd;
  size_ = file.size;
  path_ = path;
  return true;
}

void OpenFile::close() {
  if (fd_ >= 0) closeFileDescriptor(fd_);
  fd_ = -1;
  size_ = 0;
  path_.clear();
}

int OpenFile::release() {
  size_ = 0;
  path_.clear();
  // After this the destructor has nothing to close; the caller now owns the returned descriptor.
  return std::exchange(fd_, -1);
}

void HttpResponse::setHeader(const std::string& name, const std::string& value) {
  for (auto& entry : headers_) {
    if (headerNameEquals(entry.first, name)) {
      entry.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

bool HttpResponse::writeText(const std::string& gbkText) {
  body_ += gbkToUtf8(gbkText);
  return true;
}

bool HttpResponse::writeData(const std::string& bytes) {
  body_ += bytes;
  return true;
}

bool HttpResponse::sendFile(const std::string& absolutePath) {
  return file_.open(absolutePath);
}

}  // namespace tavrin
