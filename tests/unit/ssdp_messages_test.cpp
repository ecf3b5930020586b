/*
 * Checks the SSDP texts the program sends and reads: the M-SEARCH datagram, its answer to
 * searches, the alive and byebye NOTIFY messages, and the ST header read from a search. Search
 * answers are compared as full strings, including one zero byte after the empty line.
 * buildSearchAnswer names the searched target in ST and USN for the renderer's uuid, its device
 * type, AVTransport, and service types passed as extras. Any other target gets the fixed
 * rootdevice answer. It also checks how localAddressInNetworkOf picks, by address and netmask, the
 * local IPv4 address to tell a peer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/local_addresses.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

TEST(SsdpMessages, SearchDatagramIsTheSevenLinesAndTheEmptyLine) {
  std::string datagram = buildSearchDatagram();
  EXPECT_EQ(datagram,
            "M-SEARCH * HTTP/1.1\r\nMX: 5\r\nST: upnp:rootdevice\r\nMAN: \"ssdp:discover\"\r\n"
            "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\nConnection: close\r\n"
            "Host: 239.255.255.250:1900\r\n\r\n");
  // The byte count pins the whole text, so any added space, header or line end changes it.
  EXPECT_EQ(datagram.size(), 173u);
  // The command line waits for answers by this figure.
  EXPECT_NE(datagram.find("\r\nMX: " + std::to_string(kSearchMxSeconds) + "\r\n"), std::string::npos);
}

TEST(SsdpMessages, AnswerNamesTheRendererAndEndsWithZero) {
  std::string answer = buildSearchAnswer("192.168.1.5:18889");
  // Built as 279 bytes of text plus a separate one-character zero string, so the expected value
  // holds the zero byte that the answer carries.
  EXPECT_EQ(answer, std::string("HTTP/1.1 200 OK\r\n"
                                "ST: upnp:rootdevice\r\n"
                                "USN: uuid:KQVDKQVDKQVD::upnp:rootdevice\r\n"
                                "Location: http://192.168.1.5:18889/description.xml\r\n"
                                "OPT:\"http://schemas.upnp.org/upnp/1/0/\"; ns=01\r\n"
                                "Cache-Control: max-age=1800\r\n"
                                "Server: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
                                "Ext: \r\n"
                                "\r\n",
                                279) +
                        std::string(1, '\0'));
  // 279 bytes of text and the zero byte: 280.
  EXPECT_EQ(answer.size(), 280u);
}

// The address told to a peer (a search answer's location, a pushed media
// URL) is the one on the peer's network, by address and netmask.
TEST(LocalAddresses, TheAddressOnThePeersNetworkIsChosen) {
  const std::vector<LocalIpv4Address> twoNetworks = {{"10.0.0.7", "255.255.255.0"},
                                                     {"192.168.1.5", "255.255.255.0"}};
  const std::vector<LocalIpv4Address> lookalikeFirst = {{"110.0.0.7", "255.255.255.0"},
                                                        {"10.0.0.9", "255.255.255.0"}};
  // Three nested networks: a /16, a /24 inside it, and a /32 inside that.
  const std::vector<LocalIpv4Address> nested = {{"10.1.0.1", "255.255.0.0"},
                                                {"10.1.2.1", "255.255.255.0"},
                                                {"10.1.2.9", "255.255.255.255"}};
  struct Case {
    std::string peer;
    std::vector<LocalIpv4Address> local;
    std::string chosen;
  };
  const Case cases[] = {
      {"192.168.1.23", twoNetworks, "192.168.1.5"},
      {"10.0.0.3", twoNetworks, "10.0.0.7"},
      // Texts that merely contain the peer's first three numbers are no
      // network of it.
      {"10.0.0.3", lookalikeFirst, "10.0.0.9"},
      {"0.0.0.9", twoNetworks, ""},
      {"10.0.1.3", twoNetworks, ""},
      {"172.16.0.2", twoNetworks, ""},
      // A /16 holds what a /24 in it does not; where both hold the peer the
      // narrower one is its network; a /32 holds its own address alone.
      {"10.1.77.5", nested, "10.1.0.1"},
      {"10.1.2.200", nested, "10.1.2.1"},
      {"10.1.2.9", nested, "10.1.2.9"},
      {"10.2.0.1", nested, ""},
      // Not a dotted IPv4 address: no network holds it.
      {"", twoNetworks, ""},
      {"tv.local", twoNetworks, ""},
      {"10.0.0", twoNetworks, ""},
      {"10.0.0.3", {}, ""},
      // An entry that is no address or has no mask is passed over.
      {"10.0.0.3", {{"10.0.0.8", ""}, {"ten", "255.255.255.0"}, {"10.0.0.7", "255.255.255.0"}}, "10.0.0.7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localAddressInNetworkOf(c.peer, c.local), c.chosen) << c.peer;
  }
}

// The answer with the given ST and USN lines, as the renderer at
// 192.168.1.5:18889 gives it.
std::string answerNaming(const std::string& target, const std::string& usn) {
  // The same lines as the fixed answer, with only ST and USN replaced, ending in the zero byte.
  return "HTTP/1.1 200 OK\r\n"
         "ST: " + target + "\r\n"
         "USN: " + usn + "\r\n"
         "Location: http://192.168.1.5:18889/description.xml\r\n"
         "OPT:\"http://schemas.upnp.org/upnp/1/0/\"; ns=01\r\n"
         "Cache-Control: max-age=1800\r\n"
         "Server: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
         "Ext: \r\n"
         "\r\n" + std::string(1, '\0');
}

TEST(SsdpMessages, SearchesForTheRendererItselfAreAnsweredWithTheirTarget) {
  const std::string fixed = buildSearchAnswer("192.168.1.5:18889");
  const std::vector<std::string> complete = {"urn:schemas-upnp-org:service:ConnectionManager:1",
                                             "urn:schemas-upnp-org:service:RenderingControl:1"};
  struct Case {
    std::string target;
    std::vector<std::string> extraTypes;
    std::string expected;
  };
  // The bare uuid answers with USN equal to itself, while device and service types answer with USN
  // set to uuid::type. RenderingControl is named only when the extra types hold it.
  const std::vector<Case> cases = {
      {"uuid:KQVDKQVDKQVD", {}, answerNaming("uuid:KQVDKQVDKQVD", "uuid:KQVDKQVDKQVD")},
      {"urn:schemas-upnp-org:device:MediaRenderer:1", {},
       answerNaming("urn:schemas-upnp-org:device:MediaRenderer:1",
                    "uuid:KQVDKQVDKQVD::urn:schemas-upnp-org:device:MediaRenderer:1")},
      {"urn:schemas-upnp-org:service:AVTransport:1", {},
       answerNaming("urn:schemas-upnp-org:service:AVTransport:1",
                    "uuid:KQVDKQVDKQVD::urn:schemas-upnp-org:service:AVTransport:1")},
      {"urn:schemas-upnp-org:service:RenderingControl:1", complete,
       answerNaming("urn:schemas-upnp-org:service:RenderingControl:1",
                    "uuid:KQVDKQVDKQVD::urn:schemas-upnp-org:service:RenderingControl:1")},
      // Types the renderer does not have, other versions, other spellings,
      // other devices and the general targets all get the fixed answer.
      {"urn:schemas-upnp-org:service:RenderingControl:1", {}, fixed},
      {"urn:schemas-upnp-org:device:MediaRenderer:2", complete, fixed},
      {"URN:SCHEMAS-UPNP-ORG:DEVICE:MEDIARENDERER:1", {}, fixed},
      {"uuid:KQVDKQVDKQVD::upnp:rootdevice", {}, fixed},
      {"uuid:other", {}, fixed},
      {"urn:schemas-upnp-org:device:MediaServer:1", {}, fixed},
      {"ssdp:all", complete, fixed},
      {"upnp:rootdevice", {}, fixed},
      {"", {}, fixed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildSearchAnswer("192.168.1.5:18889", c.target, c.extraTypes), c.expected) << c.target;
  }
  // The fixed answer is itself the rootdevice answer, with uuid::upnp:rootdevice as its USN.
  EXPECT_EQ(fixed, answerNaming("upnp:rootdevice", "uuid:KQVDKQVDKQVD::upnp:rootdevice"));
}

TEST(SsdpMessages, SearchTargetIsTheStHeaderTrimmedWhateverTheCaseOfItsName) {
  // Lower-case "st" and a value padded with spaces on both sides still give the bare target.
  EXPECT_EQ(searchTargetOf("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                           "MX: 2\r\nst:  urn:schemas-upnp-org:device:MediaRenderer:1 \r\n\r\n"),
            "urn:schemas-upnp-org:device:MediaRenderer:1");
  EXPECT_EQ(searchTargetOf(buildSearchDatagram()), "upnp:rootdevice");
  // With no ST line the target is empty.
  EXPECT_EQ(searchTargetOf("M-SEARCH * HTTP/1.1\r\nMX: 2\r\n\r\n"), "");
}

TEST(SsdpMessages, AnnouncementsNameTheRootDeviceTheUuidAndTheDeviceType) {
  // The three types announced, each sent as its own NOTIFY.
  EXPECT_EQ(rendererNotificationTypes(),
            (std::vector<std::string>{"upnp:rootdevice", "uuid:KQVDKQVDKQVD",
                                      "urn:schemas-upnp-org:device:MediaRenderer:1"}));
  EXPECT_EQ(buildAliveNotify("192.168.1.5:18889", "upnp:rootdevice"),
            "NOTIFY * HTTP/1.1\r\n"
            "HOST: 239.255.255.250:1900\r\n"
            "CACHE-CONTROL: max-age=1800\r\n"
            "LOCATION: http://192.168.1.5:18889/description.xml\r\n"
            "NT: upnp:rootdevice\r\n"
            "NTS: ssdp:alive\r\n"
            "SERVER: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
            "USN: uuid:KQVDKQVDKQVD::upnp:rootdevice\r\n"
            "\r\n");
  // A uuid NT gives the uuid alone as USN, with no "::" suffix.
  EXPECT_EQ(buildAliveNotify("10.0.0.7:18890", "uuid:KQVDKQVDKQVD"),
            "NOTIFY * HTTP/1.1\r\n"
            "HOST: 239.255.255.250:1900\r\n"
            "CACHE-CONTROL: max-age=1800\r\n"
            "LOCATION: http://10.0.0.7:18890/description.xml\r\n"
            "NT: uuid:KQVDKQVDKQVD\r\n"
            "NTS: ssdp:alive\r\n"
            "SERVER: Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0\r\n"
            "USN: uuid:KQVDKQVDKQVD\r\n"
            "\r\n");
  // byebye carries no CACHE-CONTROL, LOCATION or SERVER line, so it takes no address.
  EXPECT_EQ(buildByebyeNotify("urn:schemas-upnp-org:device:MediaRenderer:1"),
            "NOTIFY * HTTP/1.1\r\n"
            "HOST: 239.255.255.250:1900\r\n"
            "NT: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
            "NTS: ssdp:byebye\r\n"
            "USN: uuid:KQVDKQVDKQVD::urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
            "\r\n");
  EXPECT_EQ(buildByebyeNotify("uuid:KQVDKQVDKQVD"),
            "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: uuid:KQVDKQVDKQVD\r\n"
            "NTS: ssdp:byebye\r\nUSN: uuid:KQVDKQVDKQVD\r\n\r\n");
}

}  // namespace
}  // namespace tavrin
