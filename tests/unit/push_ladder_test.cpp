// The push ladder against scripted renderers: which actions each refusal
// brings, in which order, and what the user is told at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/app_state.h"
#include "control/av_transport.h"
#include "control/push_ladder.h"
#include "fixtures/scripted_http_server.h"
#include "data/key_value_map.h"
#include "text/text_between.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;
using Strings = std::vector<std::string>;

// The ampersand in the query makes escaping visible. kUrlInXml is the same URL as it reads inside
// XML, which accepting renderers echo back from GetMediaInfo.
const char kUrl[] = "http://h/a.mp4?x=1&y=2";
const char kUrlInXml[] = "http://h/a.mp4?x=1&amp;y=2";

// Takes the action from the SOAPAction header, the text after '#' up to the next quote, so a head
// holding #Play" gives Play. A request without '#', such as the HEAD for a typed URL, is named by
// its HTTP method.
std::string actionOf(const RecordedRequest& request) {
  const size_t hash = request.head.find('#');
  return hash == std::string::npos ? request.method()
                                   : request.head.substr(hash + 1, request.head.find('"', hash) - hash - 1);
}

// Wraps inner in a SOAP envelope whose body element is the action name plus Response, sent as the
// scripted server's plain answer.
std::string answer(const std::string& action, const std::string& inner = "") {
  return ScriptedHttpServer::answer(
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
      action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + inner + "</u:" + action +
      "Response></s:Body></s:Envelope>");
}

// A UPnP fault with the code and description in its detail block, sent with status 500, so the
// ladder sees a refusal by code rather than a bare 500.
std::string upnpError(const std::string& code, const std::string& description) {
  return ScriptedHttpServer::answer(
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
      "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
      "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" + code + "</errorCode><errorDescription>" +
          description + "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>",
      "", "500 Internal Server Error");
}

// uriInXml goes in unescaped, so callers pass it already XML-escaped.
std::string mediaInfo(const std::string& uriInXml) {
  return answer("GetMediaInfo", "<NrTracks>1</NrTracks><CurrentURI>" + uriInXml + "</CurrentURI>");
}

// The ladder reads this state to decide whether to go on and ask for media info.
std::string transportInfo(const std::string& state) {
  return answer("GetTransportInfo", "<CurrentTransportState>" + state + "</CurrentTransportState>");
}

// What the renderer is asked: the action, its body, and the actions before.
struct Asked {
  std::string action;
  std::string body;
  // The actions this push sent earlier, copied when the request arrives, so the current action is
  // not among them.
  Strings before;
  // True when the metadata element holds anything; the plain push sends it empty.
  bool withMetadata() const { return !textBetween(body, "<CurrentURIMetaData>", "</CurrentURIMetaData>").empty(); }
  // True once any Stop came earlier in the same push.
  bool stopped() const { return std::find(before.begin(), before.end(), "Stop") != before.end(); }
};
using Script = std::function<std::string(const Asked&)>;

// A renderer that accepts everything it is not scripted to refuse, and
// names the last URI it took.
std::string accepting(const Asked& asked) {
  // Names the pushed URL as playing, so a check after the push finds what was pushed.
  if (asked.action == "GetMediaInfo") return mediaInfo(kUrlInXml);
  return answer(asked.action);
}

// Each push gets its own scripted renderer, which is the only device in the list, and the shared
// app state gives the ladder its push history.
class PushLadderTest : public ::testing::Test {
 protected:
  void SetUp() override { initAppState(state_); }
  void TearDown() override { shutdownAppState(state_); }

  // Pushes the item to a renderer playing the script, a device of its own
  // to which the program pushed `played` before (none when empty); the
  // actions it got.
  Strings push(const Script& script, const MediaItem& item, std::string* message = nullptr,
               const std::string& played = "") {
    Strings actions;
    // The handler records each action before answering, so actions holds the order in which the
    // renderer saw them.
    ScriptedHttpServer renderer([&](const RecordedRequest& request) {
      Asked asked{actionOf(request), request.body, actions};
      actions.push_back(asked.action);
      return script(asked);
    });
    // Clearing the list makes the renderer place 1, the place the push below names.
    state_.deviceList->clear();
    // A new uuid on each call keeps history entries made by earlier cases away from this device.
    const std::string uuid = "tv" + std::to_string(++devices_);
    // Stands in the history as an earlier push to this device. Only then does the ladder ask what
    // the renderer plays after an accepted push.
    if (!played.empty()) state_.pushHistory.replace(uuid, "TV", played);
    // The ladder reaches the renderer through this record: its base URL points at the scripted
    // server and its AVTransport control URL is /avt.
    state_.deviceList->appendMap(KeyValueMap::createMapFromPairs(
        {{"uuid", uuid},
         {"name", "TV"},
         {"url", "http://127.0.0.1:" + std::to_string(renderer.port())},
         {"service", KeyValue::listOf({KeyValueMap::createMapFromPairs(
                         {{"serviceType", "urn:schemas-upnp-org:service:AVTransport:1"}, {"controlURL", "/avt"}})})}}));
    steps_.clear();
    // Collects the name of each rung the ladder announces; the outcome passed with it is not used
    // here.
    const auto tell = [this](const std::string& step, const ActionOutcome&) { steps_.push_back(step); };
    const ActionOutcome outcome = pushWithLadder(deviceRecord(*state_.deviceList, 1), state_.pushHistory, item, tell);
    // pushMessage gives GBK text, and converting it lets the cases compare against UTF-8 literals.
    if (message) *message = gbkToUtf8(pushMessage(outcome));
    // Copied before the renderer goes out of scope at the end of this call.
    requests_ = renderer.requests();
    return actions;
  }

  // The title holds '&' and non-ASCII text in GBK, as the program keeps it, so the metadata test
  // sees both the escaping and the UTF-8 sent on the wire.
  static MediaItem item() {
    MediaItem media;
    media.url = kUrl;
    media.title = utf8ToGbk("Tom & Jerry 猫和老鼠.mp4");
    media.mimeType = "video/mp4";
    return media;
  }

  AppState state_;
  int devices_ = 0;
  Strings steps_;
  std::vector<RecordedRequest> requests_;
};

TEST_F(PushLadderTest, EachRefusalBringsItsRungAndNothingElse) {
  struct Case {
    const char* name;
    Script script;
    std::string played;  // what the program had the device play before
    Strings actions;
    const char* message;
  };
  const std::string old = "http://h/old.mp4";
  const Case cases[] = {
      {"accepting", accepting, "", {"SetAVTransportURI", "Play"}, "完成"},
      {"no metadata, no push",
       [](const Asked& a) {
         // 714 comes only without metadata, so the second SetAVTransportURI, carrying metadata, is
         // accepted.
         return a.action == "SetAVTransportURI" && !a.withMetadata() ? upnpError("714", "Illegal MIME-type")
                                                                    : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "SetAVTransportURI", "Play"},
       "完成"},
      {"a bare 500 either way",
       [](const Asked& a) {
         // A 500 with no fault body is tried once more with metadata, and then reported with its
         // status and action.
         return a.action == "SetAVTransportURI" ? ScriptedHttpServer::answer("", "", "500 Internal Server Error")
                                                : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "SetAVTransportURI", "Play"},
       "推送失败：设备回答 HTTP 500（SetAVTransportURI）"},
      {"busy until stopped",
       [](const Asked& a) {
         // 701 before any Stop: the ladder stops the renderer and pushes again, still without
         // metadata.
         return a.action == "SetAVTransportURI" && !a.stopped() ? upnpError("701", "Transition not available")
                                                               : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "Stop", "SetAVTransportURI", "Play"},
       "完成"},
      // Still locked after Stop: metadata would not mend that.
      {"locked for good",
       [](const Asked& a) {
         // After Stop and a second plain try still get 705, the ladder reports the code,
         // description and action.
         return a.action == "SetAVTransportURI" ? upnpError("705", "Transport is locked") : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "Stop", "SetAVTransportURI", "Play"},
       "推送失败：设备返回错误 705：Transport is locked（SetAVTransportURI）"},
      {"locked, then wants metadata",
       [](const Asked& a) {
         if (a.action != "SetAVTransportURI") return accepting(a);
         if (!a.stopped()) return upnpError("705", "Transport is locked");
         // This needs both rungs, Stop first and then metadata, which gives seven actions.
         return a.withMetadata() ? accepting(a) : upnpError("714", "Illegal MIME-type");
       },
       "",
       {"SetAVTransportURI", "Play", "Stop", "SetAVTransportURI", "Play", "SetAVTransportURI", "Play"},
       "完成"},
      {"already playing the new URI",
       [](const Asked& a) {
         // When Play is refused with 701 while the state is PLAYING, the media info names the
         // pushed URL, so the push counts as done.
         if (a.action == "Play") return upnpError("701", "Transition not available");
         return a.action == "GetTransportInfo" ? transportInfo("PLAYING") : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "GetTransportInfo", "GetMediaInfo"},
       "完成"},
      {"701 while still transitioning",
       [](const Asked& a) {
         if (a.action == "Play") return upnpError("701", "Transition not available");
         // TRANSITIONING ends the check before any GetMediaInfo, and Play's 701 is what the user
         // is told.
         return a.action == "GetTransportInfo" ? transportInfo("TRANSITIONING") : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "GetTransportInfo"},
       "推送失败：设备返回错误 701：Transition not available（Play）"},
      {"701 while playing another URI",
       [](const Asked& a) {
         if (a.action == "Play") return upnpError("701", "Transition not available");
         // PLAYING, but another URI: Play's 701 stands.
         if (a.action == "GetMediaInfo") return mediaInfo("http://h/old.mp4");
         return a.action == "GetTransportInfo" ? transportInfo("PLAYING") : accepting(a);
       },
       "",
       {"SetAVTransportURI", "Play", "GetTransportInfo", "GetMediaInfo"},
       "推送失败：设备返回错误 701：Transition not available（Play）"},
      // Only a renderer the program had play another URL is asked what it
      // plays after an accepted push.
      {"ignores the new URI until stopped",
       [](const Asked& a) {
         // After an accepted push, GetMediaInfo names the old URL until a Stop, so the ladder
         // stops and pushes again.
         return a.action == "GetMediaInfo" && !a.stopped() ? mediaInfo("http://h/old.mp4") : accepting(a);
       },
       old,
       {"SetAVTransportURI", "Play", "GetMediaInfo", "Stop", "SetAVTransportURI", "Play"},
       "完成"},
      {"pushed the same URL again", accepting, kUrl, {"SetAVTransportURI", "Play"}, "完成"},
      // What the renderer cannot or does not say leaves the push as it went;
      // a URI it rewrote with escapes is still the one pushed.
      {"no media info",
       [](const Asked& a) {
         // A fault from GetMediaInfo leaves the accepted push done.
         return a.action == "GetMediaInfo" ? upnpError("718", "Invalid InstanceID") : accepting(a);
       },
       old,
       {"SetAVTransportURI", "Play", "GetMediaInfo"},
       "完成"},
      {"an escaped URI",
       [](const Asked& a) {
         // Differs from the pushed URL only by percent escapes and by &amp;.
         return a.action == "GetMediaInfo" ? mediaInfo("http://h/a%2Emp4?x=1&amp;y=%32") : accepting(a);
       },
       old,
       {"SetAVTransportURI", "Play", "GetMediaInfo"},
       "完成"},
  };
  for (const Case& c : cases) {
    std::string message;
    // Each call builds a new renderer and device, so cases share no requests.
    EXPECT_EQ(push(c.script, item(), &message, c.played), c.actions) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    // The first attempt is the plain push: no metadata.
    ASSERT_FALSE(requests_.empty());
    // The element is present but empty, not left out.
    EXPECT_NE(requests_[0].body.find("<CurrentURIMetaData></CurrentURIMetaData>"), std::string::npos) << c.name;
  }
}

// Locked until Stop, then wanting metadata: seven requests, with SetAVTransportURI at places 0, 3
// and 5 and a Play after each, plus one Stop.
TEST_F(PushLadderTest, MetadataGoesEscapedInsideTheArgumentAndEachStepIsTold) {
  push(
      [](const Asked& a) {
        if (a.action == "SetAVTransportURI" && !a.stopped()) return upnpError("705", "Transport is locked");
        return a.action == "SetAVTransportURI" && !a.withMetadata() ? upnpError("714", "Illegal MIME-type")
                                                                   : accepting(a);
      },
      item());
  // Only the rungs are told, not the Play after each.
  EXPECT_EQ(steps_, (Strings{"push without metadata", "Stop", "push without metadata", "push with metadata"}));
  // Request 5 is the third SetAVTransportURI, the only one that carries metadata.
  ASSERT_EQ(requests_.size(), 7u);
  // The metadata escaped once inside (the title's "&", the URL's "&"), and
  // the whole escaped again as the argument; UTF-8 on the wire.
  EXPECT_NE(requests_[5].body.find(
                "<CurrentURI>http://h/a.mp4?x=1&amp;y=2</CurrentURI>\r\n"
                "<CurrentURIMetaData>&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
                "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot; "
                "xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/upnp/&quot;&gt;"
                "&lt;item id=&quot;0&quot; parentID=&quot;-1&quot; restricted=&quot;1&quot;&gt;"
                "&lt;dc:title&gt;Tom &amp;amp; Jerry 猫和老鼠.mp4&lt;/dc:title&gt;"
                "&lt;upnp:class&gt;object.item.videoItem&lt;/upnp:class&gt;"
                "&lt;res protocolInfo=&quot;http-get:*:video/mp4:*&quot;&gt;http://h/a.mp4?x=1&amp;amp;y=2&lt;/res&gt;"
                "&lt;/item&gt;&lt;/DIDL-Lite&gt;</CurrentURIMetaData>\r\n"),
            std::string::npos)
      << requests_[5].body;
}

// A typed URL that says nothing of its type is asked with a HEAD, and only
// once the metadata is needed.
TEST_F(PushLadderTest, ATypedUrlsTypeAndTitleComeFromTheUrl) {
  // Filled in once the port is known, since the URL must point at this server for the HEAD to
  // reach it.
  std::string url;
  Strings actions;
  ScriptedHttpServer renderer([&](const RecordedRequest& request) {
    const std::string action = actionOf(request);
    actions.push_back(action);
    // The type is given in one spelling here. The metadata below carries it as
    // application/vnd.apple.mpegurl.
    if (action == "HEAD") return ScriptedHttpServer::answer("", "Content-Type: application/x-mpegURL\r\n");
    // Any SetAVTransportURI with empty metadata is refused, so the push has to reach the metadata
    // rung and its HEAD.
    if (action == "SetAVTransportURI" && textBetween(request.body, "<CurrentURIMetaData>", "</").empty()) {
      return upnpError("714", "Illegal MIME-type");
    }
    // Names the pushed URL itself as playing.
    return action == "GetMediaInfo" ? mediaInfo(url) : answer(action);
  });
  // The last path segment is percent-encoded UTF-8, and the title expected below is that segment
  // decoded.
  url = "http://127.0.0.1:" + std::to_string(renderer.port()) + "/live/%E9%A2%91%E9%81%93?t=1";
  state_.deviceList->appendMap(KeyValueMap::createMapFromPairs(
      {{"uuid", "tv"},
       {"name", "TV"},
       {"url", "http://127.0.0.1:" + std::to_string(renderer.port())},
       {"service", KeyValue::listOf({KeyValueMap::createMapFromPairs(
                       {{"serviceType", "urn:schemas-upnp-org:service:AVTransport:1"}, {"controlURL", "/avt"}})})}}));
  EXPECT_TRUE(pushTypedUrl(deviceRecord(*state_.deviceList, 1), state_.pushHistory, url).succeeded());
  // HEAD comes only after the plain push is refused, not before it.
  EXPECT_EQ(actions, (Strings{"SetAVTransportURI", "Play", "HEAD", "SetAVTransportURI", "Play"}));
  // Request 3 is the second SetAVTransportURI, the one that carries metadata.
  const std::string metadata = textBetween(renderer.requests()[3].body, "<CurrentURIMetaData>", "</");
  // The title is the decoded last path segment, without the query.
  EXPECT_NE(metadata.find("&lt;dc:title&gt;频道&lt;/dc:title&gt;"), std::string::npos) << metadata;
  // The type is guessed neither from the .m3u8-less path nor the query, but taken from the HEAD's
  // answer.
  EXPECT_NE(metadata.find("protocolInfo=&quot;http-get:*:application/vnd.apple.mpegurl:*&quot;"), std::string::npos)
      << metadata;
}

}  // namespace
}  // namespace tavrin
