#include <gtest/gtest.h>

#include "platform/local_addresses.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

TEST(SsdpMessages, SearchDatagramIsTheSevenLinesAndTheEmptyLine) {
  std::string datagram = buildSearchDatagram();
  EXPECT_EQ(datagram,
            "M-SEARCH * HTTP/1.1\r\nMX: 5\r\nST: upnp:rootdevice\r\nMAN: \"ssdp:discover\"\r\n"
            "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\nConnection: close\r\n"
            "Host: 239.255.255.250:1900\r\n\r\n");
  EXPECT_EQ(datagram.size(), 173u);
  // The command line waits for answers by this figure.
  EXPECT_NE(datagram.find("\r\nMX: " + std::to_string(kSearchMxSeconds) + "\r\n"), std::string::npos);
}

TEST(SsdpMessages, AnswerNamesTheRendererAndEndsWithZero) {
  std::string answer = buildSearchAnswer("192.168.1.5:18889");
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
  EXPECT_EQ(answer.size(), 280u);
}

// The address told to a peer (a search answer's location, a pushed media
// URL) is the one on the peer's network, by address and netmask.
TEST(LocalAddresses, TheAddressOnThePeersNetworkIsChosen) {
  const std::vector<LocalIpv4Address> twoNetworks = {{"10.0.0.7", "255.255.255.0"},
                                                     {"192.168.1.5", "255.255.255.0"}};
  const std::vector<LocalIpv4Address> lookalikeFirst = {{"110.0.0.7", "255.255.255.0"},
                                                        {"10.0.0.9", "255.255.255.0"}};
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

}  // namespace
}  // namespace tavrin
