/*
 * Keeps the live subscriptions in a vector and searches it linearly. add and find first drop
 * entries whose expiry has passed at the caller's time, so an expired entry never counts against a
 * cap and is never found by them; findAny and remove do not drop anything.
 */
#include "httpserv/subscription_table.h"

#include <algorithm>
#include <utility>

namespace tavrin {

SubscriptionTable::Added SubscriptionTable::add(Subscription subscription, SubscriptionClock::time_point now) {
  // Purging first frees the slots of expired entries: with 32 entries of which one expired at now,
  // the add still succeeds.
  removeExpired(now);
  // The total cap is checked before the per-address one, so a full renderer answers rendererFull
  // even when this address still has room.
  if (subscriptions_.size() >= kMaxSubscriptions) return Added::rendererFull;
  const auto fromSameAddress = std::count_if(subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& s) {
    return s.peerAddress == subscription.peerAddress;
  });
  // A fourth entry from one address passes (count 3), a fifth is refused (count 4).
  if (static_cast<size_t>(fromSameAddress) >= kMaxSubscriptionsPerAddress) return Added::subscriberFull;
  // push_back may reallocate the vector, which invalidates any pointer earlier returned by find or
  // findAny.
  subscriptions_.push_back(std::move(subscription));
  return Added::added;
}

Subscription* SubscriptionTable::find(const std::string& sid, EventedService service,
                                      SubscriptionClock::time_point now) {
  removeExpired(now);
  for (Subscription& subscription : subscriptions_) {
    // SID and service must both match: the same SID under another service gives null.
    if (subscription.sid == sid && subscription.service == service) return &subscription;
  }
  return nullptr;
}

Subscription* SubscriptionTable::findAny(const std::string& sid) {
  for (Subscription& subscription : subscriptions_) {
    if (subscription.sid == sid) return &subscription;
  }
  return nullptr;
}

// Erases only the first entry with that SID, expired or not; false when there is none.
bool SubscriptionTable::remove(const std::string& sid) {
  const auto at = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                               [&](const Subscription& s) { return s.sid == sid; });
  if (at == subscriptions_.end()) return false;
  subscriptions_.erase(at);
  return true;
}

void SubscriptionTable::removeExpired(SubscriptionClock::time_point now) {
  // An entry whose expiry equals now already counts as expired; the survivors keep their order.
  subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(),
                                      [&](const Subscription& s) { return s.expires <= now; }),
                       subscriptions_.end());
}

}  // namespace tavrin
