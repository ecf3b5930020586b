/*
 * Window-independent parts of a drop target: the running system's name, the CR LF join of one
 * drop's paths, and the messages to let through the integrity filter.
 */
#include "app/file_drop_target.h"

#include "host/os_version.h"

namespace tavrin {

FileDropTarget::VersionText FileDropTarget::systemVersionText() {
  return [] {
    int major = 0;
    int minor = 0;
    return osVersionText(major, minor);
  };
}

std::string joinDroppedPaths(const std::vector<std::string>& paths) {
  std::string joined;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += paths[i];
  }
  return joined;
}

std::vector<unsigned> messagesToLift(const std::string& versionText) {
  // This is a prefix test, so "Windows XP Professional" lifts nothing.
  if (versionText.substr(0, 10) == "Windows XP") return {};
  return {0x0233, 0x004A, 0x0049};
}

}  // namespace tavrin
