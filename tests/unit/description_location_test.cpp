#include <gtest/gtest.h>

#include "ssdp/description_location.h"

namespace tavrin {
namespace {

// The host is 10.77.0.1 on 10.77.0.0/24; the sender a device on that LAN.
TEST(DescriptionLocation, ADeviceMayNameItselfOrAnotherDeviceOfItsNetworkOnly) {
  const std::vector<LocalIpv4Address> networks = {{"10.77.0.1", "255.255.255.0"}, {"10.78.0.1", "255.255.255.0"}};
  struct Case {
    const char* location;
    const char* sender;
    bool allowed;
  };
  const Case cases[] = {
      {"http://10.77.0.2:49152/description.xml", "10.77.0.2", true},
      {"HTTP://10.77.0.2/d.xml", "10.77.0.2", true},
      {"http://10.77.0.5:8080/d.xml", "10.77.0.2", true},   // another device of the same network
      {"http://10.77.0.1:18889/description.xml", "10.77.0.1", true},  // the program's own renderer
      {"http://10.77.0.1:631/", "10.77.0.2", false},        // this host
      {"http://10.78.0.1:631/", "10.77.0.2", false},        // this host, on another network
      {"http://10.78.0.9/d.xml", "10.77.0.2", false},       // a network the sender is not on
      {"http://192.168.1.1/d.xml", "10.77.0.2", false},
      {"http://127.0.0.1:631/", "10.77.0.2", false},
      {"http://127.1:631/", "10.77.0.2", false},
      {"http://2130706433:631/", "10.77.0.2", false},
      {"http://0x7f000001:631/", "10.77.0.2", false},
      {"http://0.0.0.0:631/", "10.77.0.2", false},
      {"http://localhost:631/", "10.77.0.2", false},
      {"http://[::1]:631/", "10.77.0.2", false},
      {"http://router.lan/", "10.77.0.2", false},
      {"https://10.77.0.2/d.xml", "10.77.0.2", false},
      {"http://admin:admin@10.77.0.2/d.xml", "10.77.0.2", false},
      {"ftp://10.77.0.2/d.xml", "10.77.0.2", false},
      {"10.77.0.2/d.xml", "10.77.0.2", false},
      {"", "10.77.0.2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayFetchDescription(c.location, c.sender, networks), c.allowed) << c.location;
}

}  // namespace
}  // namespace tavrin
