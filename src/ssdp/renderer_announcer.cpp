/*
 * Announces the renderer from a thread of its own. announceUntilStopped multicasts ssdp:alive for
 * each notification type on every local IPv4 address, with the location on that address, then
 * waits out the interval on wake_. stop sets stopping_, wakes and joins the thread, then
 * multicasts byebye.
 */
#include "ssdp/renderer_announcer.h"

#include <functional>
#include <string>
#include <vector>

#include "os/local_addresses.h"
#include "ssdp/group_multicast.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

void multicastOnEachNetwork(const std::function<std::vector<std::string>(const std::string& address)>& datagrams) {
  for (const std::string& address : getLocalIpv4Addresses()) multicastToSsdpGroupFrom(address, datagrams(address));
}

}  // namespace

RendererAnnouncer::RendererAnnouncer(std::chrono::milliseconds interval) : interval_(interval) {}

RendererAnnouncer::~RendererAnnouncer() { stop(); }

void RendererAnnouncer::start(int port) {
  // Joins a running thread first: assigning to a joinable std::thread would terminate the program.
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
  // Sent after the join, so no alive from the thread follows the byebye.
  multicastOnEachNetwork([](const std::string&) {
    std::vector<std::string> byebyes;
    for (const std::string& type : rendererNotificationTypes()) byebyes.push_back(buildByebyeNotify(type));
    return byebyes;
  });
}

void RendererAnnouncer::announceUntilStopped(int port) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Unlocked while sending, so stop can set stopping_ mid-round.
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
