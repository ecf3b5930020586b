#pragma once
// Sends the GENA events of one renderer: keeps its subscriptions (with their
// caps and timeouts) and delivers NOTIFYs on threads of its own, never on
// the thread that answers a request. Each subscription has at most one
// NOTIFY in flight; changes meanwhile are folded into one more event, whose
// body is taken when it is sent (the latest state wins, SEQ still counts
// up by one). A subscription whose callback failed three times in a row is
// dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "httpserv/renderer_events.h"
#include "httpserv/subscription_request.h"
#include "httpserv/subscription_table.h"

namespace tavrin {

struct EventMessage {
  std::string callbackUrl;
  std::string sid;
  uint32_t seq = 0;
  std::string body;
};

// Sends one NOTIFY; true when the subscriber answered 2xx. Must give up by
// itself in bounded time, and soon once `cancel` turns true.
using EventSender = std::function<bool(const EventMessage& message, const std::atomic<bool>& cancel)>;
// The body of an event of the service as things stand now.
using EventBodies = std::function<std::string(EventedService service)>;
using SubscriptionNow = std::function<SubscriptionClock::time_point()>;

// Failed deliveries in a row that end a subscription.
constexpr int kMaxDeliveryFailures = 3;
// An event of a subscription begins at least this long after its previous
// one was done (LastChange is a moderated variable): a stream of casts and
// changes costs each subscriber a few NOTIFYs a second, the latest state in
// each.
constexpr std::chrono::milliseconds kMinEventInterval(200);

class EventNotifier {
 public:
  EventNotifier(EventBodies bodies, EventSender sender, SubscriptionNow now = SubscriptionClock::now);
  // Stops with a short grace.
  ~EventNotifier();
  EventNotifier(const EventNotifier&) = delete;
  EventNotifier& operator=(const EventNotifier&) = delete;

  // status 200 with the SID and the seconds granted, or the status that
  // refuses it: 412 for an unknown SID, 503 when a cap is reached.
  struct Answer {
    unsigned status = 0;
    std::string sid;
    int timeoutSeconds = 0;
  };
  Answer subscribe(EventedService service, const std::string& peerAddress, const EventCallback& callback,
                   int timeoutSeconds);
  Answer renew(EventedService service, const std::string& sid, int timeoutSeconds);
  unsigned unsubscribe(EventedService service, const std::string& sid);
  // The SUBSCRIBE's answer went out (whole) or not: the initial event
  // follows only then; without the answer the subscription is dropped.
  void answerSent(const std::string& sid, bool whole);
  // A change to the service's evented variables: one event to each of its
  // subscribers.
  void changed(EventedService service);
  // No event is sent from now on; waits up to `grace` for deliveries in
  // flight, which are told to give up.
  void stop(std::chrono::milliseconds grace);
  size_t subscriptionCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A fresh random SID, "uuid:" and 128 random bits in UUID form.
std::string newSubscriptionId();

}  // namespace tavrin
