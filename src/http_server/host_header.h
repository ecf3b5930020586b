#pragma once
#include <string>

namespace tavrin {

// True when a request's Host header names an IP address, not a name: a
// dotted IPv4 address or a bracketed IPv6 address, each with an optional
// ":port" (1 to 5 digits).
bool isAddressLiteralHost(const std::string& host);

}  // namespace tavrin
