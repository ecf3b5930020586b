#pragma once
#include <chrono>
#include <ctime>
#include <string>

namespace tavrin {

// How far the local time zone is ahead of UTC at that moment, in seconds
// (daylight saving included); 0 when the local time cannot be read.
long utcOffsetSeconds(std::time_t when);

// The moment in local time as "2026-12-13 11:40:12"; empty when the local
// time cannot be read.
std::string localTimeText(std::chrono::system_clock::time_point time);

}  // namespace tavrin
