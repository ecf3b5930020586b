/*
 * Reads a process's resident memory, its open descriptors and its processor time from /proc.
 * readProcessUsage takes VmRSS from status, then lists the fd directory and resolves each link
 * when a file is given. readCpuSeconds sums utime and stime from stat.
 */
#include "process_usage.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavrin::bench {

ProcessUsage readProcessUsage(pid_t pid, const std::string& file) {
  ProcessUsage usage;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream status(dir + "/status");
  bool rssFound = false;
  for (std::string line; std::getline(status, line);) {
    // Prefix test. atol skips the spaces after the colon and stops at " kB".
    if (line.rfind("VmRSS:", 0) == 0) {
      usage.rssKiB = std::atol(line.c_str() + 6);
      rssFound = true;
    }
  }
  DIR* fds = ::opendir((dir + "/fd").c_str());
  // Returns with `ok` still false here, even when VmRSS was found.
  if (!fds) return usage;
  while (dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    ++usage.fds;
    if (file.empty()) continue;
    char target[PATH_MAX];
    // readlink does not add a NUL, so the comparison uses the returned length.
    const ssize_t length = ::readlink((dir + "/fd/" + entry->d_name).c_str(), target, sizeof target);
    if (length > 0 && file.compare(0, std::string::npos, target, static_cast<size_t>(length)) == 0) ++usage.fdsOnFile;
  }
  ::closedir(fds);
  usage.ok = rssFound;
  return usage;
}

double readCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The name in parentheses may hold spaces: the fields are counted after it.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  double ticks = 0;
  // Fields are numbered from 3 after the closing parenthesis; 14 and 15 are utime and stime. Fewer
  // fields leave the stream failed, which gives -1.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::atof(field.c_str());  // utime, stime
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  return fields && perSecond > 0 ? ticks / static_cast<double>(perSecond) : -1;
}

}  // namespace tavrin::bench
