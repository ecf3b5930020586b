#pragma once
// The URL the program last had each device play, by the device's UDN: what
// a renderer that ignored a new push still names. Kept in a file of the
// user's state folder, so that the next run of the program knows it too.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin {

// One device's entry, in the program's GBK texts.
struct PushRecord {
  std::string udn;
  std::string name;  // the friendly name, for forgetting a device by it
  std::string url;
};

// Devices remembered at most; the oldest push goes first.
constexpr size_t kMaxPushRecords = 64;
// Bounds of what is stored: an entry with a longer UDN or URL is not kept
// (half of either would name another device or media); names are cut.
constexpr size_t kMaxStoredUdnBytes = 256;
constexpr size_t kMaxStoredNameBytes = 256;
constexpr size_t kMaxStoredUrlBytes = 8192;
// The stored text at most: a longer file is no history.
constexpr size_t kMaxPushHistoryBytes = 512 * 1024;

// The stored text of the records, oldest first: one JSON object with the
// member "devices", an array of {"udn","name","url"}, ASCII only. Entries
// beyond the bounds are left out, and the oldest go until the text fits
// kMaxPushHistoryBytes.
std::string pushHistoryText(const std::vector<PushRecord>& records);
// The records of a stored text: none for a text that is no such object,
// the entries within the bounds, the newest kMaxPushRecords of them.
std::vector<PushRecord> pushRecordsOfText(const std::string& text);

// The history file of the user's state folder; empty when there is none.
std::string pushHistoryFilePath();
// The file's records; none when it is missing, unreadable, too long or
// malformed.
std::vector<PushRecord> loadPushHistory(const std::string& path);
// Writes the records in place of the file's, making its folder first; a
// failed write leaves the old file.
bool savePushHistory(const std::string& path, const std::vector<PushRecord>& records);

class PushHistory {
 public:
  // From now on the history is the file's: read now, written after each
  // replace.
  void keepIn(const std::string& path);

  // Remembers the URL as the device's latest and returns the one before it
  // (empty when there was none).
  std::string replace(const std::string& udn, const std::string& name, const std::string& url);

  // Whether the last write of the file failed (the history is then the
  // run's alone, and the user should be told).
  bool writeFailed() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;
  bool writeFailed_ = false;
  std::vector<PushRecord> records_;  // the oldest first
};

}  // namespace tavrin
