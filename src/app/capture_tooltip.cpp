/*
 * Builds the tooltip lines of a captured cast: each field is turned to UTF-8 (the time into
 * local-time text) and paired with its label. Only fields with text become lines, so a fetched row
 * with only a URL and time gets just the "时间" line.
 */
#include "app/capture_tooltip.h"

#include <utility>

#include "os/local_time.h"
#include "text/text_encoding.h"

namespace tavrin {

std::vector<std::string> captureTooltipLines(const CastCapture& capture) {
  const std::pair<const char*, std::string> lines[] = {
      {"标题", gbkToUtf8(capture.title)},
      {"时间", localTimeText(capture.time)},
      {"来源", gbkToUtf8(capture.sender)},
      {"User-Agent", gbkToUtf8(capture.userAgent)},
      {"protocolInfo", gbkToUtf8(capture.protocolInfo)},
  };
  std::vector<std::string> shown;
  for (const auto& [name, value] : lines) {
    if (!value.empty()) shown.push_back(std::string(name) + ": " + value);
  }
  return shown;
}

}  // namespace tavrin
