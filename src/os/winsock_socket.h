#pragma once
// Windows only. An IPv4 socket that child processes do not inherit, closed
// when it goes.
#include <winsock2.h>

namespace tavrin {

class WinsockSocket {
 public:
  // type: SOCK_STREAM or SOCK_DGRAM. get() is INVALID_SOCKET when none could
  // be had.
  explicit WinsockSocket(int type) : handle_(WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)) {}
  ~WinsockSocket() {
    if (handle_ != INVALID_SOCKET) closesocket(handle_);
  }
  WinsockSocket(const WinsockSocket&) = delete;
  WinsockSocket& operator=(const WinsockSocket&) = delete;
  SOCKET get() const { return handle_; }

 private:
  SOCKET handle_;
};

}  // namespace tavrin
