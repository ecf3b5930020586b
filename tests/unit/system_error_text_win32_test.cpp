#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "os/system_error_text.h"

namespace tavrin {
namespace {

TEST(SystemErrorTextOnWindows, IsTheSystemsOwnTextWithoutItsLineBreak) {
  std::set<std::string> texts;
  for (int code : {int{ERROR_FILE_NOT_FOUND}, int{ERROR_ACCESS_DENIED}, int{WSAEADDRINUSE}, int{WSAEADDRNOTAVAIL}}) {
    const std::string text = systemErrorText(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code << ": " << text;
    EXPECT_NE(text.back(), ' ') << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 4u);  // each code its own text
  // Wine has no texts for the Winsock codes; Windows has.
  EXPECT_EQ(systemErrorText(0x7FFFFFF0), "Unknown error 2147483632");
}

}  // namespace
}  // namespace tavrin
