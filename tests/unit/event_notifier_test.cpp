// The event notifier with a recording sender and a clock of the test's own:
// caps, renewal, expiry, the order and folding of events, and dropping a
// subscriber whose callback keeps failing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "httpserv/event_notifier.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Records every NOTIFY; a callback URL can be made to hang (until released
// or cancelled) or to fail.
class RecordingSender {
 public:
  // Records the start and bumps this URL's in-flight count before waiting, so waitUntilHanging can
  // see the call has begun. The wait releases the mutex, which lets hang, release, fail and
  // waitFor run while a NOTIFY hangs.
  bool send(const EventMessage& message, const std::atomic<bool>& cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    startedAt_[message.callbackUrl].push_back(std::chrono::steady_clock::now());
    ++inFlight_[message.callbackUrl];
    // The maximum is taken over per-URL counts, so it measures overlap of NOTIFYs to one URL only:
    // two URLs each with one hanging send still leave it at 1.
    maxInFlight_ = std::max(maxInFlight_, inFlight_[message.callbackUrl]);
    // Wakes waitUntilHanging as soon as a send has begun, before any hang.
    changed_.notify_all();
    // The cancel flag is polled: the notifier does not wake this wait.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The 20 s deadline bounds a hang that is never released or cancelled, so a failing test still
    // lets the send return.
    while (!cancel && hanging_.count(message.callbackUrl) && std::chrono::steady_clock::now() < deadline) {
      changed_.wait_for(lock, 20ms);
    }
    --inFlight_[message.callbackUrl];
    endedAt_[message.callbackUrl].push_back(std::chrono::steady_clock::now());
    // A message joins sent_ only once send returns, so a hanging NOTIFY is not counted by waitFor
    // until it is released or cancelled; a cancelled one is still recorded.
    sent_.push_back(message);
    changed_.notify_all();
    // The failing set is read at return, so a fail() made while a send hangs decides that send's
    // result; a cancelled send reports failure even for a URL that is not failing.
    return !failing_.count(message.callbackUrl) && !cancel;
  }
  // The lambda captures this, so the RecordingSender must outlive every call the notifier makes
  // through it.
  EventSender sender() {
    return [this](const EventMessage& m, const std::atomic<bool>& cancel) { return send(m, cancel); };
  }
  void hang(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    hanging_.insert(url);
  }
  // notify_all wakes a send waiting on this URL at once instead of at its next 20 ms poll.
  void release(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    hanging_.erase(url);
    changed_.notify_all();
  }
  void fail(const std::string& url, bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failing) {
      failing_.insert(url);
    } else {
      failing_.erase(url);
    }
  }
  // The messages sent to the URL, once there are at least `count` (or what
  // there is after a bounded wait).
  std::vector<EventMessage> waitFor(const std::string& url, size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked first, so a count of 0 returns at once: a snapshot of what has been
    // sent so far. After 10 s it returns whatever there is, and the callers' size assertions catch
    // the shortfall.
    changed_.wait_for(lock, 10s, [&] { return to(url).size() >= count; });
    return to(url);
  }
  bool waitUntilHanging(const std::string& url) {
    std::unique_lock<std::mutex> lock(mutex_);
    // operator[] adds a zero count for a URL not seen yet; the result is false only if no send to
    // the URL began within 10 s.
    return changed_.wait_for(lock, 10s, [&] { return inFlight_[url] > 0; });
  }
  int maxInFlight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxInFlight_;
  }
  // When each NOTIFY to the URL was begun, and when it was done.
  std::vector<std::chrono::steady_clock::time_point> startTimes(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] adds an empty list for an unknown URL, so a URL never sent to yields an empty
    // vector.
    return startedAt_[url];
  }
  std::vector<std::chrono::steady_clock::time_point> endTimes(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    return endedAt_[url];
  }

 private:
  // Called only with mutex_ held; keeps the order in which sends finished, not the order they
  // began.
  std::vector<EventMessage> to(const std::string& url) const {
    std::vector<EventMessage> messages;
    for (const auto& m : sent_) {
      if (m.callbackUrl == url) messages.push_back(m);
    }
    return messages;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EventMessage> sent_;
  std::set<std::string> hanging_;
  std::set<std::string> failing_;
  // Per URL, the sends that have begun and not yet returned.
  std::map<std::string, int> inFlight_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> startedAt_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> endedAt_;
  int maxInFlight_ = 0;
};

// Every callback has the same path, so the port alone tells subscribers on one host apart.
EventCallback callbackAt(const std::string& host, int port) {
  EventCallback callback;
  callback.host = host;
  callback.port = port;
  callback.path = "/ev";
  return callback;
}

// Built with the library's callbackUrl so it matches the callbackUrl the sender sees for the same
// callback.
std::string urlOf(const std::string& host, int port) { return callbackUrl(callbackAt(host, port)); }

class Notifier : public ::testing::Test {
 protected:
  // Members are built in declaration order and notifier is declared last, so sender, the clock and
  // the body already exist when these callbacks are handed over.
  Notifier()
      : notifier([this](EventedService service) { return bodyFor(service); }, sender.sender(),
                 [this] { return now(); }) {}
  // Stops the notifier first, while the sender, clock and body its threads may still call are
  // alive.
  ~Notifier() override { notifier.stop(5s); }

  std::string bodyFor(EventedService service) {
    std::lock_guard<std::mutex> lock(bodyMutex);
    // The prefix shows which service a body was built for: body "5" for AvTransport gives "av:5".
    return (service == EventedService::AvTransport ? "av:" : "rc:") + body;
  }
  void setBody(const std::string& text) {
    std::lock_guard<std::mutex> lock(bodyMutex);
    body = text;
  }
  // A subscription whose answer has gone out.
  std::string subscribed(const std::string& host, int port, int seconds = 300,
                         EventedService service = EventedService::AvTransport) {
    // EXPECT rather than ASSERT, so a refused subscribe still returns its sid; answerSent(true) is
    // what lets the initial event go.
    const EventNotifier::Answer answer = notifier.subscribe(service, host, callbackAt(host, port), seconds);
    EXPECT_EQ(answer.status, 200u);
    notifier.answerSent(answer.sid, true);
    return answer.sid;
  }

  RecordingSender sender;
  // The delivery threads read the clock while the test moves it.
  SubscriptionClock::time_point now() {
    std::lock_guard<std::mutex> lock(clockMutex);
    return clock;
  }
  void advance(SubscriptionClock::duration by) {
    std::lock_guard<std::mutex> lock(clockMutex);
    clock += by;
  }
  std::mutex clockMutex;
  SubscriptionClock::time_point clock = SubscriptionClock::time_point() + 1000h;
  std::mutex bodyMutex;
  std::string body = "0";
  EventNotifier notifier;
};

TEST_F(Notifier, AnswersWithAFreshSidAndTheTimeoutGranted) {
  const auto a = notifier.subscribe(EventedService::AvTransport, "10.0.0.1", callbackAt("10.0.0.1", 1), 60);
  const auto b = notifier.subscribe(EventedService::AvTransport, "10.0.0.1", callbackAt("10.0.0.1", 1), 60);
  EXPECT_EQ(a.status, 200u);
  EXPECT_EQ(a.timeoutSeconds, 60);
  EXPECT_NE(a.sid, b.sid);
  // "uuid:" plus the 36 characters of a textual UUID.
  EXPECT_EQ(a.sid.size(), 41u);
  EXPECT_EQ(a.sid.compare(0, 5, "uuid:"), 0);
}

TEST_F(Notifier, InitialEventOnlyOnceTheAnswerIsOutThenOnePerChangeInSeqOrder) {
  const auto answer =
      notifier.subscribe(EventedService::AvTransport, "10.0.0.1", callbackAt("10.0.0.1", 1), 300);
  // This change comes before the answer is out; it must not produce an event of its own.
  setBody("1");
  notifier.changed(EventedService::AvTransport);
  // Nothing was handed to a delivery thread before the answer.
  EXPECT_TRUE(sender.waitFor(urlOf("10.0.0.1", 1), 0).empty());
  // Only now is the initial event released, with seq 0 and the state current at this point.
  notifier.answerSent(answer.sid, true);
  auto sent = sender.waitFor(urlOf("10.0.0.1", 1), 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].seq, 0u);
  EXPECT_EQ(sent[0].sid, answer.sid);
  EXPECT_EQ(sent[0].body, "av:1");  // the state as it stands, the change before the answer included

  // Each change is awaited before the next, so none fold: events 1 to 3 go out one by one with seq
  // 1 to 3.
  for (int i = 2; i <= 4; ++i) {
    setBody(std::to_string(i));
    notifier.changed(EventedService::AvTransport);
    sent = sender.waitFor(urlOf("10.0.0.1", 1), static_cast<size_t>(i));
  }
  notifier.changed(EventedService::RenderingControl);  // another service's change: not for this one
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].seq, i);
  EXPECT_EQ(sent[3].body, "av:4");
}

TEST_F(Notifier, NoEventBeforeTheAnswerAndNoneWhenItNeverWentOut) {
  const auto answer =
      notifier.subscribe(EventedService::AvTransport, "10.0.0.1", callbackAt("10.0.0.1", 1), 300);
  // An answer that did not go out removes the subscription at once.
  notifier.answerSent(answer.sid, false);
  EXPECT_EQ(notifier.subscriptionCount(), 0u);
  const std::string other = subscribed("10.0.0.2", 2);
  notifier.changed(EventedService::AvTransport);
  // Two events: the initial one and the one for this change.
  ASSERT_EQ(sender.waitFor(urlOf("10.0.0.2", 2), 2).size(), 2u);
  EXPECT_TRUE(sender.waitFor(urlOf("10.0.0.1", 1), 0).empty());
}

TEST_F(Notifier, ChangesWhileOneIsInFlightFoldIntoOneEventWithTheLatestState) {
  // Hung before subscribing, so the initial event itself is the one that hangs.
  sender.hang(urlOf("10.0.0.1", 1));
  subscribed("10.0.0.1", 1);
  ASSERT_TRUE(sender.waitUntilHanging(urlOf("10.0.0.1", 1)));
  for (int i = 1; i <= 5; ++i) {
    setBody(std::to_string(i));
    // All five changes arrive while the initial event is still in flight.
    notifier.changed(EventedService::AvTransport);
  }
  sender.release(urlOf("10.0.0.1", 1));
  const auto sent = sender.waitFor(urlOf("10.0.0.1", 1), 2);
  // Initial event plus a single folded one, seq 1, carrying the state from the last of the five
  // changes.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].seq, 1u);
  EXPECT_EQ(sent[1].body, "av:5");
  // No second NOTIFY to this URL was started while the first hung.
  EXPECT_EQ(sender.maxInFlight(), 1);
}

// A subscriber hears an event no sooner than an interval after the previous
// one was done: changes one after another each get theirs, a burst of them
// folds into the next one, which brings the latest state.
TEST_F(Notifier, EventsOfASubscriptionStartAnIntervalApartAndABurstFolds) {
  const std::string url = urlOf("10.0.0.1", 1);
  subscribed("10.0.0.1", 1);
  // The initial event is awaited so that the first measured gap is between it and the next event.
  ASSERT_EQ(sender.waitFor(url, 1).size(), 1u);
  for (size_t i = 1; i <= 2; ++i) {
    setBody(std::to_string(i));
    notifier.changed(EventedService::AvTransport);
    ASSERT_EQ(sender.waitFor(url, i + 1).size(), i + 1);
  }
  for (int i = 0; i < 100; ++i) {
    setBody("burst " + std::to_string(i));
    notifier.changed(EventedService::AvTransport);
  }
  const auto sent = sender.waitFor(url, 4);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[3].body, "av:burst 99");
  const auto starts = sender.startTimes(url);
  const auto ends = sender.endTimes(url);
  // Compares when each NOTIFY began with when the previous one ended, for every pair recorded.
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], kMinEventInterval) << i;
  // At most one more, for the changes that came while the fourth waited.
  std::this_thread::sleep_for(3 * kMinEventInterval);
  // A snapshot after waiting three intervals.
  EXPECT_LE(sender.waitFor(url, 0).size(), 5u);
}

TEST_F(Notifier, AHangingCallbackDoesNotHoldOtherSubscribers) {
  sender.hang(urlOf("10.0.0.1", 1));
  subscribed("10.0.0.1", 1);
  ASSERT_TRUE(sender.waitUntilHanging(urlOf("10.0.0.1", 1)));
  // Subscribed while the first callback hangs; it must get its initial event and the change's.
  subscribed("10.0.0.2", 2);
  notifier.changed(EventedService::AvTransport);
  EXPECT_EQ(sender.waitFor(urlOf("10.0.0.2", 2), 2).size(), 2u);
  // Released so the hanging send ends, rather than waiting for the notifier to cancel it on stop.
  sender.release(urlOf("10.0.0.1", 1));
}

TEST_F(Notifier, ThreeFailuresInARowDropTheSubscriptionASuccessResetsTheCount) {
  const std::string url = urlOf("10.0.0.1", 1);
  sender.fail(url, true);
  // Sends 1 and 2 fail, 3 succeeds, then 4, 5 and 6 fail: only the last three are in a row.
  const std::string sid = subscribed("10.0.0.1", 1);  // failure 1
  ASSERT_EQ(sender.waitFor(url, 1).size(), 1u);
  notifier.changed(EventedService::AvTransport);  // failure 2
  ASSERT_EQ(sender.waitFor(url, 2).size(), 2u);
  sender.fail(url, false);
  notifier.changed(EventedService::AvTransport);  // success
  ASSERT_EQ(sender.waitFor(url, 3).size(), 3u);
  sender.fail(url, true);
  for (size_t n = 4; n <= 6; ++n) {
    // At n = 6 the renew comes before the sixth send, the third failure in a row, so it still
    // finds the subscription.
    EXPECT_EQ(notifier.renew(EventedService::AvTransport, sid, 300).status, 200u) << n;
    notifier.changed(EventedService::AvTransport);
    ASSERT_EQ(sender.waitFor(url, n).size(), n);
  }
  // The third failure in a row may still be on its way back to the table.
  for (int i = 0; i < 100 && notifier.subscriptionCount() != 0; ++i) std::this_thread::sleep_for(50ms);
  // The subscription is gone, so its sid is unknown.
  EXPECT_EQ(notifier.renew(EventedService::AvTransport, sid, 300).status, 412u);
}

TEST_F(Notifier, CapsPerRendererAndPerAddressRefuseWith503) {
  // Four subscriptions from one address; the fifth is refused even though it is for the other
  // service.
  for (int i = 0; i < 4; ++i) subscribed("10.0.0.1", 1 + i);
  EXPECT_EQ(notifier.subscribe(EventedService::RenderingControl, "10.0.0.1", callbackAt("10.0.0.1", 9), 60).status,
            503u);
  for (int host = 2; host <= 8; ++host) {
    for (int i = 0; i < 4; ++i) subscribed("10.0.0." + std::to_string(host), 1 + i);
  }
  // Eight hosts with four each fill the table: 32 subscriptions, when every subscribed call
  // succeeds.
  EXPECT_EQ(notifier.subscriptionCount(), kMaxSubscriptions);
  EXPECT_EQ(notifier.subscribe(EventedService::AvTransport, "10.0.0.9", callbackAt("10.0.0.9", 1), 60).status, 503u);
}

TEST_F(Notifier, SubscriptionsExpireAtTheirTimeoutUnlessRenewed) {
  // Both expire 10 s after the start.
  const std::string kept = subscribed("10.0.0.1", 1, 10);
  const std::string lapsed = subscribed("10.0.0.2", 2, 10);
  // Lets the lapsed subscription's initial event finish before the clock moves.
  ASSERT_EQ(sender.waitFor(urlOf("10.0.0.2", 2), 1).size(), 1u);
  advance(9s);
  // At 9 s the renewal sets a new 10 s from now, so kept lasts until 19 s.
  EXPECT_EQ(notifier.renew(EventedService::AvTransport, kept, 10).status, 200u);
  advance(2s);
  // At 11 s, 1 s past its timeout, lapsed is already gone.
  EXPECT_EQ(notifier.renew(EventedService::AvTransport, lapsed, 10).status, 412u);
  EXPECT_EQ(notifier.unsubscribe(EventedService::AvTransport, lapsed), 412u);
  notifier.changed(EventedService::AvTransport);
  // Kept gets its initial event and the one for this change.
  EXPECT_EQ(sender.waitFor(urlOf("10.0.0.1", 1), 2).size(), 2u);
  EXPECT_EQ(notifier.subscriptionCount(), 1u);
  // An expired subscription no longer counts against the caps.
  for (int i = 0; i < 4; ++i) subscribed("10.0.0.2", 10 + i);
}

TEST_F(Notifier, RenewAndUnsubscribeNeedTheSidOfThatService) {
  const std::string sid = subscribed("10.0.0.1", 1);
  // The sid is right but the service is not, so it is refused like an unknown sid.
  EXPECT_EQ(notifier.renew(EventedService::RenderingControl, sid, 60).status, 412u);
  EXPECT_EQ(notifier.renew(EventedService::AvTransport, "uuid:guessed", 60).status, 412u);
  EXPECT_EQ(notifier.unsubscribe(EventedService::AvTransport, "uuid:guessed"), 412u);
  const auto renewed = notifier.renew(EventedService::AvTransport, sid, 60);
  EXPECT_EQ(renewed.status, 200u);
  EXPECT_EQ(renewed.sid, sid);
  EXPECT_EQ(renewed.timeoutSeconds, 60);
  EXPECT_EQ(notifier.unsubscribe(EventedService::AvTransport, sid), 200u);
  // A second unsubscribe of the same sid is refused.
  EXPECT_EQ(notifier.unsubscribe(EventedService::AvTransport, sid), 412u);
  EXPECT_EQ(notifier.subscriptionCount(), 0u);
}

TEST_F(Notifier, StopCancelsDeliveriesInFlightAndSendsNothingAfter) {
  sender.hang(urlOf("10.0.0.1", 1));
  subscribed("10.0.0.1", 1);
  ASSERT_TRUE(sender.waitUntilHanging(urlOf("10.0.0.1", 1)));
  // The hanging send polls its cancel flag and returns within about 20 ms of this call.
  notifier.stop(5s);
  // Cancelled, so it is recorded but returns false.
  EXPECT_EQ(sender.waitFor(urlOf("10.0.0.1", 1), 1).size(), 1u);  // the hanging one returned, cancelled
  notifier.changed(EventedService::AvTransport);
  EXPECT_EQ(notifier.subscriptionCount(), 0u);
  // After stop, even a subscription that fits the caps is refused.
  EXPECT_EQ(notifier.subscribe(EventedService::AvTransport, "10.0.0.1", callbackAt("10.0.0.1", 1), 60).status, 503u);
}

}  // namespace
}  // namespace tavrin
