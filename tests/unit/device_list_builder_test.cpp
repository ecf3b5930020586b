#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "fixtures/scripted_http_server.h"
#include "text/text_encoding.h"
#include "ssdp/device_list_builder.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;

const char kAvTransport[] = "urn:schemas-upnp-org:service:AVTransport:1";
const char kConnectionManager[] = "urn:schemas-upnp-org:service:ConnectionManager:1";
const char kRenderingControl[] = "urn:schemas-upnp-org:service:RenderingControl:1";
const char kContentDirectory[] = "urn:schemas-upnp-org:service:ContentDirectory:1";

// A description with services of the given types, the j-th with the id
// "id<j>" and the control URL "/ctl<j>".
std::string description(const std::string& name, bool dlna, const std::string& urlBase,
                        const std::vector<std::string>& serviceTypes,
                        const std::string& deviceType = "urn:schemas-upnp-org:device:MediaRenderer:1") {
  std::string xml = "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\" "
                    "xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">";
  if (!urlBase.empty()) xml += "<URLBase>" + urlBase + "</URLBase>";
  xml += "<device><deviceType>" + deviceType + "</deviceType>";
  if (dlna) xml += "<dlna:X_DLNADOC>DMR-1.50</dlna:X_DLNADOC>";
  xml += "<friendlyName>" + name + "</friendlyName><serviceList>";
  for (size_t i = 0; i < serviceTypes.size(); ++i) {
    std::string n = std::to_string(i + 1);
    xml += "<service><serviceType>" + serviceTypes[i] + "</serviceType><serviceId>id" + n +
           "</serviceId><SCPDURL>/scpd" + n + ".xml</SCPDURL><controlURL>/ctl" + n +
           "</controlURL><eventSubURL>/ev</eventSubURL></service>";
  }
  return xml + "</serviceList></device></root>";
}

std::string answer(const std::string& location, const std::string& usn) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + location +
         "\r\nST: upnp:rootdevice\r\nUSN: " + usn + "\r\n\r\n";
}

class DeviceListBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initAppState(state_);
    state_.deviceFoundCallback = [this](int index) { found_.push_back(index); };
  }
  void TearDown() override { shutdownAppState(state_); }

  // Descriptions by path; every fetch is recorded by the server.
  std::map<std::string, std::string> documents_;
  ScriptedHttpServer server_{[this](const RecordedRequest& request) {
    auto document = documents_.find(request.path());
    return document == documents_.end() ? ScriptedHttpServer::answer("not here", "", "404 Not Found")
                                        : ScriptedHttpServer::answer(document->second);
  }};
  AppState state_;
  std::vector<int> found_;
};

TEST_F(DeviceListBuilderTest, AddsEachNewDlnaDeviceOnceWithItsServices) {
  documents_["/tv.xml"] = description("客厅 TV", true, "", {kConnectionManager, kAvTransport, kRenderingControl});
  documents_["/box.xml"] = description("Box", true, "http://10.0.0.9:1234/", {kAvTransport});
  std::string tv = server_.url("/tv.xml");
  handleSsdpAnswer(state_, answer(tv, "uuid:2fac1234-31f8-11b4-a222-08002b34c003::upnp:rootdevice"), "127.0.0.1");
  handleSsdpAnswer(state_, answer(tv, "uuid:2fac1234-31f8-11b4-a222-08002b34c003::upnp:rootdevice"), "127.0.0.1");
  handleSsdpAnswer(state_, "NOTIFY * HTTP/1.1\r\nNTS: ssdp:alive\r\nLocation: " + server_.url("/box.xml") +
                               "\r\nUSN: uuid:box::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n", "127.0.0.1");

  EXPECT_EQ(found_, (std::vector<int>{1, 2}));
  EXPECT_EQ(server_.requests().size(), 3u);  // the repeated answer is fetched too
  KeyValueMap first;
  ASSERT_TRUE(state_.deviceList->getMap(1, first));
  EXPECT_EQ(first.getKeys(), (std::vector<std::string>{"uuid", "name", "url", "service", "location", "urlBase"}));
  EXPECT_EQ(first.getText("uuid"), "2fac1234-31f8-11b4-a222-08002b34c003");
  EXPECT_EQ(first.getText("name"), utf8ToGbk("客厅 TV"));
  EXPECT_EQ(first.getText("url"), "http://127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(first.count("service"), 3);
  EXPECT_EQ(first.getText("//service[2].controlURL"), "/ctl2");
  EXPECT_EQ(first.getMap("//service[3]").getKeys(),
            (std::vector<std::string>{"serviceId", "SCPDURL", "serviceType", "controlURL"}));
  EXPECT_EQ(first.getText("location"), tv);
  EXPECT_EQ(first.getText("urlBase"), "");
  EXPECT_EQ(state_.deviceList->getText(2, "url"), "http://10.0.0.9:1234/");
  EXPECT_EQ(state_.deviceList->getText(2, "urlBase"), "http://10.0.0.9:1234/");
  EXPECT_EQ(state_.deviceList->getText(2, "uuid"), "box");
}

TEST_F(DeviceListBuilderTest, DropsWhatIsNoNewDlnaDevice) {
  documents_["/plain.xml"] = description("Plain UPnP", false, "", {kAvTransport});
  documents_["/tv.xml"] = description("TV", true, "", {kAvTransport});
  const std::string datagrams[] = {
      "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n",
      "NOTIFY * HTTP/1.1\r\nNTS: ssdp:byebye\r\nUSN: uuid:tv::upnp:rootdevice\r\n\r\n",
      answer(server_.url("/plain.xml"), "uuid:plain::upnp:rootdevice"),
      answer(server_.url("/tv.xml"), "uuid:abc"),
      answer(server_.url("/missing.xml"), "uuid:missing::upnp:rootdevice"),
      answer("http://127.0.0.1:1/closed.xml", "uuid:closed::upnp:rootdevice"),
      std::string("\x00\xff garbage", 10),
  };
  for (const std::string& datagram : datagrams) handleSsdpAnswer(state_, datagram, "127.0.0.1");
  EXPECT_EQ(state_.deviceList->count(), 0);
  EXPECT_TRUE(found_.empty());
  // Each datagram with a reachable location was fetched once.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(DeviceListBuilderTest, NumbersFollowTheListAndTheFirstOfTwoIdsWins) {
  documents_["/a.xml"] = description("A", true, "", {kAvTransport});
  documents_["/b.xml"] = description("B", true, "", {kAvTransport});
  state_.deviceList->appendMap(KeyValueMap::createMapFromPairs({{"uuid", "one"}}));
  state_.deviceList->appendMap(KeyValueMap::createMapFromPairs({{"uuid", "two"}}));
  handleSsdpAnswer(state_, answer(server_.url("/a.xml"), "uuid:same::upnp:rootdevice"), "127.0.0.1");
  handleSsdpAnswer(state_, answer(server_.url("/b.xml"), "uuid:same::upnp:rootdevice"), "127.0.0.1");
  EXPECT_EQ(found_, std::vector<int>{3});
  EXPECT_EQ(state_.deviceList->getText(3, "name"), "A");
}

// A media centre announces its media server beside its renderer, both with
// the DLNA element and the same friendly name: only the one that can play
// is offered. Any version of the transport will do.
TEST_F(DeviceListBuilderTest, ListsOnlyDevicesWithATransportService) {
  const std::string server = "urn:schemas-upnp-org:device:MediaServer:1";
  documents_["/server.xml"] = description("Kodi", true, "", {kContentDirectory, kConnectionManager}, server);
  documents_["/renderer.xml"] = description("Kodi", true, "", {kConnectionManager, kAvTransport});
  documents_["/v2.xml"] =
      description("V2", true, "", {kRenderingControl, "urn:schemas-upnp-org:service:AVTransport:2"});
  documents_["/none.xml"] = description("No services", true, "", {});
  // Names that only look like the transport's.
  documents_["/lookalike.xml"] = description(
      "Lookalike", true, "",
      {"urn:schemas-upnp-org:service:AVTransportX:1", "urn:schemas-upnp-org:service:AVTransport",
       "urn:example-com:service:AVTransport:1", "URN:SCHEMAS-UPNP-ORG:SERVICE:AVTRANSPORT:1"});
  for (const char* name : {"server", "renderer", "v2", "none", "lookalike"}) {
    const std::string path = std::string("/") + name + ".xml";
    handleSsdpAnswer(state_, answer(server_.url(path), std::string("uuid:") + name + "::upnp:rootdevice"), "127.0.0.1");
  }
  EXPECT_EQ(server_.requests().size(), 5u);
  EXPECT_EQ(found_, (std::vector<int>{1, 2}));
  ASSERT_EQ(state_.deviceList->count(), 2);
  EXPECT_EQ(state_.deviceList->getText(1, "uuid"), "renderer");
  EXPECT_EQ(state_.deviceList->getText(1, "name"), "Kodi");
  EXPECT_EQ(state_.deviceList->getText(2, "uuid"), "v2");
}

// Only the services kept in the record count: a transport past them could
// not be pushed to.
TEST_F(DeviceListBuilderTest, TheTransportMustBeAmongTheServicesKept) {
  std::vector<std::string> types(kMaxServicesPerDevice, kConnectionManager);
  types.push_back(kAvTransport);
  documents_["/late.xml"] = description("Late", true, "", types);
  types[kMaxServicesPerDevice - 1] = kAvTransport;
  documents_["/last.xml"] = description("Last", true, "", types);
  handleSsdpAnswer(state_, answer(server_.url("/late.xml"), "uuid:late::upnp:rootdevice"), "127.0.0.1");
  handleSsdpAnswer(state_, answer(server_.url("/last.xml"), "uuid:last::upnp:rootdevice"), "127.0.0.1");
  ASSERT_EQ(state_.deviceList->count(), 1);
  EXPECT_EQ(state_.deviceList->getText(1, "uuid"), "last");
  EXPECT_EQ(state_.deviceList->getText(1, "//service[256].serviceType"), kAvTransport);
}

// UTF-8 in a header before the location and USN (one CJK character, an odd
// number of bytes, right before the line end) leaves both readable.
TEST_F(DeviceListBuilderTest, Utf8InTheServerHeaderKeepsTheLinesBehindIt) {
  std::vector<std::string> fetched;
  const std::string renderer = description("客厅 TV", true, "", {kAvTransport});
  handleSsdpAnswer(state_,
                   "HTTP/1.1 200 OK\r\n"
                   "CACHE-CONTROL: max-age=1800\r\n"
                   "SERVER: Linux/4.9 UPnP/1.0 客\r\n"
                   "USN: uuid:utf8-tv::upnp:rootdevice\r\n"
                   "SERVER: 客\r\n"
                   "LOCATION: http://10.0.0.2:49152/d.xml\r\n"
                   "\r\n",
                   "10.0.0.2",
                   [&](const std::string& location, HttpExchange&) {
                     fetched.push_back(location);
                     return renderer;
                   });
  EXPECT_EQ(fetched, std::vector<std::string>{"http://10.0.0.2:49152/d.xml"});
  EXPECT_EQ(found_, std::vector<int>{1});
  EXPECT_EQ(state_.deviceList->getText(1, "uuid"), "utf8-tv");
  EXPECT_EQ(state_.deviceList->getText(1, "url"), "http://10.0.0.2:49152");
}

TEST(BaseUrlFromLocation, CutsBeforeThePathFromTheTenthCharacter) {
  EXPECT_EQ(baseUrlFromLocation("http://192.168.1.20:49152/description.xml"), "http://192.168.1.20:49152");
  EXPECT_EQ(baseUrlFromLocation("http://a/b"), "http://a/b");
  EXPECT_EQ(baseUrlFromLocation("http://ab/c"), "http://ab");
  EXPECT_EQ(baseUrlFromLocation("short"), "short");
  EXPECT_EQ(baseUrlFromLocation("http://10.0.0.1:80"), "http://10.0.0.1:80");
}

// What one host, or all of them, can make the list hold is bounded; so is
// what one description may be, and a name.
TEST_F(DeviceListBuilderTest, BoundsRecordsDescriptionsAndNames) {
  for (int i = 1; i <= 10; ++i) {
    const std::string path = "/d" + std::to_string(i) + ".xml";
    documents_[path] = description(std::string(300, 'n'), true, "", {kAvTransport});
    handleSsdpAnswer(state_, answer(server_.url(path), "uuid:d" + std::to_string(i) + "::upnp:rootdevice"),
                     "127.0.0.1");
  }
  EXPECT_EQ(state_.deviceList->count(), kMaxDevicesPerHost);
  EXPECT_EQ(state_.deviceList->getText(1, "name"), std::string(kMaxFriendlyNameBytes, 'n'));

  state_.deviceList->clear();
  // A long name stops before a character that would not fit whole.
  std::string longName = std::string(kMaxFriendlyNameBytes - 1, 'x') + "电视";
  documents_["/named.xml"] = description(longName, true, "", {kAvTransport});
  handleSsdpAnswer(state_, answer(server_.url("/named.xml"), "uuid:named::upnp:rootdevice"), "127.0.0.1");
  EXPECT_EQ(state_.deviceList->getText(1, "name"), std::string(kMaxFriendlyNameBytes - 1, 'x'));

  // A description past the cap is refused, even one that would parse.
  documents_["/huge.xml"] = description("Huge", true, "", {kAvTransport}) +
                            "<!--" + std::string(kMaxDescriptionBytes, 'c') + "-->";
  handleSsdpAnswer(state_, answer(server_.url("/huge.xml"), "uuid:huge::upnp:rootdevice"), "127.0.0.1");
  EXPECT_EQ(state_.deviceList->count(), 1);
}

// A thousand distinct locations from forty hosts: every host gets its share
// until the list is full, and nothing more is added.
TEST_F(DeviceListBuilderTest, AThousandLocationsFillTheListToItsCapOnly) {
  ScriptedHttpServer anyAddress(
      [](const RecordedRequest& request) {
        return ScriptedHttpServer::answer(description("TV " + request.path(), true, "", {kAvTransport}));
      },
      "0.0.0.0");
  ASSERT_TRUE(anyAddress.listening());
  for (int i = 0; i < 1000; ++i) {
    const std::string host = "127.0.0." + std::to_string(2 + i % 40);
    const std::string location = "http://" + host + ":" + std::to_string(anyAddress.port()) + "/d" +
                                 std::to_string(i) + ".xml";
    handleSsdpAnswer(state_, answer(location, "uuid:d" + std::to_string(i) + "::upnp:rootdevice"), host);
  }
  EXPECT_EQ(state_.deviceList->count(), kMaxDevices);
  EXPECT_EQ(found_.size(), static_cast<size_t>(kMaxDevices));
  EXPECT_EQ(found_.back(), kMaxDevices);
}

// A description asked for by an answer to an earlier search adds nothing:
// "N" emptied the list since.
TEST_F(DeviceListBuilderTest, AnAnswerToAnEarlierSearchAddsNothing) {
  documents_["/tv.xml"] = description("TV", true, "", {kAvTransport});
  DescriptionRequest request;
  ASSERT_TRUE(readDescriptionRequest(state_, answer(server_.url("/tv.xml"), "uuid:tv::upnp:rootdevice"),
                                     "127.0.0.1", request));
  ++state_.searchGeneration;
  addDescribedDevice(state_, request, fetchDescription);
  EXPECT_EQ(state_.deviceList->count(), 0);
  EXPECT_TRUE(found_.empty());
  request.search = state_.searchGeneration;
  addDescribedDevice(state_, request, fetchDescription);
  EXPECT_EQ(found_, std::vector<int>{1});
}

// A device names its description; it does not get to send the program on.
TEST_F(DeviceListBuilderTest, ADescriptionIsNeverFollowedElsewhere) {
  documents_["/real.xml"] = description("TV", true, "", {kAvTransport});
  ScriptedHttpServer redirecting([this](const RecordedRequest&) {
    return ScriptedHttpServer::answer("", "Location: " + server_.url("/real.xml") + "\r\n", "302 Found");
  });
  handleSsdpAnswer(state_, answer(redirecting.url("/d.xml"), "uuid:tv::upnp:rootdevice"), "127.0.0.1");
  EXPECT_EQ(redirecting.requests().size(), 1u);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(state_.deviceList->count(), 0);
}

}  // namespace
}  // namespace tavrin
