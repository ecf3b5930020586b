// The push page as both windows show it, against a fake view: device rows
// as discovery finds them, the pushes with their guard of row and device,
// the refusal of several dropped files, and what the user is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/push_page_model.h"
#include "control/av_transport.h"
#include "data/key_value_map.h"
#include "fixtures/message_collector.h"
#include "fixtures/page_view_fakes.h"
#include "fixtures/scripted_http_server.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using testing::CountingBusyIndicator;
using testing::FakeThreadGate;
using testing::MessageCollector;
using Strings = std::vector<std::string>;

class FakePushView : public PushPageView {
 public:
  const ThreadGate& gate() const override { return gate_; }
  BusyIndicator& busyIndicator() override { return busy; }
  void clearDeviceRows() override {
    rows.clear();
    selected = -1;
  }
  void appendDeviceRow(const std::string& name) override { rows.push_back(name); }
  void selectDeviceRow(int row) override { selected = row; }
  int selectedDeviceRow() const override { return selected; }
  std::string typedUrl() const override { return url; }
  std::string chooseFileToPush() override { return chosenFile; }

  FakeThreadGate gate_;
  CountingBusyIndicator busy;
  Strings rows;
  int selected = -1;
  std::string url;
  std::string chosenFile;
};

KeyValueMap deviceRecord(const std::string& uuid, const std::string& name, const std::string& url = "") {
  return KeyValueMap::createMapFromPairs(
      {{"uuid", uuid},
       {"name", utf8ToGbk(name)},
       {"url", url},
       {"service", KeyValue::listOf({KeyValueMap::createMapFromPairs(
                       {{"serviceType", "urn:schemas-upnp-org:service:AVTransport:1"}, {"controlURL", "/avt"}})})}});
}

// The page on a fresh state, with steps that record what they are asked
// (and whether the wait cursor was up meanwhile) and push with `outcome`.
class PushPageModelTest : public ::testing::Test {
 protected:
  void SetUp() override { initAppState(state); }
  void TearDown() override { shutdownAppState(state); }

  PushPageSteps recordingSteps() {
    PushPageSteps steps;
    steps.repeatSearch = [this] {
      asked.push_back("search");
      if (onSearch) onSearch();
    };
    steps.pushTypedUrl = [this](const std::string& gbkUrl, int device) {
      asked.push_back("url " + gbkToUtf8(gbkUrl) + " device " + std::to_string(device) + busyMark());
      return outcome;
    };
    steps.pushLocalFile = [this](const std::string& path, int device) {
      asked.push_back("file " + path + " device " + std::to_string(device) + busyMark());
    };
    return steps;
  }

  std::string busyMark() const { return view.busy.depth == 1 ? " busy" : " not busy"; }

  // Adds the device to the list and tells the page, as discovery does.
  void discover(const std::string& uuid, const std::string& name) {
    state.deviceList->appendMap(deviceRecord(uuid, name));
    page.onDeviceFound(state.deviceList->count());
  }

  AppState state;
  FakePushView view;
  MessageCollector messages;
  Strings asked;
  std::function<void()> onSearch;
  ActionOutcome outcome = [] {
    ActionOutcome done;
    done.action = "Play";
    done.httpStatus = 200;
    return done;
  }();
  PushPageModel page{state, view, recordingSteps()};
};

TEST_F(PushPageModelTest, DevicesAreAppendedInOrderAndTheFirstIsSelected) {
  discover("a", "客厅 电视");
  EXPECT_EQ(view.selected, 0);
  view.selected = -1;
  discover("b", "卧室");
  discover("c", "Kodi");
  EXPECT_EQ(view.rows, (Strings{"客厅 电视", "卧室", "Kodi"}));
  // Only the first device selects its row.
  EXPECT_EQ(view.selected, -1);

  view.selected = 2;
  page.pushClicked();
  EXPECT_EQ(asked, Strings{"url  device 3 busy"});
}

TEST_F(PushPageModelTest, SearchEmptiesTheRowsAndRowsOfTheOldListAreLeftOut) {
  discover("a", "A");
  discover("b", "B");
  // The search empties the list; a new device is found first at index 1.
  onSearch = [this] {
    state.deviceList->clear();
    state.deviceList->appendMap(deviceRecord("c", "C"));
  };
  page.searchClicked();
  EXPECT_EQ(asked, Strings{"search"});
  EXPECT_TRUE(view.rows.empty());

  // Device 2 of the old list, announced before the search, arrives late:
  // the box has no row 1 for it to follow.
  page.onDeviceFound(2);
  EXPECT_TRUE(view.rows.empty());
  page.onDeviceFound(1);
  EXPECT_EQ(view.rows, Strings{"C"});
  EXPECT_EQ(view.selected, 0);

  // A device whose place changed hands while its row waited for the GUI
  // thread is left out too.
  state.deviceList->appendMap(deviceRecord("d", "D"));
  view.gate_.beforeRun = [this] {
    state.deviceList->clear();
    state.deviceList->appendMap(deviceRecord("c", "C"));
    state.deviceList->appendMap(deviceRecord("e", "E"));
  };
  page.onDeviceFound(2);
  EXPECT_EQ(view.rows, Strings{"C"});
}

TEST_F(PushPageModelTest, PushOfTheTypedUrlSaysWhatTheRendererDid) {
  discover("a", "A");
  view.url = "http://10.0.0.9/节目 1.m3u8";
  page.pushClicked();
  EXPECT_EQ(asked, Strings{"url http://10.0.0.9/节目 1.m3u8 device 1 busy"});
  EXPECT_EQ(view.busy.depth, 0);

  outcome.action = "SetAVTransportURI";
  outcome.httpStatus = 500;
  outcome.fault = true;
  outcome.faultCode = "714";
  outcome.faultDescription = "Illegal MIME-type";
  page.pushClicked();
  EXPECT_EQ(messages.messages(), (Strings{"完成", "推送失败：设备返回错误 714：Illegal MIME-type（SetAVTransportURI）"}));
}

TEST_F(PushPageModelTest, NothingIsPushedWithoutAChosenDevice) {
  view.url = "http://10.0.0.9/a.m3u8";
  page.pushClicked();
  discover("a", "A");
  view.selected = -1;
  page.pushClicked();
  // The row the user chose outside the box's rows names no device.
  view.selected = 5;
  page.pushClicked();
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(PushPageModelTest, ChosenOrDroppedFileIsPushedAndSeveralDroppedAreRefused) {
  discover("a", "A");
  discover("b", "B");
  view.selected = 1;
  view.chosenFile = "/home/u/视频/a b.mp4";
  page.openFileClicked();
  view.chosenFile.clear();
  page.openFileClicked();
  page.onFileDropped("/tmp/one.mkv");
  page.onFileDropped("/tmp/one.mkv\r\n/tmp/two.mkv");
  EXPECT_EQ(asked, (Strings{"file /home/u/视频/a b.mp4 device 2 busy", "file /tmp/one.mkv device 2 busy"}));
  EXPECT_EQ(messages.messages(), Strings{"请只拖入一个文件"});
  EXPECT_EQ(view.busy.depth, 0);
}

// The real steps: the typed URL reaches the renderer the row names.
TEST(PushPageModel, TypedUrlIsPushedToTheRendererAndDoneIsSaid) {
  AppState state;
  initAppState(state);
  testing::ScriptedHttpServer renderer([](const testing::RecordedRequest& request) {
    const bool play = request.head.find("#Play\"") != std::string::npos;
    return testing::ScriptedHttpServer::answer(
        std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                    "<s:Body><u:") +
        (play ? "Play" : "SetAVTransportURI") +
        "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"/></s:Body></s:Envelope>");
  });
  FakePushView view;
  MessageCollector messages;
  {
    PushPageModel page(state, view, realPushPageSteps(state));
    state.deviceList->appendMap(deviceRecord("tv", "TV", "http://127.0.0.1:" + std::to_string(renderer.port())));
    page.onDeviceFound(1);
    view.url = "http://10.0.0.9/a.m3u8?x=1&y=2";
    page.pushClicked();
  }
  const std::vector<testing::RecordedRequest> requests = renderer.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].body.find("<CurrentURI>http://10.0.0.9/a.m3u8?x=1&amp;y=2</CurrentURI>"), std::string::npos)
      << requests[0].body;
  EXPECT_NE(requests[1].head.find("#Play\""), std::string::npos);
  EXPECT_EQ(messages.messages(), Strings{"完成"});
  shutdownAppState(state);
}

}  // namespace
}  // namespace tavrin
