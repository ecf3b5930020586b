#pragma once
// The URL the program last had each device play, by the device's id: what
// a renderer that ignored a new push still names.
#include <map>
#include <mutex>
#include <string>

namespace tavrin {

class PushHistory {
 public:
  // Devices remembered at most; a full history starts again.
  static constexpr size_t kMaxDevices = 256;

  // Remembers the URL as the device's latest and returns the one before it
  // (empty when there was none).
  std::string replace(const std::string& deviceId, const std::string& url);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> latest_;
};

}  // namespace tavrin
