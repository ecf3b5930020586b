/*
 * Tests the embedded sniffing renderer. They check the SOAP answers it builds byte for byte
 * against envelopes written out here, its ten fixed ports, the routes and the transport state it
 * keeps in AppState, how casts reach the capture routine through a bounded queue and which
 * requests are answered inline on the network thread. The fixture holds a cross-process lock on
 * the port range and swaps in a loopback-only address source. Its helpers build raw HTTP/SOAP
 * requests so each test drives the running server exactly as a phone would. Captures arrive on
 * another thread, so tests wait on the recorder before reading them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "fixtures/capture_recorder.h"
#include "fixtures/interprocess_lock.h"
#include "fixtures/raw_http_client.h"
#include "fixtures/test_socket.h"
#include "httpserv/renderer_actions.h"
#include "httpserv/renderer_documents.h"
#include "httpserv/renderer_switch.h"
#include "data/key_value_map.h"
#include "os/local_addresses.h"
#include "text/placeholders.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::BlockingCapture;
using testing::Captures;
using testing::RawHttpConnection;
using testing::RawHttpResponse;
using testing::rawHttpExchange;

// The service type both in the xmlns of every request built here and in the u: namespace of the
// expected answers.
const char kAvTransport[] = "urn:schemas-upnp-org:service:AVTransport:1";
// The AVTransport control route. The other services' routes below follow the same "/_" + type +
// "_control" shape.
const char kControl[] = "/_urn:schemas-upnp-org:service:AVTransport_control";

// The answer the renderer must give, written out independently of the code.
std::string expectedAnswer(const std::string& action, const std::string& elements,
                           const std::string& serviceType = kAvTransport) {
  // CRLF line ends, the spaces before them and the closing blank line are part of the expected
  // bytes. With an empty action the element becomes u:Response.
  return "<?xml version=\"1.0\"?>\r\n"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">  \r\n"
         "  <s:Body> \r\n"
         "    <u:" + action + "Response xmlns:u=\"" + serviceType + "\">" + elements + "</u:" + action +
         "Response> \r\n"
         "  </s:Body> \r\n"
         "</s:Envelope>\r\n"
         "\r\n";
}

// The body of both GetMediaInfo and GetPositionInfo, where only CurrentURI varies. The caller
// passes the URI already XML-escaped, because the renderer echoes the escaped form it received.
std::string mediaInfoElements(const std::string& currentUri) {
  return "<NrTracks>0</NrTracks><MediaDuration>00:00:00</MediaDuration><CurrentURI>" + currentUri +
         "</CurrentURI><CurrentURIMetaData></CurrentURIMetaData><NextURI>NOT_IMPLEMENTED</NextURI>"
         "<NextURIMetaData>NOT_IMPLEMENTED</NextURIMetaData><PlayMedium>NONE</PlayMedium>"
         "<RecordMedium>NOT_IMPLEMENTED</RecordMedium><WriteStatus>NOT_IMPLEMENTED</WriteStatus>";
}

// Only the state varies. Status and speed are fixed at OK and 1 in every answer.
std::string transportInfoElements(const std::string& state) {
  return "<CurrentTransportState>" + state +
         "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed>";
}

// The element order of the expected transport info matches the order of the pairs passed, since
// keys keep their insertion order.
TEST(BuildActionResponse, EnvelopeBytes) {
  EXPECT_EQ(buildActionResponse("Play", kAvTransport, {}), expectedAnswer("Play", ""));
  EXPECT_EQ(buildActionResponse(
                "GetTransportInfo", kAvTransport,
                {{"CurrentTransportState", "PLAYING"}, {"CurrentTransportStatus", "OK"}, {"CurrentSpeed", "1"}}),
            expectedAnswer("GetTransportInfo", transportInfoElements("PLAYING")));
  // No action name: the element is u:Response.
  const std::string empty = buildActionResponse("", kAvTransport, {});
  EXPECT_EQ(empty, expectedAnswer("", ""));
  // Pins the exact line, indentation and trailing space included, that an empty action name
  // yields.
  EXPECT_NE(empty.find("    <u:Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"></u:Response> \r\n"),
            std::string::npos);
  // The template is 266 bytes: 34 of them are the placeholders.
  EXPECT_EQ(buildActionResponse("", "", {}).size(), 266u - 12 - 7 - 9);
  // Values go in as they are (the caller escapes), keys in their order.
  EXPECT_EQ(buildActionResponse("X", "t", {{"b", "1&amp;2"}, {"a", ""}}),
            expectedAnswer("X", "<b>1&amp;2</b><a></a>", "t"));
}

// Each case is a raw byte string and its display form. Only zero bytes change, so GBK bytes around
// a zero pass through untouched.
TEST(ZerosShown, EachZeroByteBecomesPercentZeroZero) {
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"", ""},
      {"<u:Play>", "<u:Play>"},
      {std::string("\0", 1), "%00"},
      {std::string("\0a\0\0b\0", 6), "%00a%00%00b%00"},
      {std::string("\xB5\0\xE7", 3), "\xB5%00\xE7"},
  };
  // PrintToString makes a failure show the zero and high bytes escaped rather than as raw output.
  for (const auto& c : cases) EXPECT_EQ(zerosShown(c.bytes), c.shown) << ::testing::PrintToString(c.bytes);
}

// Argument texts keep their bytes, GBK, escapes, control bytes and zeros
// included, but for the one rewrite the program has always made.
TEST(BuildActionResponse, ArgumentTextsKeepTheirBytes) {
  // This checks that a backslash inside a double-byte pair is kept as it is and not treated as an
  // escape.
  const std::string gbkWithBackslash = "\x81\\";  // a pair whose second byte is a backslash
  const struct {
    const char* name;
    SoapArguments arguments;
    std::string elements;
  } cases[] = {
      {"no arguments", SoapArguments(), ""},
      {"GBK text", {{"TrackURI", "\xB5\xE7\xCA\xD3 " + gbkWithBackslash}},
       "<TrackURI>\xB5\xE7\xCA\xD3 " + gbkWithBackslash + "</TrackURI>"},
      {"escaped text and quotes", {{"CurrentURI", "a&amp;b=\"&lt;c&gt;\""}},
       "<CurrentURI>a&amp;b=\"&lt;c&gt;\"</CurrentURI>"},
      {"control bytes, zero and backslash",
       {{"Meta", std::string("a\tb\r\n\x01\\c\0d", 10)}},
       std::string("<Meta>a\tb\r\n\x01\\c\0d</Meta>", 23)},
      // A lone lead byte before a quote or control byte is written as "?".
      {"lone lead bytes", {{"K\x81\n", "x\x81\"y\x82\nz\x83"}}, "<K?\n>x?\"y?\nz\x83</K?\n>"},
      {"insertion order", {{"b", "2"}, {"a", "1"}, {"c", ""}, {"b", "3"}}, "<b>3</b><a>1</a><c></c>"},
  };
  // In the insertion-order case the repeated key b keeps its first place and takes its last value,
  // 3. So the expected elements are b=3, a=1 and an empty c.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The GBK action name also goes into both the opening and closing element unchanged.
    EXPECT_EQ(buildActionResponse("Get\xB5\xE7", kAvTransport, c.arguments), expectedAnswer("Get\xB5\xE7", c.elements));
  }
}

// A listening TCP socket on 127.0.0.1:port. Connections of earlier tests may
// linger in TIME_WAIT on the port, which the listener may take all the same.
testing::TestSocket listener(int port) { return testing::TestSocket::listening("127.0.0.1", port, 4); }

// The prefix parameter lets a test send an action under a prefix other than u. InstanceID 0 always
// comes before the extra arguments.
std::string soapBody(const std::string& action, const std::string& arguments, const std::string& prefix = "u") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><" +
         prefix + ":" + action + " xmlns:" + prefix + "=\"" + kAvTransport + "\"><InstanceID>0</InstanceID>" +
         arguments + "</" + prefix + ":" + action + "></s:Body></s:Envelope>\r\n";
}

// The URI must already be XML-escaped by the caller, as a phone would send it. The metadata
// element is always empty.
std::string setUriArguments(const std::string& escapedUri) {
  return "<CurrentURI>" + escapedUri + "</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>";
}

// Content-Length is taken from the body's byte count. The oversized-body test writes its own
// header instead.
std::string postRequest(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class SniffingRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the shared port range, so the test stops at once when the lock is not held.
    ASSERT_TRUE(portsLock_.held());
    // The renderer sees a single loopback address. The previous source is kept so TearDown can put
    // it back for later tests.
    previousAddresses_ = setLocalAddressSource([] { return std::vector<LocalIpv4Address>{{"127.0.0.1", "255.0.0.0"}}; });
    state_.rendererServer = std::make_unique<EmbeddedHttpServer>();
  }
  void TearDown() override {
    // Stops the renderer even when the test has already stopped it.
    // RestartKeepsTheTransportStateAndTheLastUri shows a second stop is accepted.
    stopRenderer(state_);
    setLocalAddressSource(previousAddresses_);
  }

  void start() {
    // The friendly name is handed over as GBK, the encoding the program keeps it in.
    ASSERT_TRUE(startRenderer(state_, utf8ToGbk("Morla小站"), captures_.routine()));
    ASSERT_TRUE(state_.rendererServer->isRunning());
    // The chosen port must be one of the ten fixed ports, 18889 to 18898.
    ASSERT_GE(state_.rendererPort, 18889);
    ASSERT_LE(state_.rendererPort, 18898);
  }
  int port() const { return state_.rendererPort; }

  RawHttpResponse post(const std::string& path, const std::string& body) {
    // Each request opens its own connection through rawHttpExchange.
    return rawHttpExchange(port(), postRequest(path, body));
  }
  RawHttpResponse get(const std::string& path) {
    return rawHttpExchange(port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  // The body of the answer to an AVTransport action.
  std::string act(const std::string& action, const std::string& arguments = std::string()) {
    // EXPECT rather than ASSERT, so the body is still returned and compared when the status is
    // wrong.
    RawHttpResponse response = post(kControl, soapBody(action, arguments));
    EXPECT_TRUE(response.complete);
    EXPECT_EQ(response.status, 200);
    return response.body;
  }

  // Tests of this file use the renderer's fixed ports 18889-18898; when test
  // programs run in parallel they take turns.
  testing::InterprocessLock portsLock_{"tavrin-renderer-ports", std::chrono::seconds(90)};
  // The address source in force before SetUp, restored in TearDown.
  LocalAddressSource previousAddresses_;
  AppState state_;
  // Records what the capture routine receives. It is filled from the renderer's capture thread.
  Captures captures_;
};

TEST_F(SniffingRendererTest, ServesBothDocumentsWithTheRendererHeaders) {
  start();
  // Before rendererAddress is set, the description's URLBase has no host.
  RawHttpResponse early = get("/description.xml");
  EXPECT_NE(early.body.find("<URLBase>http://</URLBase>"), std::string::npos);

  // The description takes this stored text as its address, not the port the server actually bound.
  state_.rendererAddress.set("10.0.0.7:18889");
  RawHttpResponse description = get("/description.xml");
  ASSERT_TRUE(description.complete);
  EXPECT_EQ(description.status, 200);
  // The server writes the GBK name as UTF-8.
  EXPECT_EQ(description.body, replacePlaceholders(kRendererDescriptionTemplate,
                                                  {{"[ip]", "10.0.0.7:18889"}, {"[NAME]", "Morla小站"}}));
  // A direct look at the friendly name, so a mismatch in the template comparison shows whether the
  // name was at fault.
  EXPECT_NE(description.body.find("<friendlyName>Morla小站</friendlyName>"), std::string::npos);

  RawHttpResponse service = get("/AVTransport.scpd.xml");
  ASSERT_TRUE(service.complete);
  // The service description is served as the fixed document rendererServiceDescription returns.
  EXPECT_EQ(service.body, rendererServiceDescription());

  // An action answer is added so that document and SOAP answers are held to the same headers.
  RawHttpResponse action = post(kControl, soapBody("Play", ""));
  for (const RawHttpResponse* response : {&description, &service, &action}) {
    EXPECT_EQ(response->header("Content-Type"), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(response->header("Server"), "Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0 Microsoft-HTTPAPI/2.0");
    auto position = [&](const std::string& name) {
      return std::find_if(response->headers.begin(), response->headers.end(),
                          [&](const auto& header) { return header.first == name; });
    };
    // The headers list keeps the order in which they were sent, so Content-Type must come before
    // Server.
    EXPECT_LT(position("Content-Type"), position("Server"));
  }
}

TEST_F(SniffingRendererTest, CapturesTheUnescapedUriAndEchoesTheEscapedOne) {
  start();
  EXPECT_EQ(act("GetMediaInfo"), expectedAnswer("GetMediaInfo", mediaInfoElements("")));
  EXPECT_EQ(act("SetAVTransportURI", setUriArguments("http://10.0.0.9/v.m3u8?a=1&amp;b=2")),
            expectedAnswer("SetAVTransportURI", ""));
  // Captures are handed over on another thread, so the test waits for the first one before
  // reading.
  ASSERT_TRUE(captures_.waitFor(1));
  EXPECT_EQ(captures_.uris(), std::vector<std::string>{"http://10.0.0.9/v.m3u8?a=1&b=2"});
  // The captured URI is unescaped, but the stored last URI keeps the escaped form the phone sent.
  EXPECT_EQ(state_.lastCapturedUri.get(), "http://10.0.0.9/v.m3u8?a=1&amp;b=2");
  const std::string escaped = mediaInfoElements("http://10.0.0.9/v.m3u8?a=1&amp;b=2");
  EXPECT_EQ(act("GetMediaInfo"), expectedAnswer("GetMediaInfo", escaped));
  // GetPositionInfo echoes the same elements as GetMediaInfo.
  EXPECT_EQ(act("GetPositionInfo"), expectedAnswer("GetPositionInfo", escaped));

  // Without an unprefixed CurrentURI element the capture routine gets the
  // empty text.
  act("SetAVTransportURI", "<u:CurrentURI>http://elsewhere/</u:CurrentURI>");
  // The second capture is the empty text, recorded after the first, in order.
  ASSERT_TRUE(captures_.waitFor(2));
  EXPECT_EQ(captures_.uris(), (std::vector<std::string>{"http://10.0.0.9/v.m3u8?a=1&b=2", ""}));
}

TEST_F(SniffingRendererTest, TransportStateFollowsSetStopAndPlay) {
  start();
  struct Step {
    const char* action;
    const char* stateAfter;
  };
  // Before any cast the state is NO_MEDIA_PRESENT.
  EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements("NO_MEDIA_PRESENT")));
  // Only SetAVTransportURI and Play move the state to PLAYING, and only Stop moves it back. Next,
  // Pause and Seek leave it alone, and "PLAY" in capitals does not start playing.
  const Step steps[] = {
      {"Next", "NO_MEDIA_PRESENT"}, {"SetAVTransportURI", "PLAYING"}, {"Pause", "PLAYING"},
      {"Stop", "NO_MEDIA_PRESENT"}, {"Seek", "NO_MEDIA_PRESENT"},     {"Play", "PLAYING"},
      {"play", "PLAYING"},          {"Stop", "NO_MEDIA_PRESENT"},     {"PLAY", "NO_MEDIA_PRESENT"},
  };
  for (const Step& step : steps) {
    // Only the cast needs a URI argument; every other step sends InstanceID alone.
    const std::string arguments = std::string(step.action) == "SetAVTransportURI" ? setUriArguments("http://a/") : "";
    // Every action but the two queries answers with its empty element.
    EXPECT_EQ(act(step.action, arguments), expectedAnswer(step.action, "")) << step.action;
    EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements(step.stateAfter)))
        << "after " << step.action;
  }
}

TEST_F(SniffingRendererTest, OnlyTheUPrefixAndTheAvTransportRouteAct) {
  start();
  const std::string casting = setUriArguments("http://10.0.0.9/x.m3u8");
  // Under the m prefix the action is not recognised: the answer names no action, and neither
  // capture nor playing state follows.
  RawHttpResponse prefixed = post(kControl, soapBody("SetAVTransportURI", casting, "m"));
  EXPECT_EQ(prefixed.body, expectedAnswer("", ""));
  EXPECT_FALSE(state_.rendererPlaying);

  // The other services' routes answer with the AVTransport type and change nothing.
  for (const char* path : {"/_urn:schemas-upnp-org:service:ConnectionManager_control",
                           "/_urn:schemas-upnp-org:service:RenderingControl_control"}) {
    // The answer still carries the AVTransport service type from expectedAnswer's default, even on
    // another service's route.
    EXPECT_EQ(post(path, soapBody("GetProtocolInfo", "")).body, expectedAnswer("GetProtocolInfo", "")) << path;
    EXPECT_EQ(post(path, soapBody("SetAVTransportURI", casting)).body, expectedAnswer("SetAVTransportURI", ""))
        << path;
  }
  // Neither route captured the cast nor started playing.
  EXPECT_TRUE(captures_.uris().empty());
  EXPECT_FALSE(state_.rendererPlaying);

  // Paths no route names, and a document asked for with a query string.
  for (const char* path : {"/_urn:schemas-upnp-org:service:AVTransport_event", "/nothing/here",
                           "/description.xml?x=1", "/AVTransport.scpd.xml?", "/Description.xml"}) {
    // Unknown paths, query strings on document paths and a differently cased name all get status
    // 200 with the empty-action envelope rather than an error.
    RawHttpResponse response = get(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.body, expectedAnswer("", "")) << path;
  }
  // The action of a body is named even on a path no route names.
  EXPECT_EQ(post("/unknown", soapBody("Play", "")).body, expectedAnswer("Play", ""));
  // Play on an unknown route is named in the answer but does not set rendererPlaying.
  EXPECT_FALSE(state_.rendererPlaying);
  // Captures keep their order: a cast that does count comes first.
  act("SetAVTransportURI", setUriArguments("http://counted/"));
  // Only the counted cast is recorded, and it is recorded first, so none of the earlier ignored
  // casts slipped into the queue.
  ASSERT_TRUE(captures_.waitFor(1));
  EXPECT_EQ(captures_.uris(), std::vector<std::string>{"http://counted/"});
}

TEST_F(SniffingRendererTest, NoFreePortAmongTheTen) {
  std::vector<testing::TestSocket> listeners;
  // Occupies all ten ports, 18889 to 18898, before the renderer tries them.
  for (int port = 18889; port <= 18898; ++port) listeners.push_back(listener(port));
  bool called = false;
  // Start fails and the server stays down.
  EXPECT_FALSE(startRenderer(state_, "other", [&](const CastCapture&) { called = true; }));
  EXPECT_FALSE(state_.rendererServer->isRunning());
  // Name and routine are replaced all the same.
  EXPECT_EQ(state_.rendererFriendlyName.get(), "other");
  ASSERT_TRUE(state_.captureCallback);
  // Calling the stored callback proves it is the new routine, not one from an earlier start.
  state_.captureCallback(CastCapture{});
  EXPECT_TRUE(called);

  // One port freed: the renderer takes it.
  listeners[4].close();
  // listeners[4] held port 18889 + 4 = 18893, the only free one, so the renderer must land there.
  ASSERT_TRUE(startRenderer(state_, "other", captures_.routine()));
  EXPECT_EQ(state_.rendererPort, 18893);
  EXPECT_EQ(get("/description.xml").status, 200);
}

TEST_F(SniffingRendererTest, RestartKeepsTheTransportStateAndTheLastUri) {
  start();
  // Casting sets the state to PLAYING and stores the escaped last URI, both checked after the
  // restarts below.
  act("SetAVTransportURI", setUriArguments("http://10.0.0.9/a&amp;b"));
  const int firstPort = port();

  // Started again while running: refused, and still announced on its port.
  EXPECT_FALSE(startRenderer(state_, utf8ToGbk("Morla小站"), captures_.routine()));
  // The refused start did not move the renderer off its first port.
  EXPECT_EQ(port(), firstPort);
  EXPECT_TRUE(state_.rendererServer->isRunning());
  EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements("PLAYING")));

  stopRenderer(state_);
  EXPECT_FALSE(state_.rendererServer->isRunning());
  // After a stop nothing listens on the old port any more.
  EXPECT_FALSE(RawHttpConnection(firstPort).isOpen());
  stopRenderer(state_);

  start();
  // The transport state and last URI live in state_, so a new server after stop and start still
  // reports them.
  EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements("PLAYING")));
  EXPECT_EQ(act("GetMediaInfo"), expectedAnswer("GetMediaInfo", mediaInfoElements("http://10.0.0.9/a&amp;b")));
  // Stop sets NO_MEDIA_PRESENT, and that state also survives the next restart.
  act("Stop");
  stopRenderer(state_);
  start();
  EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements("NO_MEDIA_PRESENT")));
  EXPECT_EQ(get("/AVTransport.scpd.xml").body, rendererServiceDescription());
}

TEST_F(SniffingRendererTest, ConcurrentCastsAreAllCaptured) {
  start();
  // 8 clients × 1250 casts = 10000 captures expected, all sent within a 60 second deadline.
  constexpr int kClients = 8;
  constexpr int kPerClient = 1250;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto connection = std::make_unique<RawHttpConnection>(port());
      // When the deadline ends a loop early, fewer than 10000 casts are sent, and waitFor and the
      // size check below fail.
      for (int i = 0; i < kPerClient && std::chrono::steady_clock::now() < deadline; ++i) {
        // Reopens after an earlier failure closed the connection, or when the server dropped it.
        if (!connection->isOpen()) connection = std::make_unique<RawHttpConnection>(port());
        const std::string uri = "http://10.0.0.9/" + std::to_string(c) + "/" + std::to_string(i) + "?a=1&amp;b=2";
        RawHttpResponse response;
        if (connection->send(postRequest(kControl, soapBody("SetAVTransportURI", setUriArguments(uri))))) {
          response = connection->readResponse();
        }
        // Any incomplete or different answer counts as a failure and closes the connection, so the
        // next cast starts afresh.
        if (!response.complete || response.body != expectedAnswer("SetAVTransportURI", "")) {
          ++failures;
          connection->close();
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(failures, 0);

  std::vector<std::string> expected;
  for (int c = 0; c < kClients; ++c) {
    for (int i = 0; i < kPerClient; ++i) {
      // Expected captures are the unescaped form of what was sent: "&amp;" becomes "&".
      expected.push_back("http://10.0.0.9/" + std::to_string(c) + "/" + std::to_string(i) + "?a=1&b=2");
    }
  }
  EXPECT_TRUE(captures_.waitFor(expected.size()));
  std::vector<std::string> captured = captures_.uris();
  EXPECT_EQ(captured.size(), expected.size());
  // Threads interleave, so order is not compared, only the full set.
  std::sort(captured.begin(), captured.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(captured == expected);
  const std::string last = state_.lastCapturedUri.get();
  // Which cast came last depends on scheduling, so only the prefix is checked.
  EXPECT_EQ(last.rfind("http://10.0.0.9/", 0), 0u) << last;
}

// A routine that blocks holds up no answer: casts are answered while their
// captures wait, in order, up to the queue's length; the next one waits on a
// worker (never on a network thread) until the routine takes one.
TEST_F(SniffingRendererTest, ABlockedCaptureRoutineHoldsUpNoAnswerUntilTheQueueIsFull) {
  auto blocking = std::make_shared<BlockingCapture>();
  ASSERT_TRUE(startRenderer(state_, "n", blocking->routine()));
  auto castUri = [](size_t i) { return "http://10.0.0.9/" + std::to_string(i); };
  // Cast 0 sits inside the blocked routine and casts 1 to kCaptureQueueLength fill the queue. Cast
  // kCaptureQueueLength + 1 is the first that must wait.
  const std::string last = castUri(kCaptureQueueLength + 1);
  act("SetAVTransportURI", setUriArguments(castUri(0)));
  // Waiting until cast 0 has entered the routine makes sure it has left the queue before the queue
  // is counted.
  ASSERT_TRUE(blocking->waitUntilEntered());
  for (size_t i = 1; i <= kCaptureQueueLength; ++i) {
    EXPECT_EQ(act("SetAVTransportURI", setUriArguments(castUri(i))), expectedAnswer("SetAVTransportURI", ""));
  }
  // Sent from another thread, because its answer is expected to be held back.
  auto waiting = std::async(std::launch::async, [&] {
    return rawHttpExchange(port(), postRequest(kControl, soapBody("SetAVTransportURI", setUriArguments(last))));
  });
  // After 200 ms there is still no answer, so the full queue holds this cast's reply.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  HttpResponse declined;
  // While the queue is full, the inline handler declines a cast, returning false so a worker
  // answers it instead.
  EXPECT_FALSE(rendererInlineHandler(state_)(
      ServedRequest("POST", kControl, {}, soapBody("SetAVTransportURI", setUriArguments("http://x/")), "127.0.0.1"),
      declined));
  // Queries are still answered meanwhile.
  EXPECT_EQ(act("GetTransportInfo"), expectedAnswer("GetTransportInfo", transportInfoElements("PLAYING")));

  // Releasing the routine drains the queue, which frees room for the held cast and lets it be
  // answered.
  blocking->release();
  const RawHttpResponse answered = waiting.get();
  EXPECT_EQ(answered.body, expectedAnswer("SetAVTransportURI", ""));
  std::vector<std::string> expected;
  for (size_t i = 0; i <= kCaptureQueueLength + 1; ++i) expected.push_back(castUri(i));
  // All kCaptureQueueLength + 2 casts reach the routine in the order they were sent.
  EXPECT_EQ(blocking->recorded(expected.size()), expected);
}

// Casts answered before a stop still reach the routine of their start, even
// one that blocks past the stop; a new start has a routine of its own.
TEST_F(SniffingRendererTest, CapturesOfAnsweredCastsSurviveAStopWhileTheRoutineBlocks) {
  auto blocking = std::make_shared<BlockingCapture>();
  // The routine puts this tag in front of each URI it records, which shows which start's routine
  // took each capture.
  const std::string tag = "a routine of the first start, long enough for the heap: ";
  ASSERT_TRUE(startRenderer(state_, "n", blocking->routine(tag)));
  act("SetAVTransportURI", setUriArguments("http://blocked/"));
  act("SetAVTransportURI", setUriArguments("http://queued/"));
  // "blocked" is inside the routine and "queued" waits behind it when the stop comes.
  ASSERT_TRUE(blocking->waitUntilEntered());

  const auto before = std::chrono::steady_clock::now();
  stopRenderer(state_);
  // Stop does not wait for the blocked routine; the 10 second bound shows it returned on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));

  start();
  act("SetAVTransportURI", setUriArguments("http://next/"));
  ASSERT_TRUE(captures_.waitFor(1));
  // The new start's cast reaches only the new routine, while the first routine is still blocked.
  EXPECT_EQ(captures_.uris(), std::vector<std::string>{"http://next/"});
  blocking->release();
  EXPECT_EQ(blocking->recorded(2), (std::vector<std::string>{tag + "http://blocked/", tag + "http://queued/"}));
}

// Answered on the server's network thread: everything but subscriptions,
// which the eventing answers on a worker (and casts while the capture queue
// is full, above). The answers are the worker's.
TEST_F(SniffingRendererTest, AllButSubscriptionsAreAnsweredInline) {
  start();
  state_.rendererAddress.set("10.0.0.7:18889");
  state_.rendererFriendlyName.set("n");
  // Both handlers are built from the same state, so their answers must match byte for byte.
  const InlineHandler quick = rendererInlineHandler(state_);
  const PathHandler handler = rendererRequestHandler(state_);
  const std::string cast = soapBody("SetAVTransportURI", setUriArguments("http://10.0.0.9/x.m3u8"));
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    bool inlineAnswer;
  };
  const Case cases[] = {
      {"GET", "/description.xml", "", true},
      {"HEAD", "/AVTransport.scpd.xml", "", true},
      {"GET", "/elsewhere", "", true},
      {"POST", kControl, soapBody("GetTransportInfo", ""), true},
      {"POST", kControl, soapBody("GetMediaInfo", ""), true},
      {"POST", kControl, soapBody("GetPositionInfo", ""), true},
      {"POST", kControl, cast, true},
      {"GET", kControl, cast, true},
      {"POST", kControl, soapBody("Play", ""), true},
      {"POST", kControl, soapBody("Stop", ""), true},
      {"POST", kControl, "", true},
      {"SUBSCRIBE", "/_urn:schemas-upnp-org:service:AVTransport_event", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    const ServedRequest request(c.method, c.path, {}, c.body, "127.0.0.1");
    HttpResponse inlineResponse;
    // Subscription requests are declined inline and left to the worker, so they are skipped below.
    EXPECT_EQ(quick(request, inlineResponse), c.inlineAnswer);
    if (!c.inlineAnswer) continue;
    HttpResponse workerResponse;
    ASSERT_TRUE(handler(request, workerResponse));
    EXPECT_EQ(inlineResponse.body(), workerResponse.body());
    EXPECT_EQ(inlineResponse.headers(), workerResponse.headers());
  }
  // Each cast twice: inline, then on the worker.
  ASSERT_TRUE(captures_.waitFor(4));
  // Each of the two casts was run both inline and on the worker, so four captures arrive.
  EXPECT_EQ(captures_.uris(), std::vector<std::string>(4, "http://10.0.0.9/x.m3u8"));

  // With rendererComplete set, the RenderingControl routes and documents are served too. The
  // inline handler is rebuilt after the flag changes.
  state_.rendererComplete = true;
  const InlineHandler completeQuick = rendererInlineHandler(state_);
  const std::string rendering = "/_urn:schemas-upnp-org:service:RenderingControl_control";
  const Case completeCases[] = {
      {"GET", "/RenderingControl.scpd.xml", "", true},
      {"POST", rendering.c_str(), soapBody("GetVolume", ""), true},
      {"POST", rendering.c_str(), soapBody("SetVolume", "<DesiredVolume>57</DesiredVolume>"), true},
      {"POST", kControl, cast, true},
      {"POST", kControl, soapBody("Pause", ""), true},
      {"GET", "/_urn:schemas-upnp-org:service:AVTransport_event", "", false},
      {"UNSUBSCRIBE", "/_urn:schemas-upnp-org:service:RenderingControl_event", "", false},
  };
  for (const Case& c : completeCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    HttpResponse response;
    EXPECT_EQ(completeQuick(ServedRequest(c.method, c.path, {}, c.body, "127.0.0.1"), response), c.inlineAnswer);
  }
  // SetVolume with 57, answered inline, is stored in the rendering settings.
  EXPECT_EQ(state_.renderingSettings.volume.load(), 57);
  // The inline cast also updated the transport snapshot's URI.
  EXPECT_EQ(state_.rendererTransport.snapshot().uri, "http://10.0.0.9/x.m3u8");
}

TEST_F(SniffingRendererTest, BadInput) {
  start();
  // No SOAP body: no action, nothing captured.
  const std::string bare = std::string("<u:SetAVTransportURI xmlns:u=\"") + kAvTransport +
                           "\"><CurrentURI>http://x/</CurrentURI></u:SetAVTransportURI>";
  // The bare element and the empty body both lack an envelope, so no action is named and no
  // capture is recorded.
  EXPECT_EQ(post(kControl, bare).body, expectedAnswer("", ""));
  EXPECT_EQ(post(kControl, "").body, expectedAnswer("", ""));
  EXPECT_TRUE(captures_.uris().empty());
  // A zero byte ends nothing: the action after it is read.
  std::string zero = soapBody("Play", "");
  // The zero byte goes just before <s:Body>, ahead of the action element.
  zero.insert(zero.find("<s:Body>"), 1, '\0');
  EXPECT_EQ(post(kControl, zero).body, expectedAnswer("Play", ""));
  // The Play after the zero byte took effect.
  EXPECT_TRUE(state_.rendererPlaying);

  // A CurrentURI of 1 MB.
  const std::string longUri = "http://10.0.0.9/" + std::string(1000000, 'a');
  EXPECT_EQ(act("SetAVTransportURI", setUriArguments(longUri)), expectedAnswer("SetAVTransportURI", ""));
  ASSERT_TRUE(captures_.waitFor(1));
  ASSERT_EQ(captures_.uris().size(), 1u);
  // EXPECT_TRUE on == keeps a failure from printing the megabyte-long strings.
  EXPECT_TRUE(captures_.uris()[0] == longUri);
  EXPECT_TRUE(act("GetMediaInfo") == expectedAnswer("GetMediaInfo", mediaInfoElements(longUri)));

  // 100 MB announced: refused before the body is read.
  RawHttpConnection connection(port());
  ASSERT_TRUE(connection.isOpen());
  // The announced Content-Length is 100 × 1048576 bytes, far more than the short body actually
  // sent. The refusal must come from the header alone.
  ASSERT_TRUE(connection.send(std::string("POST ") + kControl +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 104857600\r\n\r\n" +
                              soapBody("SetAVTransportURI", setUriArguments("http://big/"))));
  RawHttpResponse refused = connection.readResponse();
  EXPECT_EQ(refused.status, 413);
  // The refused cast added no capture.
  EXPECT_EQ(captures_.uris().size(), 1u);

  // Non-ASCII: GBK, with "?" for a character GBK lacks.
  act("SetAVTransportURI", setUriArguments("http://10.0.0.9/电影😀.m3u8"));
  ASSERT_TRUE(captures_.waitFor(2));
  ASSERT_EQ(captures_.uris().size(), 2u);
  // The emoji has no GBK form and becomes "?". The Chinese characters are converted to GBK.
  EXPECT_EQ(captures_.uris()[1], utf8ToGbk("http://10.0.0.9/电影?.m3u8"));
  EXPECT_EQ(state_.lastCapturedUri.get(), utf8ToGbk("http://10.0.0.9/电影?.m3u8"));
  EXPECT_EQ(act("GetMediaInfo"), expectedAnswer("GetMediaInfo", mediaInfoElements("http://10.0.0.9/电影?.m3u8")));

  // A zero byte inside the CurrentURI is captured, shown as %00.
  act("SetAVTransportURI", setUriArguments(std::string("http://10.0.0.9/a") + '\0' + "b.m3u8"));
  ASSERT_TRUE(captures_.waitFor(3));
  ASSERT_EQ(captures_.uris().size(), 3u);
  // The zero byte is kept in the capture and shown as %00, as zerosShown renders it.
  EXPECT_EQ(captures_.uris()[2], "http://10.0.0.9/a%00b.m3u8");
}

}  // namespace
}  // namespace tavrin
