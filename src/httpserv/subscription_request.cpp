/*
 * Parses the headers of a SUBSCRIBE or UNSUBSCRIBE request into a SubscriptionReading. The result
 * is either a request (subscribe, renew or unsubscribe, with its callback or SID and a timeout) or
 * a refusal with an HTTP status and a reason. readSubscriptionRequest first rejects other methods
 * and repeated or over-long headers, then chooses the kind by whether an SID is present. A new
 * subscription needs NT upnp:event and a CALLBACK list whose every URL names the peer's own
 * address, so events go only to the host that asked. subscriptionTimeout reads TIMEOUT leniently,
 * and callbackUrl turns a stored callback back into URL text.
 */
#include "httpserv/subscription_request.h"

#include <cstdlib>

#include "text/ascii_case.h"

namespace tavrin {
namespace {

constexpr unsigned kPreconditionFailed = 412;
constexpr unsigned kBadRequest = 400;
constexpr size_t kMaxTimeoutBytes = 64;
constexpr size_t kMaxNtBytes = 64;

// Only status and reason are set; the request part keeps its defaults.
SubscriptionReading refused(unsigned status, const char* reason) {
  SubscriptionReading reading;
  reading.status = status;
  reading.reason = reason;
  return reading;
}

// The value of the only header of that name; `count` tells how many there were.
std::string headerValue(const HttpHeaderList& headers, const char* name, int& count) {
  std::string value;
  count = 0;
  for (const auto& header : headers) {
    if (!headerNameEquals(header.first, name)) continue;
    if (count++ == 0) value = header.second;
  }
  return value;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  // Only spaces and tabs are trimmed, and an all-blank text becomes empty.
  return text.substr(first, last - first + 1);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool printableWithoutSpace(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses control bytes, space, DEL and every non-ASCII byte, so a URL or SID cannot carry a
    // CR, LF or space.
    if (byte <= 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

// A callback URL: http only, no user info, the host exactly the peer's
// address text, an optional decimal port, a path.
bool readCallbackUrl(const std::string& url, const std::string& peerAddress, EventCallback& callback) {
  static const std::string kScheme = "http://";
  if (url.size() <= kScheme.size() || lowerAscii(url.substr(0, kScheme.size())) != kScheme) return false;
  if (!printableWithoutSpace(url)) return false;
  const size_t authorityEnd = url.find('/', kScheme.size());
  // With no '/' after the host, authorityEnd is npos, and substr then takes the whole rest of the
  // URL as the authority.
  const std::string authority = url.substr(kScheme.size(), authorityEnd - kScheme.size());
  if (authority.find('@') != std::string::npos) return false;
  const size_t colon = authority.find(':');
  const std::string host = authority.substr(0, colon);
  // The host must equal the peer's address text exactly, so a host name or a differently written
  // address for the same machine is refused.
  if (peerAddress.empty() || host != peerAddress) return false;
  callback.host = host;
  callback.port = 80;
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // At most five digits keep atoi in range, and the range check then refuses 0 and values such
    // as 99999. An empty port after ':' fails allDigits.
    if (!allDigits(port) || port.size() > 5) return false;
    callback.port = std::atoi(port.c_str());
    if (callback.port < 1 || callback.port > 65535) return false;
  }
  callback.path = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
  return true;
}

// CALLBACK: one or more "<url>", nothing but spaces between them. Every URL
// must name the subscriber; events go to the first.
bool readCallbackList(const std::string& value, const std::string& peerAddress, EventCallback& callback) {
  size_t at = 0;
  size_t urls = 0;
  while (true) {
    at = value.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    // Anything other than '<' after blanks, such as a bare URL or a comma, refuses the whole list,
    // and kMaxCallbackUrls bounds how many URLs are read.
    if (value[at] != '<' || ++urls > kMaxCallbackUrls) return false;
    const size_t end = value.find('>', at);
    if (end == std::string::npos) return false;
    EventCallback read;
    if (!readCallbackUrl(value.substr(at + 1, end - at - 1), peerAddress, read)) return false;
    // Later URLs are still checked, but only the first one is kept.
    if (urls == 1) callback = read;
    at = end + 1;
  }
  // A blank or missing CALLBACK reads as zero URLs and is refused.
  return urls > 0;
}

bool readSid(const std::string& value, std::string& sid) {
  const std::string text = trimmed(value);
  // The SID must be longer than its case-insensitive "uuid:" prefix and at most kMaxSidBytes. It
  // is kept as sent, not lowercased.
  if (text.size() <= 5 || text.size() > kMaxSidBytes || lowerAscii(text.substr(0, 5)) != "uuid:") return false;
  if (!printableWithoutSpace(text)) return false;
  sid = text;
  return true;
}

}  // namespace

int subscriptionTimeout(const std::string& value) {
  const std::string text = lowerAscii(trimmed(value));
  static const std::string kPrefix = "second-";
  // A missing, "infinite" or unreadable value gets kMaxSubscriptionSeconds rather than a refusal.
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return kMaxSubscriptionSeconds;
  const std::string number = text.substr(kPrefix.size());
  if (!allDigits(number)) return kMaxSubscriptionSeconds;
  // Ten or more digits count as too large, while nine keep atoi within int. "Second-1800" gives
  // 1800 when that is below the maximum, and "Second-0" gives 1.
  if (number.size() > 9) return kMaxSubscriptionSeconds;
  const int seconds = std::atoi(number.c_str());
  if (seconds < 1) return 1;
  return seconds < kMaxSubscriptionSeconds ? seconds : kMaxSubscriptionSeconds;
}

std::string callbackUrl(const EventCallback& callback) {
  return "http://" + callback.host + ":" + std::to_string(callback.port) + callback.path;
}

SubscriptionReading readSubscriptionRequest(const std::string& method, const HttpHeaderList& headers,
                                            const std::string& peerAddress) {
  if (method != "SUBSCRIBE" && method != "UNSUBSCRIBE") return refused(kPreconditionFailed, "not a subscription");
  int callbacks = 0;
  int nts = 0;
  int sids = 0;
  int timeouts = 0;
  const std::string callback = headerValue(headers, "CALLBACK", callbacks);
  const std::string nt = headerValue(headers, "NT", nts);
  const std::string sidText = headerValue(headers, "SID", sids);
  const std::string timeout = headerValue(headers, "TIMEOUT", timeouts);
  // Counts are checked before values, so a duplicated header is refused even when each copy is
  // valid.
  if (callbacks > 1 || nts > 1 || sids > 1 || timeouts > 1) return refused(kPreconditionFailed, "repeated header");
  if (callback.size() > kMaxCallbackHeaderBytes || nt.size() > kMaxNtBytes || timeout.size() > kMaxTimeoutBytes) {
    return refused(kPreconditionFailed, "header too long");
  }

  SubscriptionReading reading;
  SubscriptionRequest& request = reading.request;
  if (sids == 1) {
    // A renewal or unsubscribe names its subscription by SID alone. Mixing the SID with CALLBACK
    // or NT is the one case answered 400; the other refusals are 412.
    if (callbacks || nts) return refused(kBadRequest, "SID together with CALLBACK or NT");
    if (!readSid(sidText, request.sid)) return refused(kPreconditionFailed, "malformed SID");
    // SUBSCRIBE with an SID is a renewal and UNSUBSCRIBE ends the subscription. Both readings
    // carry the timeout read from TIMEOUT.
    request.kind = method == "SUBSCRIBE" ? SubscriptionKind::renew : SubscriptionKind::unsubscribe;
    request.timeoutSeconds = subscriptionTimeout(timeout);
    return reading;
  }
  if (method == "UNSUBSCRIBE") return refused(kPreconditionFailed, "no SID");
  // NT is compared exactly after trimming, so "UPnP:Event" is refused.
  if (trimmed(nt) != "upnp:event") return refused(kPreconditionFailed, "NT is not upnp:event");
  if (!readCallbackList(callback, peerAddress, request.callback)) {
    return refused(kPreconditionFailed, "CALLBACK missing, malformed or not the subscriber's address");
  }
  request.kind = SubscriptionKind::subscribe;
  request.timeoutSeconds = subscriptionTimeout(timeout);
  return reading;
}

}  // namespace tavrin
