#include "os/socket_shim.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {
namespace sock {

socket_t open(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }

void close(socket_t socket) { ::close(socket); }

int lastError() { return errno; }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool addressTaken(int error) { return error == EADDRINUSE; }

bool setOption(socket_t socket, int level, int name, const void* value, std::size_t size) {
  return ::setsockopt(socket, level, name, value, static_cast<socklen_t>(size)) == 0;
}

bool setOption(socket_t socket, int level, int name, int value) {
  return setOption(socket, level, name, &value, sizeof value);
}

// SO_REUSEADDR, as the servers bind: a port that only holds connections in
// TIME_WAIT is free, one that a socket listens on is not.
bool setServerPortUse(socket_t socket) { return setOption(socket, SOL_SOCKET, SO_REUSEADDR, 1); }

long sendTo(socket_t socket, const std::string& data, const sockaddr_in& to) {
  return ::sendto(socket, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool waitWritable(socket_t socket, std::chrono::microseconds limit) {
  pollfd writable{socket, POLLOUT, 0};
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  return ::poll(&writable, 1, static_cast<int>(ms)) > 0;
}

DatagramRead readFrom(socket_t socket, std::string& buffer, sockaddr_in& from) {
  socklen_t fromLength = sizeof from;
  // MSG_TRUNC makes recvfrom return the datagram's full length, so one longer
  // than the buffer is told apart from one that just fits.
  const ssize_t got = ::recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
  DatagramRead read;
  if (got < 0) {
    read.error = errno;
  } else if (static_cast<size_t>(got) > buffer.size()) {
    read.tooLong = true;
  } else {
    read.length = static_cast<long>(got);
  }
  return read;
}

bool dropOne(socket_t socket) {
  char byte;
  // A zero-length read takes the whole datagram off the buffer.
  return ::recv(socket, &byte, 0, MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

}  // namespace sock
}  // namespace tavrin
