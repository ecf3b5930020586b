// Description locations that failed costly are not fetched again for a
// while: the memory's rules and the receive path that uses it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "app/app_state.h"
#include "httpclient/http_request.h"
#include "httpclient/url_parts.h"
#include "ssdp/device_list_builder.h"
#include "ssdp/fetch_failure_memory.h"
#include "ssdp/ssdp_discovery.h"

namespace tavrin {
namespace {

using Clock = FetchFailureMemory::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(FetchFailureMemory, RemembersCostlyFailuresByLocationOrServerForAWhile) {
  const Clock::time_point t0 = Clock::now();
  const std::string a = "http://10.0.0.5:8080/a.xml";
  const std::string b = "http://10.0.0.5:8080/b.xml";
  const std::string otherPort = "http://10.0.0.5:8081/a.xml";

  struct Case {
    HttpFailure failure;
    bool skipsSame, skipsOtherPath, skipsOtherPort;
  };
  const Case cases[] = {
      {HttpFailure::none, false, false, false},
      {HttpFailure::refused, false, false, false},      // nothing listens there now
      {HttpFailure::other, false, false, false},        // error page, bad URL
      {HttpFailure::unreachable, true, true, false},    // nothing answers on that port
      {HttpFailure::timedOut, true, false, false},      // one slow path of a server
      {HttpFailure::tooLarge, true, false, false},
  };
  for (const Case& c : cases) {
    FetchFailureMemory memory;
    memory.record(a, c.failure, t0);
    const int n = static_cast<int>(c.failure);
    EXPECT_EQ(memory.skips(a, t0 + seconds(1)), c.skipsSame) << n;
    EXPECT_EQ(memory.skips(b, t0 + seconds(1)), c.skipsOtherPath) << n;
    EXPECT_EQ(memory.skips(otherPort, t0 + seconds(1)), c.skipsOtherPort) << n;
    // Forgotten once the time is over.
    EXPECT_FALSE(memory.skips(a, t0 + FetchFailureMemory::kRememberFor)) << n;
    EXPECT_FALSE(memory.skips(b, t0 + FetchFailureMemory::kRememberFor)) << n;
  }
}

TEST(FetchFailureMemory, ASecondTimeOutUnderAnotherPathRemembersTheServer) {
  const Clock::time_point t0 = Clock::now();
  FetchFailureMemory memory;
  memory.record("http://10.0.0.5:8080/1", HttpFailure::timedOut, t0);
  EXPECT_FALSE(memory.skips("http://10.0.0.5:8080/2", t0));
  memory.record("http://10.0.0.5:8080/2", HttpFailure::timedOut, t0 + seconds(30));
  EXPECT_TRUE(memory.skips("http://10.0.0.5:8080/3", t0 + seconds(31)));
  // The host is compared without case; a port not named is 80.
  memory.record("http://TV:80/x", HttpFailure::unreachable, t0);
  EXPECT_TRUE(memory.skips("http://tv/y", t0 + seconds(1)));

  // Two time-outs further apart than the memory lasts are not counted together.
  FetchFailureMemory spread;
  spread.record("http://10.0.0.6/1", HttpFailure::timedOut, t0);
  spread.record("http://10.0.0.6/2", HttpFailure::timedOut, t0 + FetchFailureMemory::kRememberFor);
  EXPECT_FALSE(spread.skips("http://10.0.0.6/3", t0 + FetchFailureMemory::kRememberFor + seconds(1)));
}

TEST(FetchFailureMemory, StaysBoundedUnderAFloodOfDistinctLocations) {
  const Clock::time_point t0 = Clock::now();
  FetchFailureMemory memory;
  for (int i = 0; i < 5000; ++i) {
    const std::string server = "http://10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    memory.record(server + "/d" + std::to_string(i), i % 2 ? HttpFailure::timedOut : HttpFailure::tooLarge,
                  t0 + milliseconds(i));
  }
  EXPECT_LE(memory.size(), 2 * FetchFailureMemory::kMaxEntries);
  // The latest failures are the ones kept.
  EXPECT_TRUE(memory.skips("http://10.0.19.249/d4999", t0 + milliseconds(5000)));
}

// The receive path with descriptions answered without the network: each
// fetch says how it ended.
class DescriptionFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { initAppState(state_); }
  void TearDown() override { shutdownAppState(state_); }

  void answer(const std::string& location, const std::string& usn = "uuid:dev::upnp:rootdevice") {
    // Sent by the host the location names.
    WebUrl sender;
    parseWebUrl(location, sender);
    handleSsdpAnswer(state_,
                     "HTTP/1.1 200 OK\r\nLOCATION: " + location + "\r\nUSN: " + usn + "\r\n\r\n", sender.host,
                     [this](const std::string& fetched, HttpExchange& exchange) {
                       fetched_.push_back(fetched);
                       limits_ = exchange.limits;
                       auto found = outcomes_.find(fetched);
                       exchange.failure = found == outcomes_.end() ? HttpFailure::none : found->second;
                       return exchange.failure == HttpFailure::none ? description_ : std::string();
                     });
  }

  AppState state_;
  std::map<std::string, HttpFailure> outcomes_;
  std::vector<std::string> fetched_;
  HttpTimeLimits limits_{0, 0, 0};
  const std::string description_ =
      "<root xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\"><device><dlna:X_DLNADOC>DMR-1.50</dlna:X_DLNADOC>"
      "<friendlyName>TV</friendlyName><serviceList><service>"
      "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType></service></serviceList>"
      "</device></root>";
};

TEST_F(DescriptionFailureTest, SlowOrSilentLocationsAreFetchedOnceAndWorkingOnesEveryTime) {
  const std::string slow = "http://10.77.0.4:5000/drip.xml";
  const std::string hole = "http://10.77.0.4:5001/x.xml";
  const std::string good = "http://10.77.0.4:5000/good.xml";
  outcomes_[slow] = HttpFailure::timedOut;
  outcomes_[hole] = HttpFailure::unreachable;
  for (int i = 0; i < 3; ++i) {
    answer(slow);
    answer(hole);
    answer(hole + "?" + std::to_string(i));
    answer(good);
  }
  // The slow location once; the unreachable server once under any path; the
  // working location on the slow one's server for every answer.
  EXPECT_EQ(fetched_, (std::vector<std::string>{slow, hole, good, good, good}));
  EXPECT_EQ(state_.deviceList->count(), 1);
  EXPECT_EQ(limits_.connect, kDescriptionTimeLimits.connect);
  EXPECT_EQ(limits_.stall, kDescriptionTimeLimits.stall);
  EXPECT_EQ(limits_.total, kDescriptionTimeLimits.total);
  // Descriptions are small: their limits are tighter than a general request's.
  EXPECT_LT(kDescriptionTimeLimits.total, HttpTimeLimits().total);
  EXPECT_LT(kDescriptionTimeLimits.connect, HttpTimeLimits().connect);
}

TEST_F(DescriptionFailureTest, ANewSearchFetchesARememberedLocationAgain) {
  const std::string slow = "http://10.77.0.4:5000/d.xml";
  outcomes_[slow] = HttpFailure::timedOut;
  answer(slow);
  answer(slow);
  EXPECT_EQ(fetched_.size(), 1u);
  // The socket is not open: the search goes nowhere.
  outcomes_.clear();
  repeatSearch(state_);
  answer(slow);
  EXPECT_EQ(fetched_, (std::vector<std::string>{slow, slow}));
  EXPECT_EQ(state_.deviceList->count(), 1);
}

}  // namespace
}  // namespace tavrin
