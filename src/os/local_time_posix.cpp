/*
 * Reads the local calendar time with the thread-safe localtime_r, both for the UTC offset, which
 * comes from tm_gmtoff, and for the formatted text, which strftime writes into a 32-byte buffer.
 */
#include "os/local_time.h"

namespace tavrin {

long utcOffsetSeconds(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

std::string localTimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) ? text : "";
}

}  // namespace tavrin
