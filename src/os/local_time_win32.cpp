#include "os/local_time.h"

namespace tavrin {

long utcOffsetSeconds(std::time_t when) {
  std::tm local{};
  if (localtime_s(&local, &when) != 0) return 0;
  // The local calendar time read as if it were UTC, less the moment itself.
  const std::time_t asUtc = _mkgmtime(&local);
  if (asUtc == static_cast<std::time_t>(-1)) return 0;
  return static_cast<long>(asUtc - when);
}

std::string localTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_s(&local, &seconds) != 0) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) ? text : "";
}

}  // namespace tavrin
