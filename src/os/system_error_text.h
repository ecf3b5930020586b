#pragma once
// The system's own description of an error number, as the program shows it
// after its own prefixes ("加入组播失败：" ...).
#include <string>

namespace tavrin {

// The system's text for errorNumber (errno on Linux, a GetLastError or
// WSAGetLastError code on Windows) as a GBK text, trimmed of ASCII and
// full-width spaces at both ends (line breaks inside stay). A number the
// system has no text for is "Unknown error " and the number.
std::string systemErrorText(int errorNumber);

}  // namespace tavrin
