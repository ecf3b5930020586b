/*
 * Keeps the table of event subscriptions and sends each subscriber its NOTIFYs on a worker pool,
 * apart from the threads that answer requests. subscribe adds a subscription with an event
 * pending, and answerSent starts it. changed marks every subscriber of a service pending.
 * scheduleLocked posts at most one delivery per subscription. deliver waits for its moment, sends,
 * then under the table mutex records the outcome and posts the next pending event. State lives
 * behind a shared_ptr, so tasks still running after stop or destruction keep it alive; stopping
 * wakes and cancels them.
 */
#include "httpserv/event_notifier.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <utility>

#include "http_server/handler_worker_pool.h"

namespace tavrin {
namespace {

constexpr unsigned kOk = 200;
constexpr unsigned kPreconditionFailed = 412;
// A cap reached is no fault of the request: "try later", as UPnP has
// devices answer a subscription they cannot accept now.
constexpr unsigned kServiceUnavailable = 503;

}  // namespace

// Shared by the notifier and each posted task; shared_from_this lets a task hold it.
struct EventNotifier::State : std::enable_shared_from_this<State> {
  EventBodies bodies;
  EventSender sender;
  SubscriptionNow now;
  HandlerWorkerPool pool{static_cast<int>(kMaxSubscriptions)};
  // Read without locks by scheduling and delivery, and handed to the sender as its cancel flag.
  std::atomic<bool> stopping{false};
  // Wakes deliveries that wait for their moment when the notifier stops.
  std::mutex stopMutex;
  std::condition_variable stopped;
  mutable std::mutex mutex;
  SubscriptionTable table;  // guarded by mutex

  // With mutex held: sends the subscription's next event unless one is in
  // flight (then it follows when that one is done).
  void scheduleLocked(Subscription& subscription) {
    // An event that finds one in flight stays pending; deliver picks it up when that one is done.
    if (!subscription.started || subscription.inFlight || !subscription.pending || stopping) return;
    subscription.inFlight = true;
    // Cleared before posting, so changes during the delivery set it again and fold into one more
    // event.
    subscription.pending = false;
    EventMessage message;
    message.callbackUrl = subscription.callbackUrl;
    message.sid = subscription.sid;
    message.seq = subscription.nextSeq++;
    const EventedService service = subscription.service;
    // Example: previous event done at 1.00 s, change at 1.05 s, so at = 1.20 s; a change at 1.50 s
    // is sent at once.
    const auto at = std::max(std::chrono::steady_clock::now(), subscription.lastEventAt + kMinEventInterval);
    auto self = shared_from_this();
    const bool posted = pool.post([self, message = std::move(message), service, at]() mutable {
      self->deliver(std::move(message), service, at);
    });
    // A refused task leaves inFlight false so a later schedule can post again.
    if (!posted) subscription.inFlight = false;
  }

  void deliver(EventMessage message, EventedService service, std::chrono::steady_clock::time_point at) {
    bool delivered = false;
    {
      std::unique_lock<std::mutex> lock(stopMutex);
      // Returns at the deadline or once stopping is set; the predicate guards against spurious
      // wakeups.
      stopped.wait_until(lock, at, [&] { return stopping.load(); });
    }
    if (!stopping) {
      // Taken now, not when scheduled, so the latest state is sent.
      message.body = bodies(service);
      delivered = sender(message, stopping);
    }
    // Body and send ran without the table mutex, so requests were not held up meanwhile.
    std::lock_guard<std::mutex> lock(mutex);
    Subscription* subscription = table.findAny(message.sid);
    if (!subscription) return;  // unsubscribed meanwhile
    subscription->inFlight = false;
    // Set at completion: the interval counts from the end of the previous event.
    subscription->lastEventAt = std::chrono::steady_clock::now();
    // Example: three failures in a row go 1, 2, 3 and remove it; any success resets to 0.
    subscription->failures = delivered ? 0 : subscription->failures + 1;
    if (subscription->failures >= kMaxDeliveryFailures) {
      table.remove(message.sid);
      return;
    }
    // Expired subscriptions get no further event; looked up again because the pruning may have
    // removed this one.
    table.removeExpired(now());
    subscription = table.findAny(message.sid);
    if (subscription) scheduleLocked(*subscription);
  }
};

// The static mutex serialises use of the shared random_device.
std::string newSubscriptionId() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard<std::mutex> lock(mutex);
  unsigned char bytes[16];
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    const unsigned value = device();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  // Version nibble 4 and variant bits 10, as in a random (version 4) UUID.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string sid = "uuid:";
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // Hyphens give the 8-4-4-4-12 hex grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) sid += '-';
    sid += kHex[bytes[i] >> 4];
    sid += kHex[bytes[i] & 0x0f];
  }
  return sid;
}

EventNotifier::EventNotifier(EventBodies bodies, EventSender sender, SubscriptionNow now)
    : state_(std::make_shared<State>()) {
  state_->bodies = std::move(bodies);
  state_->sender = std::move(sender);
  state_->now = std::move(now);
}

// Tasks still running keep State alive after this.
EventNotifier::~EventNotifier() { stop(std::chrono::milliseconds(500)); }

EventNotifier::Answer EventNotifier::subscribe(EventedService service, const std::string& peerAddress,
                                               const EventCallback& callback, int timeoutSeconds) {
  Answer answer;
  if (state_->stopping) {
    answer.status = kServiceUnavailable;
    return answer;
  }
  Subscription subscription;
  subscription.sid = newSubscriptionId();
  subscription.service = service;
  subscription.peerAddress = peerAddress;
  subscription.callbackUrl = callbackUrl(callback);
  const auto now = state_->now();
  subscription.expires = now + std::chrono::seconds(timeoutSeconds);
  // With started still false, scheduling waits for answerSent.
  subscription.pending = true;  // the initial event, once the answer is out
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Copied before the subscription is moved into the table.
  const std::string sid = subscription.sid;
  // Any result but added, a full table included, answers 503.
  if (state_->table.add(std::move(subscription), now) != SubscriptionTable::Added::added) {
    answer.status = kServiceUnavailable;
    return answer;
  }
  answer.status = kOk;
  answer.sid = sid;
  answer.timeoutSeconds = timeoutSeconds;
  return answer;
}

EventNotifier::Answer EventNotifier::renew(EventedService service, const std::string& sid, int timeoutSeconds) {
  Answer answer;
  const auto now = state_->now();
  std::lock_guard<std::mutex> lock(state_->mutex);
  // An expired SID, or one of another service, is not found and gets 412.
  Subscription* subscription = state_->table.find(sid, service, now);
  if (!subscription) {
    answer.status = kPreconditionFailed;
    return answer;
  }
  // Counts from now, not from the old expiry: a 1800-second renewal expires 1800 s after this
  // call.
  subscription->expires = now + std::chrono::seconds(timeoutSeconds);
  answer.status = kOk;
  answer.sid = sid;
  answer.timeoutSeconds = timeoutSeconds;
  return answer;
}

unsigned EventNotifier::unsubscribe(EventedService service, const std::string& sid) {
  const auto now = state_->now();
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->table.find(sid, service, now)) return kPreconditionFailed;
  state_->table.remove(sid);
  return kOk;
}

void EventNotifier::answerSent(const std::string& sid, bool whole) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  Subscription* subscription = state_->table.findAny(sid);
  if (!subscription) return;
  // A SUBSCRIBE answer that did not fully go out drops the subscription, which never gets an
  // event.
  if (!whole) {
    state_->table.remove(sid);
    return;
  }
  subscription->started = true;
  state_->scheduleLocked(*subscription);
}

void EventNotifier::changed(EventedService service) {
  const auto now = state_->now();
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Expired subscriptions are pruned first, so they get no event.
  state_->table.removeExpired(now);
  for (Subscription& subscription : state_->table.all()) {
    if (subscription.service != service) continue;
    subscription.pending = true;
    state_->scheduleLocked(subscription);
  }
}

void EventNotifier::stop(std::chrono::milliseconds grace) {
  {
    // Set under stopMutex, so a delivery between its predicate check and its wait cannot miss the
    // notify.
    std::lock_guard<std::mutex> lock(state_->stopMutex);
    state_->stopping = true;
  }
  state_->stopped.notify_all();
  state_->pool.close(grace);
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Deliveries finishing after this find no subscription and return.
  state_->table.clear();
}

size_t EventNotifier::subscriptionCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->table.size();
}

}  // namespace tavrin
