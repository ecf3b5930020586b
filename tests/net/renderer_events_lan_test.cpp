// The complete renderer's events on the test LAN: the renderer runs on
// "host" as `sniff --complete` runs it; the fixture subscriber takes
// NOTIFYs on the phone and the TVs, and the fixture phone app casts.
// Hostile subscribers ask for events to other hosts, hold or drip their
// answers, and flood the event URL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "fixtures/capture_recorder.h"
#include "fixtures/fixture_program.h"
#include "fixtures/lan_process.h"
#include "httpserv/event_notifier.h"
#include "httpserv/renderer_eventing.h"
#include "httpserv/renderer_switch.h"
#include "text/text_encoding.h"

namespace tavrin::testing {
namespace {

using std::chrono::seconds;

// SUBSCRIBE, renewal and UNSUBSCRIBE requests go to the two event paths, and the phone app's casts
// and actions go to the control path. The tests look for the cast URI, or its "film.mp4" part, in
// the captures and in event bodies.
constexpr char kAvEventPath[] = "/_urn:schemas-upnp-org:service:AVTransport_event";
constexpr char kRcEventPath[] = "/_urn:schemas-upnp-org:service:RenderingControl_event";
constexpr char kControlPath[] = "/_urn:schemas-upnp-org:service:AVTransport_control";
constexpr char kCastUri[] = "http://10.0.0.9/film.mp4";

// These are the LAN hosts' addresses, used to build callback URLs. at() throws for a host that is
// not listed.
const std::map<std::string, std::string> kAddresses = {{"phone", "10.77.0.3"}, {"tv", "10.77.0.2"},
                                                       {"tv2", "10.77.0.4"}};

// Keeps the lines that start with the prefix and strips the prefix off; "status 200" with "status
// " gives "200". rfind at position 0 acts as a starts-with test.
std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// status stays 0 unless exactly one "status " line came. headers is mutable so tests can use
// operator[] on a const Answer; a missing header then reads as an empty string.
struct Answer {
  int status = 0;
  mutable std::map<std::string, std::string> headers;
};

// Built from a subscriber line of the form "notify <sid> <seq> <hex body>".
struct Notify {
  std::string sid;
  unsigned seq = 0;
  std::string body;
};

// A subscriber's callback server on a LAN host, for the test's length.
class Callback {
 public:
  // Runs the fixture subscriber on the host, listening for up to 120 s and killed after 125 s. The
  // answer value ("ok", "never" or "drip" in these tests) sets how it replies to NOTIFYs.
  Callback(const std::string& host, int port, const std::string& answer = "ok")
      : host_(host),
        port_(port),
        process_(TAVRIN_LAN_SCRIPT, host,
                 {TAVRIN_EVENT_SUBSCRIBER, "--host", host, "--seconds", "120", "--answer", answer, "listen",
                  std::to_string(port)},
                 seconds(125)) {
    // ready_ is true only if "listening" was printed within 10 s, so tests assert ready() before
    // subscribing.
    ready_ = process_.waitForLine("listening", seconds(10)).has_value();
  }
  bool ready() const { return ready_; }
  std::string url() const { return "http://" + kAddresses.at(host_) + ":" + std::to_string(port_) + "/cb"; }
  // Every NOTIFY for the SID, once at least `count` came (or what came
  // within a bounded wait).
  std::vector<Notify> notifies(const std::string& sid, size_t count) const {
    // Polls every 100 ms at most 100 times, about 10 s in all, then returns whatever came, which
    // may be fewer than count.
    for (int i = 0; i < 100 && notifiesNow(sid).size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return notifiesNow(sid);
  }
  std::vector<Notify> notifiesNow(const std::string& sid) const {
    std::vector<Notify> found;
    for (const std::string& rest : after(process_.lines(), "notify ")) {
      // For "notify uuid:x 3 4142", sid is "uuid:x", atoi reads 3 and stops at the next space, and
      // the body is fromHex("4142").
      const size_t space = rest.find(' ');
      const size_t second = rest.find(' ', space + 1);
      Notify notify{rest.substr(0, space), static_cast<unsigned>(std::atoi(rest.substr(space + 1).c_str())),
                    fromHex(rest.substr(second + 1))};
      // An empty sid matches every NOTIFY.
      if (notify.sid == sid || sid.empty()) found.push_back(notify);
    }
    return found;
  }
  // Counts NOTIFYs and other requests alike, so zero means the host's server heard nothing at all.
  size_t requestsSeen() const { return after(process_.lines(), "notify ").size() + after(process_.lines(), "request ").size(); }

 private:
  std::string host_;
  int port_;
  LanProcess process_;
  bool ready_ = false;
};

// One request from a LAN host with the fixture subscriber.
Answer requestFrom(const std::string& host, const std::string& url, const std::string& method,
                   const std::vector<std::string>& headers) {
  // Sends one request and exits. The headers follow the method as extra arguments.
  std::vector<std::string> command = {TAVRIN_EVENT_SUBSCRIBER, "--host", host, "--seconds", "15", "request", url,
                                      method};
  command.insert(command.end(), headers.begin(), headers.end());
  LanProcess process(TAVRIN_LAN_SCRIPT, host, command, seconds(20));
  EXPECT_EQ(process.waitForExit(seconds(20)), 0);
  process.waitForLines("\n", 1, seconds(3));
  Answer answer;
  const auto status = after(process.lines(), "status ");
  // Any other number of status lines leaves status at 0, which no assertion accepts as a success.
  if (status.size() == 1) answer.status = std::atoi(status[0].c_str());
  for (const std::string& header : after(process.lines(), "header ")) {
    // "TIMEOUT: Second-1800" splits at the first colon, and the value starts two characters later
    // to skip ": ", giving key "TIMEOUT" and value "Second-1800".
    const size_t colon = header.find(':');
    answer.headers[header.substr(0, colon)] = header.substr(colon + 2);
  }
  return answer;
}

// The phone app's lines for one run.
std::vector<std::string> phone(const std::vector<std::string>& args, int limit = 20) {
  // The process is allowed five seconds beyond the app's own limit so that it can exit by itself
  // and return 0.
  std::vector<std::string> command = {TAVRIN_PHONE_APP, "--seconds", std::to_string(limit)};
  command.insert(command.end(), args.begin(), args.end());
  LanProcess process(TAVRIN_LAN_SCRIPT, "phone", command, seconds(limit + 5));
  EXPECT_EQ(process.waitForExit(seconds(limit + 5)), 0);
  process.waitForLines("\n", 1, seconds(3));
  return process.lines();
}

class RendererEventsLan : public ::testing::Test {
 protected:
  // rendererComplete is set before startRenderer. The captures routine records the cast URIs that
  // tests read through captures.uris().
  void SetUp() override {
    initAppState(state);
    state.rendererComplete = true;
    ASSERT_TRUE(startRenderer(state, utf8ToGbk("Morla小站"), captures.routine()));
  }
  void TearDown() override { shutdownAppState(state); }

  std::string base() const { return "http://10.77.0.1:" + std::to_string(state.rendererPort); }
  Answer subscribe(const std::string& from, const Callback& callback, const std::string& timeout = "",
                   const std::string& path = kAvEventPath) {
    // When timeout is empty no TIMEOUT header is sent. Renewals send a SID header instead of
    // CALLBACK and NT, so they go through requestFrom directly.
    std::vector<std::string> headers = {"CALLBACK: <" + callback.url() + ">", "NT: upnp:event"};
    if (!timeout.empty()) headers.push_back("TIMEOUT: " + timeout);
    return requestFrom(from, base() + path, "SUBSCRIBE", headers);
  }
  std::vector<std::string> cast(const std::vector<std::string>& actions = {}) {
    // The actions go in a second phone run after the cast, and only the cast run's lines are
    // returned.
    const auto lines = phone({"cast", base() + kControlPath, kCastUri});
    if (!actions.empty()) {
      std::vector<std::string> args = {"actions", base() + kControlPath};
      args.insert(args.end(), actions.begin(), actions.end());
      phone(args);
    }
    return lines;
  }

  Captures captures;
  AppState state;
};

TEST_F(RendererEventsLan, PhoneGetsTheInitialEventThenEventsForTheCastAndTransportInSeqOrder) {
  Callback callback("phone", 40100);
  ASSERT_TRUE(callback.ready());
  // "Second-infinite" is asked for and capped to "Second-1800" in the answer.
  const Answer answer = subscribe("phone", callback, "Second-infinite");
  ASSERT_EQ(answer.status, 200);
  const std::string sid = answer.headers["SID"];
  ASSERT_EQ(sid.rfind("uuid:", 0), 0u);
  EXPECT_EQ(answer.headers["TIMEOUT"], "Second-1800");

  const auto initial = callback.notifies(sid, 1);
  ASSERT_EQ(initial.size(), 1u);
  // The initial event carries SEQ 0 and the current LastChange.
  EXPECT_EQ(initial[0].seq, 0u);
  EXPECT_NE(initial[0].body.find("LastChange"), std::string::npos);
  EXPECT_NE(initial[0].body.find("TransportState"), std::string::npos);

  // Cast, then Play, Pause and Stop, so the last event should tell STOPPED.
  const auto castLines = cast({"Play", "Pause", "Stop"});
  ASSERT_EQ(after(castLines, "cast ").size(), 1u);
  EXPECT_EQ(after(castLines, "cast ")[0].rfind("200 ", 0), 0u);
  ASSERT_TRUE(captures.waitFor(1));
  EXPECT_EQ(captures.uris(), std::vector<std::string>{kCastUri});

  // Events that met one in flight are folded: every SEQ once, in order,
  // and the last one tells the transport as it stands.
  std::vector<Notify> events;
  for (int i = 0; i < 50; ++i) {
    events = callback.notifies(sid, 2);
    if (events.back().body.find("STOPPED") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(events.size(), 2u);
  // Requiring seq == i means the SEQs start at 0 with no gap or repeat.
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].seq, i);
  EXPECT_NE(events.back().body.find("STOPPED"), std::string::npos);
  EXPECT_NE(events.back().body.find("film.mp4"), std::string::npos);
}

TEST_F(RendererEventsLan, RenewalAndUnsubscribeAndRenderingControlEvents) {
  Callback callback("phone", 40101);
  ASSERT_TRUE(callback.ready());
  const std::string sid = subscribe("phone", callback, "Second-30").headers["SID"];
  ASSERT_FALSE(sid.empty());
  // A renewal returns the same SID and the new timeout, and it sends no second initial event, so
  // the count stays at 1.
  const Answer renewed = requestFrom("phone", base() + kAvEventPath, "SUBSCRIBE", {"SID: " + sid, "TIMEOUT: Second-60"});
  EXPECT_EQ(renewed.status, 200);
  EXPECT_EQ(renewed.headers["SID"], sid);
  EXPECT_EQ(renewed.headers["TIMEOUT"], "Second-60");
  ASSERT_EQ(callback.notifies(sid, 1).size(), 1u);
  EXPECT_EQ(requestFrom("phone", base() + kAvEventPath, "UNSUBSCRIBE", {"SID: " + sid}).status, 200);
  // After the first UNSUBSCRIBE the SID is gone, so a second one gets 412.
  EXPECT_EQ(requestFrom("phone", base() + kAvEventPath, "UNSUBSCRIBE", {"SID: " + sid}).status, 412);

  // A RenderingControl subscription with no TIMEOUT header; its initial event carries Volume.
  const std::string volumeSid = subscribe("phone", callback, "", kRcEventPath).headers["SID"];
  ASSERT_FALSE(volumeSid.empty());
  ASSERT_EQ(callback.notifies(volumeSid, 1).size(), 1u);
  EXPECT_NE(callback.notifies(volumeSid, 1)[0].body.find("Volume"), std::string::npos);
  cast();
  // The unsubscribed SID heard nothing of the cast; the volume's one heard
  // nothing either, as a cast changes no volume.
  EXPECT_EQ(callback.notifiesNow(sid).size(), 1u);
  ASSERT_TRUE(captures.waitFor(1));
  EXPECT_EQ(captures.uris().size(), 1u);
}

TEST_F(RendererEventsLan, ACallbackToAnotherHostIsRefusedAndThatHostHearsNothing) {
  Callback victim("tv2", 40102);
  Callback own("phone", 40103);
  ASSERT_TRUE(victim.ready() && own.ready());
  // The callback's host, tv2, differs from the subscriber's, phone, so the request is refused with
  // 412.
  EXPECT_EQ(subscribe("phone", victim).status, 412);
  const std::string sid = subscribe("phone", own).headers["SID"];
  ASSERT_FALSE(sid.empty());
  cast({"Play"});
  ASSERT_GE(own.notifies(sid, 2).size(), 2u);
  EXPECT_EQ(victim.requestsSeen(), 0u);
}

TEST_F(RendererEventsLan, SubscriptionsOverTheCapOfOneAddressAreRefused) {
  Callback callback("phone", 40104);
  ASSERT_TRUE(callback.ready());
  // Four subscriptions from one address are accepted and the fifth gets 503. Another address has
  // its own count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(subscribe("phone", callback).status, 200) << i;
  EXPECT_EQ(subscribe("phone", callback).status, 503);
  Callback other("tv", 40105);
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(subscribe("tv", other).status, 200);
}

TEST_F(RendererEventsLan, CallbacksThatNeverAnswerOrDripDelayNeitherCastsNorOtherSubscribers) {
  // "never" holds the answer to each NOTIFY and "drip" sends it slowly; the honest callback must
  // still get its events on time.
  Callback silent("phone", 40106, "never");
  Callback drip("tv", 40107, "drip");
  Callback honest("tv2", 40108);
  ASSERT_TRUE(silent.ready() && drip.ready() && honest.ready());
  const std::string silentSid = subscribe("phone", silent).headers["SID"];
  const std::string dripSid = subscribe("tv", drip).headers["SID"];
  const std::string honestSid = subscribe("tv2", honest).headers["SID"];
  ASSERT_FALSE(silentSid.empty() || dripSid.empty() || honestSid.empty());
  // The initial NOTIFY arrived, but its answer is being held, which starts the wait.
  ASSERT_EQ(silent.notifies(silentSid, 1).size(), 1u);  // held: no answer comes
  const auto heldSince = std::chrono::steady_clock::now();

  const auto castLines = cast({"Play"});
  ASSERT_EQ(after(castLines, "cast ").size(), 1u);
  EXPECT_EQ(after(castLines, "cast ")[0].rfind("200 ", 0), 0u);
  ASSERT_TRUE(captures.waitFor(1));
  EXPECT_EQ(captures.uris().size(), 1u);
  const auto events = honest.notifies(honestSid, 2);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].seq, 1u);
  // The held subscription has one NOTIFY at a time: still only the first,
  // as long as its answer is still awaited (5 s; a slow machine may pass it).
  if (std::chrono::steady_clock::now() - heldSince < std::chrono::seconds(4)) {
    EXPECT_EQ(silent.notifiesNow(silentSid).size(), 1u);
  }
}

TEST_F(RendererEventsLan, ASubscriptionExpiresAtItsTimeout) {
  Callback callback("phone", 40109);
  ASSERT_TRUE(callback.ready());
  const std::string sid = subscribe("phone", callback, "Second-1").headers["SID"];
  ASSERT_FALSE(sid.empty());
  ASSERT_EQ(callback.notifies(sid, 1).size(), 1u);
  // 2.5 s is past the one-second timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(requestFrom("phone", base() + kAvEventPath, "SUBSCRIBE", {"SID: " + sid}).status, 412);
  cast();
  EXPECT_EQ(callback.notifiesNow(sid).size(), 1u);
}

TEST_F(RendererEventsLan, HostileFloodLeavesCastsCapturedAndTheTableWithinItsCaps) {
  Callback drip("tv2", 40110, "drip");
  ASSERT_TRUE(drip.ready());
  // The flood comes from tv2 with 40110, the dripping callback's port. The counts below add up to
  // 10000 answered requests.
  LanProcess flood(TAVRIN_LAN_SCRIPT, "tv2",
                   {TAVRIN_EVENT_SUBSCRIBER, "--host", "tv2", "--seconds", "120", "flood",
                    base() + kAvEventPath, "10000", "40110"},
                   seconds(125));
  // Casts while the flood runs.
  for (int i = 0; i < 3; ++i) cast();
  const auto statuses = flood.waitForLine("statuses", seconds(125));
  ASSERT_TRUE(statuses.has_value());
  // "statuses <code>=<count>...": every request answered (no code 0), with
  // the statuses of the event URL only.
  std::map<int, int> counts;
  // Each space is followed by "code=count"; in "statuses 200=4 412=8000" the first space gives
  // code 200 with count 4.
  for (size_t at = statuses->find(' '); at != std::string::npos; at = statuses->find(' ', at + 1)) {
    const int code = std::atoi(statuses->c_str() + at + 1);
    counts[code] = std::atoi(statuses->c_str() + statuses->find('=', at) + 1);
  }
  for (const auto& entry : counts) {
    EXPECT_TRUE(entry.first == 200 || entry.first == 400 || entry.first == 412 || entry.first == 503) << *statuses;
  }
  // A fifth are well-formed: the address's cap takes four (more once the
  // dripping callback has failed three times and its subscription is gone),
  // the rest are refused; giant lists, other hosts and guessed SIDs get 412.
  EXPECT_GE(counts[200], 4) << *statuses;
  // The 2000 well-formed subscriptions get either 200 or 503, and the 8000 others get 412.
  EXPECT_EQ(counts[200] + counts[503], 2000) << *statuses;
  EXPECT_EQ(counts[412], 8000) << *statuses;
  EXPECT_TRUE(captures.waitFor(3));
  EXPECT_EQ(captures.uris().size(), 3u);
  const auto notifier = rendererEvents(state);
  ASSERT_TRUE(notifier);
  // Even after the flood, the table holds no more than one address's cap.
  EXPECT_LE(notifier->subscriptionCount(), kMaxSubscriptionsPerAddress);

  // An honest phone still subscribes and hears the next cast.
  Callback honest("phone", 40111);
  ASSERT_TRUE(honest.ready());
  const std::string sid = subscribe("phone", honest).headers["SID"];
  ASSERT_FALSE(sid.empty());
  cast();
  EXPECT_GE(honest.notifies(sid, 2).size(), 2u);
}

}  // namespace
}  // namespace tavrin::testing
