#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/program_path.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

TEST(ProgramPathOnWindows, IsTheFullPathOfThisExecutable) {
  const std::string path = programPath();
  ASSERT_GT(path.size(), 3u);
  // A drive and its root: the directory, a backslash and the file name.
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  EXPECT_EQ(path.substr(path.rfind('\\')), "\\program_path_win32_test.exe");
  const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace tavrin
