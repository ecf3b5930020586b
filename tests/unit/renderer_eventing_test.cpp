// The event URLs over the embedded server on loopback, with real NOTIFYs to
// subscribers played by scripted servers: what SUBSCRIBE, renewal and
// UNSUBSCRIBE answer, what a NOTIFY carries, and where events never go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "httpserv/event_sender.h"
#include "httpserv/renderer_actions.h"
#include "httpserv/renderer_documents.h"
#include "httpserv/renderer_eventing.h"
#include "httpserv/renderer_switch.h"
#include "http_server/embedded_http_server.h"
#include "fixtures/raw_http_client.h"
#include "fixtures/scripted_http_server.h"
#include "fixtures/test_server_port.h"

namespace tavrin {
namespace {

using testing::RawHttpResponse;
using testing::RecordedRequest;
using testing::ScriptedHttpServer;

// The AVTransport event path as served. The device description names the same path without the
// leading slash.
const char kAvEvent[] = "/_urn:schemas-upnp-org:service:AVTransport_event";

std::string headerOf(const RecordedRequest& request, const std::string& name) {
  const std::string head = "\r\n" + request.head;
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

class RendererEventing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each body is "<av/>" or "<rc/>" followed by the current change count, so a NOTIFY shows
    // which change it reflects. sendEventNotify does the delivery.
    notifier = std::make_shared<EventNotifier>(
        [this](EventedService service) {
          return std::string(service == EventedService::AvTransport ? "<av/>" : "<rc/>") + std::to_string(changes);
        },
        sendEventNotify);
    // rendererEventPaths ends with a null pointer. Each handler maps its path to a service and
    // returns false when the path maps to none.
    for (const char* const* path = rendererEventPaths(); *path; ++path) {
      server.registerPathHandler(
          [this](const ServedRequest& request, HttpResponse& response) {
            EventedService service;
            if (!eventedServiceOfPath(request.path(), service)) return false;
            return handleEventRequest(notifier, service, request, response);
          },
          *path);
    }
    // port stays 0 when no free port could be started.
    port = testing::startOnFreeTestPort([this](int candidate) { return server.start(candidate); });
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    // The server stops before the notifier, which is given at most three seconds to stop.
    server.stop();
    notifier->stop(std::chrono::seconds(3));
  }

  // A blank line ends the head, and no request here carries a body.
  RawHttpResponse send(const std::string& method, const std::string& headers, const std::string& path = kAvEvent) {
    return testing::rawHttpExchange(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                              std::to_string(port) + "\r\n" + headers + "\r\n");
  }
  RawHttpResponse subscribe(const ScriptedHttpServer& subscriber, const std::string& extra = "") {
    return send("SUBSCRIBE", "CALLBACK: <" + subscriber.url("/cb") + ">\r\nNT: upnp:event\r\n" + extra);
  }
  // The count is raised before changed() so that the body built for this change carries the new
  // number.
  void change() {
    ++changes;
    notifier->changed(EventedService::AvTransport);
  }

  std::atomic<int> changes{0};
  std::shared_ptr<EventNotifier> notifier;
  EmbeddedHttpServer server;
  int port = 0;
  // The subscriber answers every NOTIFY with an empty body.
  ScriptedHttpServer phone{[](const RecordedRequest&) { return ScriptedHttpServer::answer(""); }};
};

// A request for an infinite TIMEOUT is answered with 1800 seconds. Waiting for the initial event
// before calling change() keeps the two NOTIFYs apart: the first has SEQ 0 and body "<av/>0", and
// the second has SEQ 1 and body "<av/>1".
TEST_F(RendererEventing, SubscribeGetsSidAndTimeoutThenTheInitialEventAndOnePerChange) {
  const RawHttpResponse answer = subscribe(phone, "TIMEOUT: Second-infinite\r\n");
  ASSERT_TRUE(answer.complete);
  EXPECT_EQ(answer.status, 200);
  const std::string sid = answer.header("SID");
  EXPECT_EQ(sid.compare(0, 5, "uuid:"), 0);
  EXPECT_EQ(answer.header("TIMEOUT"), "Second-1800");

  ASSERT_TRUE(phone.waitForRequests(1, 10000));
  change();
  ASSERT_TRUE(phone.waitForRequests(2, 10000));
  const auto requests = phone.requests();
  for (size_t i = 0; i < requests.size(); ++i) {
    const RecordedRequest& notify = requests[i];
    EXPECT_EQ(notify.method(), "NOTIFY");
    EXPECT_EQ(notify.path(), "/cb");
    EXPECT_EQ(headerOf(notify, "Host"), "127.0.0.1:" + std::to_string(phone.port()));
    EXPECT_EQ(headerOf(notify, "Content-Type"), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(headerOf(notify, "NT"), "upnp:event");
    EXPECT_EQ(headerOf(notify, "NTS"), "upnp:propchange");
    EXPECT_EQ(headerOf(notify, "SID"), sid);
    EXPECT_EQ(headerOf(notify, "SEQ"), std::to_string(i));
    EXPECT_EQ(notify.body, "<av/>" + std::to_string(i));
  }
}

// Renewal keeps the SID and takes the new timeout. A SID sent together with NT gets 400, while a
// second UNSUBSCRIBE and an unknown SID get 412. GET gets 405, and afterwards no subscription
// remains.
TEST_F(RendererEventing, RenewalUnsubscribeAndUnknownSids) {
  const std::string sid = subscribe(phone, "TIMEOUT: Second-30\r\n").header("SID");
  ASSERT_FALSE(sid.empty());
  const RawHttpResponse renewed = send("SUBSCRIBE", "SID: " + sid + "\r\nTIMEOUT: Second-60\r\n");
  EXPECT_EQ(renewed.status, 200);
  EXPECT_EQ(renewed.header("SID"), sid);
  EXPECT_EQ(renewed.header("TIMEOUT"), "Second-60");
  // The SID is the AVTransport's: another service does not know it.
  EXPECT_EQ(send("SUBSCRIBE", "SID: " + sid + "\r\n", "/_urn:schemas-upnp-org:service:RenderingControl_event").status,
            412);
  EXPECT_EQ(send("SUBSCRIBE", "SID: " + sid + "\r\nNT: upnp:event\r\n").status, 400);
  EXPECT_EQ(send("UNSUBSCRIBE", "SID: " + sid + "\r\n").status, 200);
  EXPECT_EQ(send("UNSUBSCRIBE", "SID: " + sid + "\r\n").status, 412);
  EXPECT_EQ(send("SUBSCRIBE", "SID: uuid:00000000-0000-4000-8000-000000000000\r\n").status, 412);
  EXPECT_EQ(send("GET", "").status, 405);
  EXPECT_EQ(notifier->subscriptionCount(), 0u);
}

TEST_F(RendererEventing, ACallbackNamingAnotherHostIsRefusedAndNothingIsSentThere) {
  ScriptedHttpServer victim([](const RecordedRequest&) { return ScriptedHttpServer::answer(""); }, "127.0.0.2");
  ASSERT_TRUE(victim.listening());
  EXPECT_EQ(subscribe(victim).status, 412);
  // Listing a permitted callback followed by victim's still refuses the whole subscription.
  EXPECT_EQ(send("SUBSCRIBE", "CALLBACK: <" + phone.url("/cb") + "><" + victim.url("/cb") + ">\r\nNT: upnp:event\r\n")
                .status,
            412);
  ASSERT_EQ(subscribe(phone).status, 200);
  // A change before the initial event went out is folded into it.
  ASSERT_TRUE(phone.waitForRequests(1, 10000));
  change();
  ASSERT_TRUE(phone.waitForRequests(2, 10000));
  // Both NOTIFYs went to phone and none went to victim, and phone's subscription is the only one
  // left.
  EXPECT_TRUE(victim.requests().empty());
  EXPECT_EQ(notifier->subscriptionCount(), 1u);
}

TEST_F(RendererEventing, ARedirectIsNotFollowedAndCountsAsAFailedDelivery) {
  ScriptedHttpServer elsewhere([](const RecordedRequest&) { return ScriptedHttpServer::answer(""); });
  // Every NOTIFY is answered with a 302 pointing at elsewhere.
  ScriptedHttpServer redirecting([&](const RecordedRequest&) {
    return ScriptedHttpServer::answer("", "Location: " + elsewhere.url("/x") + "\r\n", "302 Found");
  });
  const std::string sid = subscribe(redirecting).header("SID");
  ASSERT_FALSE(sid.empty());
  ASSERT_TRUE(redirecting.waitForRequests(1, 10000));
  change();
  ASSERT_TRUE(redirecting.waitForRequests(2, 10000));
  change();
  ASSERT_TRUE(redirecting.waitForRequests(3, 10000));
  // Polls up to 100 times at 50 ms, five seconds in all, for the failed deliveries to drop the
  // subscription. elsewhere getting nothing shows the redirect was not followed.
  for (int i = 0; i < 100 && notifier->subscriptionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(notifier->subscriptionCount(), 0u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

// Only the complete renderer has event URLs; on the default one they stay
// what every unknown path is, the empty action answer.
TEST(RendererEventRoutes, OnlyTheCompleteRendererAnswersItsEventUrls) {
  AppState state;
  initAppState(state);
  // Event routes are recognised by "_event" in their path.
  const auto hasEventRoute = [&] {
    const std::vector<const char*> routes = rendererRoutes(state);
    return std::any_of(routes.begin(), routes.end(),
                       [](const char* route) { return std::string(route).find("_event") != std::string::npos; });
  };
  // A request handed directly to the handler, not over a socket, for the AVTransport event path.
  const ServedRequest get("GET", kAvEvent, {}, "", "10.77.0.3");
  HttpResponse plain;
  // The default renderer answers it with 200 and the empty AVTransport action response, and lists
  // no event route.
  ASSERT_TRUE(rendererRequestHandler(state)(get, plain));
  EXPECT_EQ(plain.status(), 200u);
  EXPECT_EQ(plain.body(), buildActionResponse("", "urn:schemas-upnp-org:service:AVTransport:1", {}));
  EXPECT_FALSE(hasEventRoute());

  state.rendererComplete = true;
  EXPECT_TRUE(hasEventRoute());
  // Each event path maps to a service and appears, without its leading slash, as an eventSubURL in
  // the description with ConnectionManager and RenderingControl added.
  for (const char* const* path = rendererEventPaths(); *path; ++path) {
    EventedService service;
    EXPECT_TRUE(eventedServiceOfPath(*path, service)) << *path;
    const std::string renderer = rendererDescriptionTemplate({"ConnectionManager", "RenderingControl"});
    EXPECT_NE(renderer.find(std::string("<eventSubURL>") + (*path + 1) + "</eventSubURL>"), std::string::npos)
        << *path;
  }
  HttpResponse complete;
  ASSERT_TRUE(rendererRequestHandler(state)(get, complete));
  // The complete renderer sends the same GET to the event handler, which answers 405, as in
  // RenewalUnsubscribeAndUnknownSids.
  EXPECT_EQ(complete.status(), 405u);
  shutdownAppState(state);
}

}  // namespace
}  // namespace tavrin
