#pragma once
// Makes the main window accept dropped files and hands the dropped paths,
// joined by CR LF, to a callback. The window program supplies the one
// implementation; the core only owns it and detaches it at exit.
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class FileDropTarget {
 public:
  using DropCallback = std::function<void(const std::string& paths)>;
  // The name of the running system (osVersionText with every option off).
  using VersionText = std::function<std::string()>;

  virtual ~FileDropTarget() = default;
  virtual void install(void* window, DropCallback callback) = 0;
  virtual void uninstall() = 0;

  // The running system's name, asked when a target installs.
  static VersionText systemVersionText();
};

// The paths of one drop as the callback gets them: joined by CR LF.
std::string joinDroppedPaths(const std::vector<std::string>& paths);

// The window messages an installed target lets through from processes of
// a lower integrity level on the system named (osVersionText): WM_DROPFILES,
// WM_COPYDATA and 0x0049; none on Windows XP, which has no such filter.
std::vector<unsigned> messagesToLift(const std::string& versionText);

}  // namespace tavrin
