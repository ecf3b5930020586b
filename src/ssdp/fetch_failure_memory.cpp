/*
 * Remembers, under one mutex, locations and servers (host:port) whose fetches failed costly, each
 * until kRememberFor after the failure, so that skips can turn a request away without the network.
 * record maps a failure to keys: unreachable blocks the server, while a timeout or an oversized
 * body blocks the location. kServerTimeOuts timeouts counted on one server within the window block
 * that server too. Both maps are pruned of expired entries on each record and capped at
 * kMaxEntries.
 */
#include "ssdp/fetch_failure_memory.h"

#include <algorithm>

#include "httpclient/url_parts.h"

namespace tavrin {
namespace {

// The prefixes keep a location and a server in one map without clashing.
std::string locationKey(const std::string& location) { return "L " + location; }
std::string serverKey(const std::string& server) { return "S " + server; }

template <typename Map, typename Time>
void eraseEarliest(Map& map, Time time) {
  // Drops the entry with the smallest time; on an empty map nothing is erased.
  auto earliest = std::min_element(map.begin(), map.end(),
                                   [&](const auto& a, const auto& b) { return time(a.second) < time(b.second); });
  if (earliest != map.end()) map.erase(earliest);
}

}  // namespace

std::string locationServer(const std::string& location) {
  return urlHost(location, false) + ":" + std::to_string(urlPort(location));
}

bool FetchFailureMemory::skips(const std::string& location, Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& key : {locationKey(location), serverKey(locationServer(location))}) {
    auto found = until_.find(key);
    if (found != until_.end() && now < found->second) return true;
  }
  return false;
}

void FetchFailureMemory::record(const std::string& location, HttpFailure failure, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  forgetExpired(now);
  const std::string server = locationServer(location);
  switch (failure) {
    case HttpFailure::unreachable:
      remember(serverKey(server), now);
      break;
    case HttpFailure::timedOut: {
      remember(locationKey(location), now);
      TimeOuts& timeOuts = timeOuts_[server];
      // A first timeout opens the window; the count starts over once forgetExpired drops the
      // window or the server is blocked.
      if (timeOuts.count == 0) timeOuts.since = now;
      if (++timeOuts.count >= kServerTimeOuts) {
        remember(serverKey(server), now);
        timeOuts_.erase(server);
      }
      while (timeOuts_.size() > kMaxEntries) {
        eraseEarliest(timeOuts_, [](const TimeOuts& t) { return t.since; });
      }
      break;
    }
    case HttpFailure::tooLarge:
      remember(locationKey(location), now);
      break;
    // Refusals and other failures are not remembered.
    case HttpFailure::none:
    case HttpFailure::refused:
    case HttpFailure::other:
      break;
  }
}

void FetchFailureMemory::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  until_.clear();
  timeOuts_.clear();
}

void FetchFailureMemory::remember(const std::string& key, Clock::time_point now) {
  until_[key] = now + kRememberFor;
  while (until_.size() > kMaxEntries) {
    eraseEarliest(until_, [](Clock::time_point until) { return until; });
  }
}

void FetchFailureMemory::forgetExpired(Clock::time_point now) {
  for (auto it = until_.begin(); it != until_.end();) {
    it = now < it->second ? std::next(it) : until_.erase(it);
  }
  for (auto it = timeOuts_.begin(); it != timeOuts_.end();) {
    it = now < it->second.since + kRememberFor ? std::next(it) : timeOuts_.erase(it);
  }
}

}  // namespace tavrin
