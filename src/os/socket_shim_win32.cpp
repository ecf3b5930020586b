#include "os/socket_shim.h"

#include "os/winsock_session.h"

namespace tavrin {
namespace sock {

socket_t open(int type) {
  if (!startWinsock()) return kNone;
  return WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

void close(socket_t socket) { ::closesocket(socket); }

int lastError() { return WSAGetLastError(); }

bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }

// An exclusive bind over another's socket is refused with WSAEACCES.
bool addressTaken(int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }

bool setOption(socket_t socket, int level, int name, const void* value, std::size_t size) {
  return ::setsockopt(socket, level, name, static_cast<const char*>(value), static_cast<int>(size)) == 0;
}

bool setOption(socket_t socket, int level, int name, int value) {
  const DWORD dword = static_cast<DWORD>(value);
  return setOption(socket, level, name, &dword, sizeof dword);
}

// SO_REUSEADDR would let the bind succeed over a listener on Windows;
// SO_EXCLUSIVEADDRUSE makes it fail when any socket holds the port on any
// local address.
bool setServerPortUse(socket_t socket) { return setOption(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1); }

long sendTo(socket_t socket, const std::string& data, const sockaddr_in& to) {
  const int sent = ::sendto(socket, data.data(), static_cast<int>(data.size()), 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent == SOCKET_ERROR ? -1 : sent;
}

bool waitWritable(socket_t socket, std::chrono::microseconds limit) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(socket, &writable);
  const auto us = limit.count();
  timeval wait{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
  return ::select(0, nullptr, &writable, nullptr, &wait) > 0;
}

DatagramRead readFrom(socket_t socket, std::string& buffer, sockaddr_in& from) {
  int fromLength = sizeof from;
  const int got = ::recvfrom(socket, buffer.data(), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
  DatagramRead read;
  if (got != SOCKET_ERROR) {
    read.length = got;
  } else if (WSAGetLastError() == WSAEMSGSIZE) {
    // The system has dropped the rest of the datagram.
    read.tooLong = true;
  } else {
    read.error = WSAGetLastError();
  }
  return read;
}

bool dropOne(socket_t socket) {
  char byte;
  // A datagram longer than the one byte read is dropped whole, with
  // WSAEMSGSIZE.
  return ::recv(socket, &byte, 1, 0) != SOCKET_ERROR || WSAGetLastError() == WSAEMSGSIZE;
}

}  // namespace sock
}  // namespace tavrin
