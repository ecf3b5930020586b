#pragma once
// IPv4 sockets under one set of names on both systems, a thin layer over
// the calls that differ between POSIX and Winsock (the handle type, close,
// the error of the last call, option values, lengths, reading a datagram),
// so that the sequences built on them (open, options, bind, send, receive)
// are written once.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstddef>
#include <string>

namespace tavrin {
namespace sock {

#ifdef _WIN32
using socket_t = SOCKET;
#else
using socket_t = int;
#endif
// -1 as a descriptor, INVALID_SOCKET as a SOCKET.
constexpr socket_t kNone = static_cast<socket_t>(-1);

// A blocking IPv4 socket of the type (SOCK_STREAM, SOCK_DGRAM) that child
// processes do not inherit; kNone when none could be had.
socket_t open(int type);
void close(socket_t socket);

// The error of the last socket call on this thread.
int lastError();
// The error says that a non-blocking call found nothing to do yet.
bool wouldBlock(int error);
// The error of a bind says that another socket holds the port.
bool addressTaken(int error);

bool setOption(socket_t socket, int level, int name, const void* value, std::size_t size);
// An integer option (an int on POSIX, a DWORD on Windows).
bool setOption(socket_t socket, int level, int name, int value);
// The option under which a bind fails exactly when a socket listens on the
// port on any local address, as it does for the servers.
bool setServerPortUse(socket_t socket);

// The dotted IPv4 address and the low 16 bits of port.
sockaddr_in ipv4Address(const std::string& dotted, int port);
bool bind(socket_t socket, const sockaddr_in& address);

// The count of bytes the system took, or -1.
long sendTo(socket_t socket, const std::string& data, const sockaddr_in& to);
// Whether the socket can take a datagram within the limit.
bool waitWritable(socket_t socket, std::chrono::microseconds limit);

// One datagram read into the buffer: its length (0 for an empty one), or
// tooLong when it did not fit (the system has dropped it), or the error.
struct DatagramRead {
  long length = -1;
  bool tooLong = false;
  int error = 0;
};
DatagramRead readFrom(socket_t socket, std::string& buffer, sockaddr_in& from);
// Takes one waiting datagram off a non-blocking socket unread; false when
// none was waiting.
bool dropOne(socket_t socket);

// Owns a socket and closes it when it goes.
class Handle {
 public:
  explicit Handle(socket_t socket) : socket_(socket) {}
  ~Handle() {
    if (socket_ != kNone) close(socket_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  socket_t get() const { return socket_; }

 private:
  socket_t socket_;
};

}  // namespace sock
}  // namespace tavrin
