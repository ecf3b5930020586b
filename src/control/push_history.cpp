#include "control/push_history.h"

namespace tavrin {

std::string PushHistory::replace(const std::string& deviceId, const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = latest_.find(deviceId);
  if (found == latest_.end()) {
    if (latest_.size() >= kMaxDevices) latest_.clear();
    latest_.emplace(deviceId, url);
    return {};
  }
  std::string previous = std::move(found->second);
  found->second = url;
  return previous;
}

}  // namespace tavrin
