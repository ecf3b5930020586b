#include "os/state_directory.h"

#include <cstdlib>

namespace tavrin {
namespace {

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string userStateFilePath(const std::string& name) {
  // A relative XDG_STATE_HOME is no state folder: it would move with the
  // working directory.
  std::string base = environmentText("XDG_STATE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = environmentText("HOME");
    if (home.empty() || home[0] != '/') return {};
    base = home + "/.local/state";
  }
  return base + "/tavrin/" + name;
}

}  // namespace tavrin
