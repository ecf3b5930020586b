// The complete renderer's transport: its states after each action, and a
// position read off a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "httpserv/renderer_transport.h"

namespace tavrin {
namespace {

// The transport reads time only through the lambda, which returns now_ in milliseconds, so time
// passes only through advance(). now_ starts at 5000000 rather than zero. A position that showed
// the raw clock instead of elapsed playing time would therefore fail every check.
class Transport : public ::testing::Test {
 protected:
  void advance(long long millis) { now_ += millis; }
  long long now_ = 5000000;
  // transport_ is declared after now_, so now_ is already initialised before the lambda capturing
  // this can be called from the constructor.
  RendererTransport transport_{[this] { return std::chrono::milliseconds(now_); }};
};

// Each step: an action (with its delay before it), then the state.
TEST_F(Transport, ActionSequencesLeadToTheStatesAPlayerWouldBeIn) {
  // waitBefore is the number of milliseconds passed to advance() before the action; state is the
  // snapshot state expected after the action.
  struct Step {
    const char* action;
    long long waitBefore;
    const char* state;
  };
  // The second sequence pins the boundary: after set, 999 ms is still TRANSITIONING and the next 1
  // ms, 1000 in all, gives STOPPED. Stop ends the transition at once, pause from TRANSITIONING
  // gives PAUSED_PLAYBACK, and a second set goes back to TRANSITIONING.
  const std::vector<std::vector<Step>> sequences = {
      {{"none", 0, "NO_MEDIA_PRESENT"}, {"play", 0, "NO_MEDIA_PRESENT"}, {"pause", 0, "NO_MEDIA_PRESENT"},
       {"stop", 0, "NO_MEDIA_PRESENT"}},
      {{"set", 0, "TRANSITIONING"}, {"none", 999, "TRANSITIONING"}, {"none", 1, "STOPPED"}},
      {{"set", 0, "TRANSITIONING"}, {"play", 10, "PLAYING"}, {"pause", 0, "PAUSED_PLAYBACK"},
       {"play", 0, "PLAYING"}, {"stop", 0, "STOPPED"}, {"play", 0, "PLAYING"}},
      {{"set", 0, "TRANSITIONING"}, {"stop", 0, "STOPPED"}, {"none", 5000, "STOPPED"}},
      {{"set", 0, "TRANSITIONING"}, {"pause", 0, "PAUSED_PLAYBACK"}, {"set", 0, "TRANSITIONING"}},
      {{"set", 0, "TRANSITIONING"}, {"play", 0, "PLAYING"}, {"reset", 0, "NO_MEDIA_PRESENT"}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    // Each sequence starts from NO_MEDIA_PRESENT whatever the previous one left. The clock is not
    // rewound, so every sequence runs at a later time.
    transport_.reset();
    for (const Step& step : sequences[i]) {
      advance(step.waitBefore);
      // "none" matches no branch below, so only the wait happens before the state is checked.
      const std::string action = step.action;
      if (action == "set") transport_.setUri("http://10.0.0.9/v.mp4", "");
      if (action == "play") transport_.play();
      if (action == "pause") transport_.pause();
      if (action == "stop") transport_.stop();
      if (action == "reset") transport_.reset();
      EXPECT_EQ(transport_.snapshot().state, step.state) << "sequence " << i << ", after " << action;
    }
  }
}

TEST_F(Transport, PositionAdvancesOnlyWhilePlayingAndSeekMovesIt) {
  transport_.setUri("http://10.0.0.9/v.mp4", "");
  // 400 ms spent in TRANSITIONING adds nothing to the position.
  advance(400);
  EXPECT_EQ(transport_.snapshot().relTime, "00:00:00");
  transport_.play();
  // 61500 ms of play shows as 00:01:01 because the half second is dropped when formatted. It is
  // not lost: after pausing, 1000 ms more makes 62500 ms, which shows as 00:01:02.
  advance(61500);
  EXPECT_EQ(transport_.snapshot().relTime, "00:01:01");
  transport_.pause();
  advance(30000);
  EXPECT_EQ(transport_.snapshot().relTime, "00:01:01");
  transport_.play();
  advance(1000);
  EXPECT_EQ(transport_.snapshot().relTime, "00:01:02");
  // 1:02:03.5 is 3723500 ms and shows as 01:02:03. After 2000 ms of play the position is 3725500
  // ms, shown as 01:02:05.
  EXPECT_TRUE(transport_.seek("REL_TIME", "1:02:03.5"));
  EXPECT_EQ(transport_.snapshot().relTime, "01:02:03");
  advance(2000);
  EXPECT_EQ(transport_.snapshot().relTime, "01:02:05");
  transport_.stop();
  EXPECT_EQ(transport_.snapshot().relTime, "00:00:00");
  // A new URI starts from the beginning.
  transport_.play();
  advance(9000);
  // The old URI had played 9000 ms. setUri must set the position back to zero even though the
  // transport was playing.
  transport_.setUri("http://10.0.0.9/w.mp4", "");
  transport_.play();
  EXPECT_EQ(transport_.snapshot().relTime, "00:00:00");
  EXPECT_EQ(transport_.snapshot().uri, "http://10.0.0.9/w.mp4");
}

TEST_F(Transport, DurationComesFromTheMetadataAndBoundsPositionAndSeek) {
  // The res duration "0:00:10.000" becomes 10000 ms. The title holds an entity, and metadata must
  // still come back byte for byte.
  const std::string didl =
      "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<item id=\"1\"><dc:title>T &amp; J</dc:title><res protocolInfo=\"http-get:*:video/mp4:*\" "
      "duration=\"0:00:10.000\">http://10.0.0.9/v.mp4</res></item></DIDL-Lite>";
  transport_.setUri("http://10.0.0.9/v.mp4", didl);
  TransportSnapshot snapshot = transport_.snapshot();
  EXPECT_EQ(snapshot.trackDuration, "00:00:10");
  EXPECT_EQ(snapshot.metadata, didl);
  // 11 s is past the 10 s duration, so the seek is refused. Sixty seconds of play below stops
  // counting at the duration.
  EXPECT_FALSE(transport_.seek("REL_TIME", "0:00:11"));
  transport_.play();
  advance(60000);
  EXPECT_EQ(transport_.snapshot().relTime, "00:00:10");
  // No duration given, or metadata too large to keep: none is claimed.
  transport_.setUri("http://10.0.0.9/w.mp4", "<DIDL-Lite><item><res>x</res></item></DIDL-Lite>");
  EXPECT_EQ(transport_.snapshot().trackDuration, "00:00:00");
  // The padding pushes the document past kMaxMetadataBytes by its own length. Then neither the
  // metadata nor its duration is kept.
  transport_.setUri("http://10.0.0.9/w.mp4", didl + std::string(RendererTransport::kMaxMetadataBytes, ' '));
  EXPECT_EQ(transport_.snapshot().trackDuration, "00:00:00");
  EXPECT_EQ(transport_.snapshot().metadata, "");
}

TEST_F(Transport, SeekRefusesOtherUnitsUnreadableTargetsAndNoMedia) {
  // With no URI set, any seek is refused. Unit names must match exactly: lower-case rel_time is
  // refused. ABS_TIME moves the position just as REL_TIME does.
  EXPECT_FALSE(transport_.seek("REL_TIME", "0:00:05"));
  transport_.setUri("http://10.0.0.9/v.mp4", "");
  for (const char* unit : {"TRACK_NR", "REL_COUNT", "", "rel_time"}) {
    EXPECT_FALSE(transport_.seek(unit, "0:00:05")) << unit;
  }
  EXPECT_TRUE(transport_.seek("ABS_TIME", "0:00:05"));
  EXPECT_EQ(transport_.snapshot().relTime, "00:00:05");
}

TEST(ClockTime, ReadsUpnpTimesAndRefusesEverythingElse) {
  const struct {
    const char* text;
    long long millis;
  } cases[] = {
      {"0:00:00", 0},           {"00:00:07", 7000},       {"1:02:03", 3723000},  {"12:00:00.5", 43200500},
      {"0:00:01.25", 1250},     {"0:00:01.123456", 1123}, {"0:00:02.1/4", 2250}, {"9999:59:59", 35999999000},
      {"", -1},                 {"1:2:3", -1},            {"0:60:00", -1},       {"0:00:60", -1},
      {"-1:00:00", -1},         {"0:00:00.", -1},         {"0:00:00.1/0", -1},   {"0:00:00.5/4", -1},
      {"10000:00:00", -1},      {"0:00:00 ", -1},         {"0:00", -1},          {"a:00:00", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(parseClockTime(c.text), c.millis) << '"' << c.text << '"';
  // Formatting drops milliseconds, so 3723999 gives 01:02:03. Hours widen past two digits:
  // 360000000 ms is 100 hours. Negative values show as zero.
  EXPECT_EQ(formatClockTime(0), "00:00:00");
  EXPECT_EQ(formatClockTime(3723999), "01:02:03");
  EXPECT_EQ(formatClockTime(360000000), "100:00:00");
  EXPECT_EQ(formatClockTime(-5), "00:00:00");
}

TEST(DidlDuration, FoundOnTheFirstResWhateverItsPrefixAndNeverFromBrokenDocuments) {
  // The namespace prefix is ignored and the first res decides, giving 60000 and not 120000. A
  // duration that does not parse, a res left unclosed and a duration given through a DOCTYPE
  // entity all give 0, as empty input does.
  EXPECT_EQ(didlDurationMillis("<d:DIDL-Lite xmlns:d=\"x\"><d:item><d:res duration=\"0:01:00\">u</d:res>"
                               "<d:res duration=\"0:02:00\">v</d:res></d:item></d:DIDL-Lite>"),
            60000);
  EXPECT_EQ(didlDurationMillis("<DIDL-Lite><item><res duration=\"soon\">u</res></item></DIDL-Lite>"), 0);
  EXPECT_EQ(didlDurationMillis("<DIDL-Lite><item><res duration=\"0:01:00\">u</item></DIDL-Lite>"), 0);
  EXPECT_EQ(didlDurationMillis("<!DOCTYPE d [<!ENTITY t \"0:01:00\">]><DIDL-Lite><item>"
                               "<res duration=\"&t;\">u</res></item></DIDL-Lite>"),
            0);
  EXPECT_EQ(didlDurationMillis(""), 0);
}

}  // namespace
}  // namespace tavrin
