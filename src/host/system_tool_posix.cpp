/*
 * Resolves a bare tool name to a full path: each non-empty PATH entry is tried in order, then the
 * given directories, and the first candidate that is a regular executable file wins; an empty
 * string means none matched.
 */
#include "host/system_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tavrin {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  // S_ISREG keeps out directories, which can also carry the execute bit.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const std::vector<std::string>& systemToolDirectories() {
  static const std::vector<std::string> directories = {"/usr/sbin", "/sbin"};
  return directories;
}

std::string findSystemTool(const std::string& name, const std::vector<std::string>& directories) {
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  std::vector<std::string> searched;
  const char* path = std::getenv("PATH");
  std::istringstream entries(path ? path : "");
  std::string entry;
  while (std::getline(entries, entry, ':')) {
    // Empty entries are dropped, so "a::b" searches only a and b.
    if (!entry.empty()) searched.push_back(entry);
  }
  searched.insert(searched.end(), directories.begin(), directories.end());
  for (const std::string& directory : searched) {
    const std::string candidate = directory + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace tavrin
