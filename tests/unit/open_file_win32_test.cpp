#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "http_server/http_response.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// A file to serve whose name needs UTF-16: Chinese and a character beyond
// the basic plane, which no ANSI code page holds.
TEST(OpenFileOnWindows, OpensAFileByItsUtf8NameAndOnlyARegularFile) {
  wchar_t directory[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, directory), 0u);
  const std::string folder = utf8FromWide(directory);
  const std::string path = folder + "tavrin-视频-\xF0\x9F\x8E\xAC-" + std::to_string(::GetCurrentProcessId()) + ".ts";
  const std::wstring widePath = wideFromUtf8(path);
  {
    HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, "0123456789", 10, &written, nullptr);
    ::CloseHandle(file);
  }
  HttpResponse response;
  EXPECT_TRUE(response.sendFile(path));
  EXPECT_TRUE(response.file().isOpen());
  EXPECT_EQ(response.file().size(), 10u);
  EXPECT_EQ(response.file().path(), path);

  OpenFile other;
  EXPECT_FALSE(other.open(folder));  // a directory
  EXPECT_FALSE(other.open(folder + "tavrin-no-such-file"));
  EXPECT_FALSE(other.open(std::string("a\0b", 3)));
  EXPECT_FALSE(other.isOpen());

  // The file stays open while it is served; once closed it can go.
  response.file().close();
  EXPECT_TRUE(::DeleteFileW(widePath.c_str()));
}

}  // namespace
}  // namespace tavrin
