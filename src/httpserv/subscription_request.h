#pragma once
// Reads a GENA SUBSCRIBE or UNSUBSCRIBE request into what it asks for, or
// the status that refuses it. Everything in it comes from the network: the
// sizes are bounded, and a callback may only name the subscriber itself, so
// that no one can make the renderer send events to a third host.
#include <string>

#include "http_server/served_request.h"

namespace tavrin {

// Subscriptions last at most this long; "infinite" and no TIMEOUT get it.
constexpr int kMaxSubscriptionSeconds = 1800;
// Bounds of the headers read: longer ones are refused.
constexpr size_t kMaxCallbackHeaderBytes = 2048;
constexpr size_t kMaxCallbackUrls = 8;
constexpr size_t kMaxSidBytes = 64;

enum class SubscriptionKind { subscribe, renew, unsubscribe };

// Where events go: always the subscriber's own address.
struct EventCallback {
  std::string host;  // dotted IPv4, equal to the request's peer address
  int port = 80;
  std::string path;  // starts with "/", printable ASCII without spaces
};

struct SubscriptionRequest {
  SubscriptionKind kind = SubscriptionKind::subscribe;
  EventCallback callback;  // subscribe: the first URL of CALLBACK
  std::string sid;         // renew and unsubscribe
  int timeoutSeconds = kMaxSubscriptionSeconds;  // subscribe and renew, 1..kMaxSubscriptionSeconds
};

// status 0: `request` holds what was asked. Otherwise the HTTP status that
// answers the request (400 for SID together with CALLBACK or NT, as UPnP
// names "incompatible header fields"; 412 for everything else that is
// missing, malformed or names another host), with the reason for a log.
struct SubscriptionReading {
  unsigned status = 0;
  std::string reason;
  SubscriptionRequest request;
};

SubscriptionReading readSubscriptionRequest(const std::string& method, const HttpHeaderList& headers,
                                            const std::string& peerAddress);

// The seconds a TIMEOUT value asks for: "Second-N" (N capped), "infinite",
// or the cap for anything else, the empty value included.
int subscriptionTimeout(const std::string& value);

// "http://" + host + ":" + port + path.
std::string callbackUrl(const EventCallback& callback);

}  // namespace tavrin
