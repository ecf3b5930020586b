// Where the program's state lives on Windows: %LOCALAPPDATA%\Tavrin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/environment_variable.h"
#include "os/state_directory.h"

namespace tavrin {
namespace {

TEST(UserStateFilePath, IsInTheLocalApplicationDataFolder) {
  const char* saved = std::getenv("LOCALAPPDATA");
  // Held as an optional so an unset variable is made unset again, not empty.
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  testing::setEnvironmentVariable("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(userStateFilePath("devices.json"), "C:\\Users\\u\\AppData\\Local\\Tavrin\\devices.json");
  // Without LOCALAPPDATA there is no folder, and the path is empty.
  testing::setEnvironmentVariable("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(userStateFilePath("devices.json"), "");
  testing::setEnvironmentVariable("LOCALAPPDATA", restore);
}

}  // namespace
}  // namespace tavrin
