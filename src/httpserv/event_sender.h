#pragma once
// Sends one GENA NOTIFY to a subscriber's callback, within the bounds that
// keep a black hole or a drip from holding a delivery thread for long.
#include <atomic>

#include "httpserv/event_notifier.h"

namespace tavrin {

// Connect within 2 s, the answer within 5 s more; redirects are not
// followed, no proxy is used. True when the subscriber answered 2xx, or
// took the whole request and gave no answer within the bound.
bool sendEventNotify(const EventMessage& message, const std::atomic<bool>& cancel);

// The header lines of the NOTIFY (HOST is the HTTP client's, from the URL).
std::string eventNotifyHeaders(const EventMessage& message);

}  // namespace tavrin
