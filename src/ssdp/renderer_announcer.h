#pragma once
// Tells the networks that the sniffing renderer is there and when it goes:
// ssdp:alive for each of its notification types on start and again before
// the announcement expires, ssdp:byebye on stop, so that apps that only
// listen list it at once and drop it at once.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrin {

// Half the max-age the announcements and answers give (1800 s).
constexpr std::chrono::milliseconds kReannounceInterval = std::chrono::seconds(900);

// Started and stopped from one thread (the renderer's owner); the
// announcing itself runs on a thread of its own.
class RendererAnnouncer {
 public:
  explicit RendererAnnouncer(std::chrono::milliseconds interval = kReannounceInterval);
  // Stops as stop does.
  ~RendererAnnouncer();
  RendererAnnouncer(const RendererAnnouncer&) = delete;
  RendererAnnouncer& operator=(const RendererAnnouncer&) = delete;

  // Announces the renderer listening on `port` at once and then every
  // interval, from a thread of its own, on each of the host's IPv4
  // addresses (read anew every time) out of that address's interface, with
  // the location on that address. An announcer that runs is stopped first.
  void start(int port);

  // Ends the thread without waiting out the interval, then says byebye on
  // each of the host's addresses. Nothing when it does not run.
  void stop();

 private:
  void announceUntilStopped(int port);

  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavrin
