#include "os/local_time.h"

namespace tavrin {

long utcOffsetSeconds(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace tavrin
