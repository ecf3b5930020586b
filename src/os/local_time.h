#pragma once
#include <ctime>

namespace tavrin {

// How far the local time zone is ahead of UTC at that moment, in seconds
// (daylight saving included); 0 when the local time cannot be read.
long utcOffsetSeconds(std::time_t when);

}  // namespace tavrin
