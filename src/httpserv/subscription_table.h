#pragma once
// The live event subscriptions of one renderer, with their caps: a table
// that hostile subscribers cannot grow, and that forgets a subscription at
// its timeout. Not thread-safe: its owner (the event notifier) locks it.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "httpserv/renderer_events.h"

namespace tavrin {

// At most this many live subscriptions per renderer, and per subscriber
// address, so that one host cannot take them all.
constexpr size_t kMaxSubscriptions = 32;
constexpr size_t kMaxSubscriptionsPerAddress = 4;

using SubscriptionClock = std::chrono::steady_clock;

struct Subscription {
  std::string sid;
  EventedService service = EventedService::AvTransport;
  std::string peerAddress;
  std::string callbackUrl;
  SubscriptionClock::time_point expires;
  uint32_t nextSeq = 0;
  int failures = 0;       // deliveries failed in a row
  bool started = false;   // the SUBSCRIBE's answer went out: events may follow
  bool inFlight = false;  // a NOTIFY is being sent
  bool pending = false;   // an event waits for the one in flight
  std::chrono::steady_clock::time_point lastEventAt;  // when the last NOTIFY was done
};

class SubscriptionTable {
 public:
  enum class Added { added, rendererFull, subscriberFull };

  // Forgets expired subscriptions first, so that they count against no cap.
  Added add(Subscription subscription, SubscriptionClock::time_point now);
  // The live subscription of that SID and service, or null.
  Subscription* find(const std::string& sid, EventedService service, SubscriptionClock::time_point now);
  // By SID alone, expired or not: what a delivery in flight comes back to.
  Subscription* findAny(const std::string& sid);
  bool remove(const std::string& sid);
  void removeExpired(SubscriptionClock::time_point now);
  std::vector<Subscription>& all() { return subscriptions_; }
  size_t size() const { return subscriptions_.size(); }
  void clear() { subscriptions_.clear(); }

 private:
  std::vector<Subscription> subscriptions_;
};

}  // namespace tavrin
