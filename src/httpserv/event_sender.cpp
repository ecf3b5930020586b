#include "httpserv/event_sender.h"

#include "httpclient/http_request.h"

namespace tavrin {
namespace {

constexpr long kConnectSeconds = 2;
constexpr long kAnswerSeconds = 5;
// A subscriber's answer carries nothing we read.
constexpr size_t kMaxAnswerBody = 4096;

}  // namespace

std::string eventNotifyHeaders(const EventMessage& message) {
  // A header without a value keeps the client from sending its default.
  return "Content-Type: text/xml; charset=\"utf-8\"\r\n"
         "NT: upnp:event\r\n"
         "NTS: upnp:propchange\r\n"
         "SID: " + message.sid + "\r\n"
         "SEQ: " + std::to_string(message.seq) + "\r\n"
         "User-Agent: Linux UPnP/1.0 Tavrin\r\n"
         "Accept:\r\n"
         "Referer:\r\n"
         "Accept-Language:";
}

bool sendEventNotify(const EventMessage& message, const std::atomic<bool>& cancel) {
  HttpExchange exchange;
  exchange.verb = "NOTIFY";
  exchange.headers = eventNotifyHeaders(message);
  exchange.bodyBytes = message.body;
  exchange.noRedirect = true;
  exchange.cancel = &cancel;
  exchange.limits.connect = kConnectSeconds;
  exchange.limits.stall = kAnswerSeconds;
  exchange.limits.total = kConnectSeconds + kAnswerSeconds;
  exchange.maxBody = kMaxAnswerBody;
  httpRequest(message.callbackUrl, exchange);
  if (exchange.failure == HttpFailure::none) return exchange.status >= 200 && exchange.status < 300;
  // A subscriber that took the whole NOTIFY and never answers has the event:
  // the caster library that two widely used npm casters share does exactly that.
  return exchange.failure == HttpFailure::timedOut && exchange.status == 0 && exchange.requestSent;
}

}  // namespace tavrin
