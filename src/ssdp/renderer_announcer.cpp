#include "ssdp/renderer_announcer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/local_addresses.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

// Hops an announcement may take, as UPnP devices default to.
constexpr int kMulticastTtl = 4;

class SocketFd {
 public:
  SocketFd() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Sends the datagrams to the SSDP group out of the interface that has the
// local address, from that address. The program does not hear its own
// announcements: its receive loop would only fetch its own description.
void multicastFrom(const std::string& localAddress, const std::vector<std::string>& datagrams) {
  in_addr local{};
  if (inet_pton(AF_INET, localAddress.c_str(), &local) != 1) return;
  SocketFd socket;
  if (socket.get() < 0) return;
  const int ttl = kMulticastTtl;
  const unsigned char off = 0;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr = local;
  if (setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0 ||
      setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
      setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0 ||
      bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
    return;
  }
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kSsdpPort);
  inet_pton(AF_INET, kSsdpGroup, &group.sin_addr);
  for (const std::string& datagram : datagrams) {
    // A datagram that does not go is sent again with the next round.
    sendto(socket.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
           sizeof group);
  }
}

void multicastOnEachNetwork(const std::function<std::vector<std::string>(const std::string& address)>& datagrams) {
  for (const std::string& address : getLocalIpv4Addresses()) multicastFrom(address, datagrams(address));
}

}  // namespace

RendererAnnouncer::RendererAnnouncer(std::chrono::milliseconds interval) : interval_(interval) {}

RendererAnnouncer::~RendererAnnouncer() { stop(); }

void RendererAnnouncer::start(int port) {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  thread_ = std::thread(&RendererAnnouncer::announceUntilStopped, this, port);
}

void RendererAnnouncer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  multicastOnEachNetwork([](const std::string&) {
    std::vector<std::string> byebyes;
    for (const std::string& type : rendererNotificationTypes()) byebyes.push_back(buildByebyeNotify(type));
    return byebyes;
  });
}

void RendererAnnouncer::announceUntilStopped(int port) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    multicastOnEachNetwork([port](const std::string& address) {
      std::vector<std::string> alives;
      for (const std::string& type : rendererNotificationTypes()) {
        alives.push_back(buildAliveNotify(address + ":" + std::to_string(port), type));
      }
      return alives;
    });
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

}  // namespace tavrin
