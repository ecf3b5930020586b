/*
 * Turns the per-device push records into a bounded ASCII JSON text and back, and keeps them in
 * PushHistory, in memory and oldest first, under a mutex. keepIn loads the file and sets the path.
 * Each later replace moves the device's entry to the newest end and rewrites the whole file. Both
 * conversions walk from the newest entry back, so the size and count limits always cut the oldest
 * entries.
 */
#include "control/push_history.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "data/key_value_map.h"
#include "os/state_directory.h"
#include "os/whole_file.h"
#include "text/gbk_text.h"

namespace tavrin {
namespace {

// Empty UDNs and URLs fail too, so an entry that lacks either is neither written nor read back.
bool withinBounds(const std::string& udn, const std::string& url) {
  return !udn.empty() && udn.size() <= kMaxStoredUdnBytes && !url.empty() && url.size() <= kMaxStoredUrlBytes;
}

// Escaped to ASCII: the file reads the same whatever the system's code page.
std::string jsonOf(const KeyValueMap& map) { return map.toJson(false, true); }

}  // namespace

std::string pushHistoryText(const std::vector<PushRecord>& records) {
  // From the newest back, as many as fit; escapes can make a long entry
  // several times its size.
  const std::string empty = "{\"devices\":[]}";
  // Starts at the length of the empty object and adds each entry's JSON plus one byte for the
  // comma between array items.
  size_t size = empty.size();
  std::vector<KeyValue> entries;
  for (auto record = records.rbegin(); record != records.rend() && entries.size() < kMaxPushRecords; ++record) {
    if (!withinBounds(record->udn, record->url)) continue;
    const KeyValueMap entry = KeyValueMap::createMapFromPairs(
        {{"udn", record->udn}, {"name", cutText(record->name, kMaxStoredNameBytes)}, {"url", record->url}});
    size += jsonOf(entry).size() + 1;
    // Break rather than skip: once an entry does not fit, every older one is left out too, so the
    // kept entries are the newest unbroken run.
    if (size > kMaxPushHistoryBytes) break;
    entries.push_back(entry);
  }
  std::reverse(entries.begin(), entries.end());
  KeyValueMap root;
  root.set("devices", KeyValue::listOf(std::move(entries)));
  return jsonOf(root);
}

std::vector<PushRecord> pushRecordsOfText(const std::string& text) {
  KeyValueMap root;
  // The size is checked before parsing, so an oversized text is never parsed at all.
  if (text.size() > kMaxPushHistoryBytes || !root.fromJson(text)) return {};
  // From the newest back: a device named twice keeps its later entry.
  const KeyValue devices = root.get("devices");
  const std::vector<KeyValue>& entries = devices.items();
  std::vector<PushRecord> records;
  std::unordered_set<std::string> seen;
  for (auto entry = entries.rbegin(); entry != entries.rend() && records.size() < kMaxPushRecords; ++entry) {
    const KeyValueMap* member = entry->map();
    if (!member || member->kind("udn") != KeyValue::Kind::Text || member->kind("url") != KeyValue::Kind::Text) continue;
    PushRecord record{member->getText("udn"), cutText(member->getText("name"), kMaxStoredNameBytes),
                      member->getText("url")};
    // seen holds the UDNs already taken from newer entries, so insert fails for an older duplicate
    // and that entry is dropped.
    if (withinBounds(record.udn, record.url) && seen.insert(record.udn).second) records.push_back(std::move(record));
  }
  std::reverse(records.begin(), records.end());
  return records;
}

std::string pushHistoryFilePath() { return userStateFilePath("devices.json"); }

std::vector<PushRecord> loadPushHistory(const std::string& path) {
  const std::optional<std::string> text = readWholeFile(path, kMaxPushHistoryBytes);
  return text ? pushRecordsOfText(*text) : std::vector<PushRecord>();
}

bool savePushHistory(const std::string& path, const std::vector<PushRecord>& records) {
  std::error_code error;
  // Errors go to error and are ignored here. A folder that cannot be made shows up as
  // replaceWholeFile's failure.
  std::filesystem::create_directories(std::filesystem::u8path(path).parent_path(), error);
  return replaceWholeFile(path, pushHistoryText(records));
}

void PushHistory::keepIn(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  // An empty path leaves the records as they are and makes replace write nothing.
  if (!path_.empty()) records_ = loadPushHistory(path_);
}

std::string PushHistory::replace(const std::string& udn, const std::string& name, const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string previous;
  const auto found =
      std::find_if(records_.begin(), records_.end(), [&](const PushRecord& record) { return record.udn == udn; });
  if (found != records_.end()) {
    previous = std::move(found->url);
    records_.erase(found);
  }
  records_.push_back({udn, name, url});
  // records_ never holds more than kMaxPushRecords before the push_back, so one erase of the
  // oldest entry is enough.
  if (records_.size() > kMaxPushRecords) records_.erase(records_.begin());
  // A history that cannot be written is still the run's; the push is done.
  if (!path_.empty()) writeFailed_ = !savePushHistory(path_, records_);
  return previous;
}

bool PushHistory::writeFailed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeFailed_;
}

}  // namespace tavrin
