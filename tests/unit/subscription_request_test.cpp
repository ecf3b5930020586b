// The reader of SUBSCRIBE and UNSUBSCRIBE requests, on the header values as
// subscribers send them, well-formed and hostile.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "httpserv/subscription_request.h"

namespace tavrin {
namespace {

// The address the request came from; each callback host must be this exact dotted text.
const char kPeer[] = "10.77.0.3";

struct Case {
  const char* name;
  const char* method;
  HttpHeaderList headers;
  // Any nonzero value is the HTTP status the reader must return.
  unsigned status;  // 0: accepted
};

class SubscriptionRequestCases : public ::testing::TestWithParam<Case> {};

TEST_P(SubscriptionRequestCases, StatusAsUpnpWants) {
  const Case& c = GetParam();
  const SubscriptionReading reading = readSubscriptionRequest(c.method, c.headers, kPeer);
  // The reason is printed so a wrong status shows what the reader decided on.
  EXPECT_EQ(reading.status, c.status) << c.name << ": " << reading.reason;
  // Each rejection must carry a reason.
  if (c.status != 0) {
    EXPECT_FALSE(reading.reason.empty());
  }
}

// Nine callback URLs, each on the peer's host, are rejected, while two are accepted in another
// row.
const std::string kGiantCallback = [] {
  std::string list;
  for (int i = 0; i < 9; ++i) list += "<http://10.77.0.3:5000/" + std::to_string(i) + ">";
  return list;
}();

// 412 covers a callback off the peer's host or malformed, a missing or different NT, a missing or
// malformed SID, and another method. 400 is for a SID given together with CALLBACK or NT.
INSTANTIATE_TEST_SUITE_P(
    Table, SubscriptionRequestCases,
    ::testing::Values(
        Case{"subscribe", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3:5000/ev>"}, {"NT", "upnp:event"}}, 0},
        Case{"header names in any case", "SUBSCRIBE",
             {{"callback", "<http://10.77.0.3/>"}, {"nt", " upnp:event "}, {"timeout", "Second-5"}}, 0},
        Case{"two callbacks, both the subscriber's", "SUBSCRIBE",
             {{"CALLBACK", "<http://10.77.0.3:1/a> <http://10.77.0.3:2/b>"}, {"NT", "upnp:event"}}, 0},
        Case{"renewal", "SUBSCRIBE", {{"SID", "uuid:1234"}, {"TIMEOUT", "Second-300"}}, 0},
        Case{"unsubscribe", "UNSUBSCRIBE", {{"SID", "uuid:1234"}}, 0},
        Case{"callback to another host", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.4:5000/>"}, {"NT", "upnp:event"}},
             412},
        Case{"second callback to another host", "SUBSCRIBE",
             {{"CALLBACK", "<http://10.77.0.3/><http://10.77.0.4/>"}, {"NT", "upnp:event"}}, 412},
        Case{"host spelled otherwise", "SUBSCRIBE", {{"CALLBACK", "<http://010.77.0.3/>"}, {"NT", "upnp:event"}}, 412},
        Case{"host as a name", "SUBSCRIBE", {{"CALLBACK", "<http://localhost/>"}, {"NT", "upnp:event"}}, 412},
        Case{"user info before the host", "SUBSCRIBE",
             {{"CALLBACK", "<http://x@10.77.0.3/>"}, {"NT", "upnp:event"}}, 412},
        Case{"user info hiding another host", "SUBSCRIBE",
             {{"CALLBACK", "<http://10.77.0.3@10.77.0.4/>"}, {"NT", "upnp:event"}}, 412},
        Case{"https", "SUBSCRIBE", {{"CALLBACK", "<https://10.77.0.3/>"}, {"NT", "upnp:event"}}, 412},
        Case{"port out of range", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3:65536/>"}, {"NT", "upnp:event"}}, 412},
        Case{"port not a number", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3:+80/>"}, {"NT", "upnp:event"}}, 412},
        Case{"space in the path", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3/a b>"}, {"NT", "upnp:event"}}, 412},
        Case{"no angle brackets", "SUBSCRIBE", {{"CALLBACK", "http://10.77.0.3/"}, {"NT", "upnp:event"}}, 412},
        Case{"unclosed bracket", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3/"}, {"NT", "upnp:event"}}, 412},
        Case{"empty callback", "SUBSCRIBE", {{"CALLBACK", ""}, {"NT", "upnp:event"}}, 412},
        Case{"giant callback list", "SUBSCRIBE", {{"CALLBACK", kGiantCallback}, {"NT", "upnp:event"}}, 412},
        Case{"no NT", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3/>"}}, 412},
        Case{"another NT", "SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3/>"}, {"NT", "upnp:propchange"}}, 412},
        Case{"no callback", "SUBSCRIBE", {{"NT", "upnp:event"}}, 412},
        Case{"two CALLBACK headers", "SUBSCRIBE",
             {{"CALLBACK", "<http://10.77.0.3/>"}, {"CALLBACK", "<http://10.77.0.4/>"}, {"NT", "upnp:event"}}, 412},
        Case{"SID with CALLBACK", "SUBSCRIBE", {{"SID", "uuid:1"}, {"CALLBACK", "<http://10.77.0.3/>"}}, 400},
        Case{"SID with NT", "UNSUBSCRIBE", {{"SID", "uuid:1"}, {"NT", "upnp:event"}}, 400},
        Case{"SID without uuid:", "SUBSCRIBE", {{"SID", "1234"}}, 412},
        Case{"SID too long", "UNSUBSCRIBE", {{"SID", "uuid:" + std::string(200, 'a')}}, 412},
        Case{"unsubscribe without SID", "UNSUBSCRIBE", {}, 412},
        Case{"another method", "NOTIFY", {{"SID", "uuid:1"}}, 412}),
    [](const ::testing::TestParamInfo<Case>& caseInfo) {
      // gtest names allow only letters, digits and underscores, so every other character of the
      // case name becomes '_'.
      std::string name;
      for (const char* c = caseInfo.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(SubscriptionRequest, ReadsTheFirstCallbackAndTheTimeout) {
  // A leading space and an upper-case scheme are accepted, and only the first of the two callbacks
  // is kept.
  const SubscriptionReading reading = readSubscriptionRequest(
      "SUBSCRIBE",
      {{"CALLBACK", " <HTTP://10.77.0.3:49152/upnp/event?x=1><http://10.77.0.3/two>"},
       {"NT", "upnp:event"},
       {"TIMEOUT", "Second-120"}},
      kPeer);
  ASSERT_EQ(reading.status, 0u) << reading.reason;
  EXPECT_EQ(reading.request.kind, SubscriptionKind::subscribe);
  // The scheme is lower-cased, and the explicit port and query are kept.
  EXPECT_EQ(callbackUrl(reading.request.callback), "http://10.77.0.3:49152/upnp/event?x=1");
  EXPECT_EQ(reading.request.timeoutSeconds, 120);

  const SubscriptionReading bare =
      readSubscriptionRequest("SUBSCRIBE", {{"CALLBACK", "<http://10.77.0.3>"}, {"NT", "upnp:event"}}, kPeer);
  ASSERT_EQ(bare.status, 0u);
  // A callback with neither port nor path gets port 80 and path "/".
  EXPECT_EQ(callbackUrl(bare.request.callback), "http://10.77.0.3:80/");
}

TEST(SubscriptionRequest, RenewalAndUnsubscribeCarryTheSid) {
  // The SID is trimmed of spaces, and "infinite" gives the cap.
  const SubscriptionReading renewal =
      readSubscriptionRequest("SUBSCRIBE", {{"SID", " uuid:ab-cd "}, {"TIMEOUT", "infinite"}}, kPeer);
  ASSERT_EQ(renewal.status, 0u);
  EXPECT_EQ(renewal.request.kind, SubscriptionKind::renew);
  EXPECT_EQ(renewal.request.sid, "uuid:ab-cd");
  EXPECT_EQ(renewal.request.timeoutSeconds, kMaxSubscriptionSeconds);

  const SubscriptionReading unsubscribe = readSubscriptionRequest("UNSUBSCRIBE", {{"SID", "uuid:ab-cd"}}, kPeer);
  ASSERT_EQ(unsubscribe.status, 0u);
  EXPECT_EQ(unsubscribe.request.kind, SubscriptionKind::unsubscribe);
}

TEST(SubscriptionRequest, TimeoutIsCappedAndInfiniteOrOddValuesGetTheCap) {
  // Values above 1800, "infinite", and empty, negative or non-numeric values give 1800. Zero
  // becomes 1, and surrounding spaces are trimmed.
  const struct {
    const char* value;
    int seconds;
  } cases[] = {{"Second-5", 5},       {"second-1800", 1800},   {"Second-1801", 1800}, {"Second-99999999999", 1800},
               {"Second-0", 1},       {"infinite", 1800},      {"", 1800},            {"Second-", 1800},
               {"Second--5", 1800},   {"Second-12x", 1800},    {"  Second-30 ", 30}};
  for (const auto& c : cases) EXPECT_EQ(subscriptionTimeout(c.value), c.seconds) << c.value;
}

TEST(SubscriptionRequest, WithoutPeerAddressNoCallbackIsAccepted) {
  // With an empty peer address no callback host can match, so the callback is refused with 412.
  EXPECT_EQ(readSubscriptionRequest("SUBSCRIBE", {{"CALLBACK", "<http:///>"}, {"NT", "upnp:event"}}, "").status, 412u);
}

}  // namespace
}  // namespace tavrin
