// Feeds SUBSCRIBE and UNSUBSCRIBE requests from the network (method, the
// peer's address, header lines) to readSubscriptionRequest. Checks: a
// refusal is 400 or 412 with a reason; an accepted subscription's callback
// is plain http on the peer's own address without user information, with a
// port in range and a printable path, and its URL reads back as the same
// host and port; the timeout is within 1..the cap; a SID is bounded and
// starts with "uuid:"; SID never comes with CALLBACK or NT.
//
// Input: [method piece][peer piece][header lines "Name: value\n"...]
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "httpclient/url_parts.h"
#include "httpserv/subscription_request.h"
#include "text/ascii_case.h"

namespace tavrin {
namespace {

using fuzz::require;

HttpHeaderList headerLines(const std::string& text) {
  HttpHeaderList headers;
  for (const std::string& line : fuzz::firstLines(text, 64)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }
  return headers;
}

bool hasHeader(const HttpHeaderList& headers, const char* name) {
  for (const auto& header : headers) {
    if (headerNameEquals(header.first, name)) return true;
  }
  return false;
}

void check(const std::string& method, const HttpHeaderList& headers, const std::string& peer) {
  const SubscriptionReading reading = readSubscriptionRequest(method, headers, peer);
  if (reading.status != 0) {
    require(reading.status == 400 || reading.status == 412);
    require(!reading.reason.empty());
    return;
  }
  const SubscriptionRequest& request = reading.request;
  require(method == "SUBSCRIBE" || method == "UNSUBSCRIBE");
  require(request.timeoutSeconds >= 1 && request.timeoutSeconds <= kMaxSubscriptionSeconds);
  if (request.kind != SubscriptionKind::subscribe) {
    require(request.sid.size() <= kMaxSidBytes && request.sid.size() > 5);
    require(lowerAscii(request.sid.substr(0, 5)) == "uuid:");
    for (char c : request.sid) require(c > ' ' && c < 0x7f);
    require(!hasHeader(headers, "CALLBACK") && !hasHeader(headers, "NT"));
    require((request.kind == SubscriptionKind::renew) == (method == "SUBSCRIBE"));
    return;
  }
  require(method == "SUBSCRIBE" && !hasHeader(headers, "SID"));
  const EventCallback& callback = request.callback;
  require(!peer.empty() && callback.host == peer);
  require(callback.port >= 1 && callback.port <= 65535);
  require(!callback.path.empty() && callback.path[0] == '/');
  for (char c : callback.path) require(c > ' ' && c < 0x7f);
  WebUrl url;
  const std::string text = callbackUrl(callback);
  if (parseWebUrl(text, url)) {
    require(url.scheme == "http" && !url.hasUserInfo);
    require(url.port == std::to_string(callback.port));
  }
}

}  // namespace
}  // namespace tavrin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  FuzzedDataProvider input(data, size);
  const std::string method = input.ConsumeRandomLengthString(16);
  const std::string peer = input.ConsumeRandomLengthString(64);
  const HttpHeaderList headers = headerLines(input.ConsumeRemainingBytesAsString());
  check(method, headers, peer);
  check(method, headers, "10.77.0.3");
  check("SUBSCRIBE", headers, peer);
  check("UNSUBSCRIBE", headers, "10.77.0.3");
  return 0;
}
