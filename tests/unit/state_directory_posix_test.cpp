// Where the program's state lives: XDG_STATE_HOME when it is absolute, else
// ~/.local/state, else nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/environment_variable.h"
#include "os/state_directory.h"

namespace tavrin {
namespace {

// An optional keeps an unset variable apart from an empty one, so it can be restored as unset.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(UserStateFilePath, FollowsTheBaseDirectoryRules) {
  const std::optional<std::string> savedState = variable("XDG_STATE_HOME");
  const std::optional<std::string> savedHome = variable("HOME");
  // A relative XDG_STATE_HOME falls back to HOME. A HOME that is unset or relative gives an empty
  // path.
  const struct {
    std::optional<std::string> state, home;
    std::string path;
  } cases[] = {
      {"/s", "/h", "/s/tavrin/devices.json"},
      {std::nullopt, "/h", "/h/.local/state/tavrin/devices.json"},
      {"relative/s", "/h", "/h/.local/state/tavrin/devices.json"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative", ""},
  };
  for (const auto& c : cases) {
    testing::setEnvironmentVariable("XDG_STATE_HOME", c.state);
    testing::setEnvironmentVariable("HOME", c.home);
    EXPECT_EQ(userStateFilePath("devices.json"), c.path) << c.state.value_or("-") << " " << c.home.value_or("-");
  }
  // Restores both variables for later tests; a failing EXPECT does not stop the loop, so this
  // always runs.
  testing::setEnvironmentVariable("XDG_STATE_HOME", savedState);
  testing::setEnvironmentVariable("HOME", savedHome);
}

}  // namespace
}  // namespace tavrin
