#pragma once
// UTF-8 <-> UTF-16 for the wide functions of the Windows API (Windows only).
#include <string>
#include <string_view>

namespace tavrin {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace tavrin
