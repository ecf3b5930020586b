// The push history as it is stored: its text, its bounds, what a damaged
// or hostile file reads as, and the file replaced whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "control/push_history.h"
#include "fixtures/temporary_path.h"
#include "os/whole_file.h"
#include "text/text_encoding.h"

namespace tavrin {

bool operator==(const PushRecord& a, const PushRecord& b) {
  return a.udn == b.udn && a.name == b.name && a.url == b.url;
}
void PrintTo(const PushRecord& record, std::ostream* out) {
  *out << ::testing::PrintToString(record.udn) << " " << ::testing::PrintToString(record.name) << " "
       << ::testing::PrintToString(record.url);
}

namespace {

using Records = std::vector<PushRecord>;

PushRecord numbered(int n) {
  return {"uuid:tv-" + std::to_string(n), "TV " + std::to_string(n), "http://10.0.0.9/" + std::to_string(n)};
}

TEST(PushHistoryText, IsOneAsciiJsonObjectThatReadsBack) {
  const Records records = {{"uuid:a", utf8ToGbk("客厅"), "http://x/1?a=1&b=\"2\""}, {"uuid:b", "", "http://x/2"}};
  const std::string text = pushHistoryText(records);
  EXPECT_EQ(text,
            "{\"devices\":[{\"udn\":\"uuid:a\",\"name\":\"\\u5BA2\\u5385\",\"url\":\"http://x/1?a=1&b=\\\"2\\\"\"},"
            "{\"udn\":\"uuid:b\",\"name\":\"\",\"url\":\"http://x/2\"}]}");
  EXPECT_EQ(pushRecordsOfText(text), records);
  // Control bytes in what the network named stay inside their string.
  const Records hostile = {{"uuid:x\n\"}", "a\x1b[2J\r\n", "http://x/\x07"}};
  EXPECT_EQ(pushRecordsOfText(pushHistoryText(hostile)), hostile);
}

TEST(PushHistoryText, KeepsTheNewest64) {
  Records records;
  for (int n = 1; n <= 70; ++n) records.push_back(numbered(n));
  const Records kept(records.end() - 64, records.end());
  EXPECT_EQ(pushRecordsOfText(pushHistoryText(records)), kept);

  // A text written by someone else is bounded on reading too, and a device
  // named twice keeps its later entry.
  std::string text = "{\"devices\":[";
  for (int n = 1; n <= 70; ++n) {
    text += "{\"udn\":\"uuid:tv-" + std::to_string(n) + "\",\"name\":\"TV " + std::to_string(n) +
            "\",\"url\":\"http://10.0.0.9/" + std::to_string(n) + "\"},";
  }
  text += "{\"udn\":\"uuid:tv-70\",\"name\":\"TV 70\",\"url\":\"http://10.0.0.9/again\"}]}";
  Records expected(records.end() - 64, records.end() - 1);
  expected.push_back({"uuid:tv-70", "TV 70", "http://10.0.0.9/again"});
  EXPECT_EQ(pushRecordsOfText(text), expected);
}

TEST(PushHistoryText, MalformedOrOversizedTextIsNoHistory) {
  const char* const malformed[] = {
      "",
      "not json",
      "[]",
      "{\"devices\":",
      "{\"devices\":{\"udn\":\"uuid:a\",\"url\":\"http://x/\"}}",
      "{\"devices\":[{\"udn\":\"uuid:a\",\"url\":\"http://x/\"}]} trailing",
  };
  for (const char* text : malformed) EXPECT_TRUE(pushRecordsOfText(text).empty()) << text;

  // Entries of the wrong shape go; the others stay.
  EXPECT_EQ(pushRecordsOfText("{\"devices\":[1,\"x\",{\"udn\":5,\"url\":\"http://x/\"},{\"udn\":\"uuid:a\"},"
                              "{\"udn\":\"uuid:b\",\"url\":\"http://x/b\"}]}"),
            (Records{{"uuid:b", "", "http://x/b"}}));

  const std::string entry = "{\"udn\":\"uuid:a\",\"name\":\"" + std::string(200, 'n') + "\",\"url\":\"http://x/\"},";
  std::string huge = "{\"devices\":[";
  while (huge.size() <= kMaxPushHistoryBytes) huge += entry;
  huge += "{\"udn\":\"uuid:a\",\"url\":\"http://x/\"}]}";
  EXPECT_TRUE(pushRecordsOfText(huge).empty());
}

TEST(PushHistoryText, HostileLengthsAreBounded) {
  const std::string longUdn = "uuid:" + std::string(kMaxStoredUdnBytes, 'u');
  const std::string longUrl = "http://x/" + std::string(kMaxStoredUrlBytes, 'p');
  const Records records = {{longUdn, "A", "http://x/a"},
                           {"uuid:b", std::string(1000, 'n'), "http://x/b"},
                           {"uuid:c", "C", longUrl},
                           {"", "D", "http://x/d"}};
  // Half a UDN or URL would name another device or media: those entries go;
  // a name is cut.
  const Records stored = pushRecordsOfText(pushHistoryText(records));
  EXPECT_EQ(stored, (Records{{"uuid:b", std::string(kMaxStoredNameBytes, 'n'), "http://x/b"}}));
  const std::string written = "{\"devices\":[{\"udn\":\"" + longUdn + "\",\"url\":\"http://x/a\"}]}";
  EXPECT_TRUE(pushRecordsOfText(written).empty());

  // Long entries that escape to many times their size: the oldest go until
  // the text fits its bound.
  Records wide;
  for (size_t n = 0; n < kMaxPushRecords; ++n) {
    wide.push_back({"uuid:" + std::to_string(n), "", "http://x/" + std::string(kMaxStoredUrlBytes - 9, '\x01')});
  }
  const std::string text = pushHistoryText(wide);
  EXPECT_LE(text.size(), kMaxPushHistoryBytes);
  const Records fitted = pushRecordsOfText(text);
  ASSERT_FALSE(fitted.empty());
  EXPECT_LT(fitted.size(), wide.size());
  EXPECT_EQ(fitted.back(), wide.back());
}

class PushHistoryFile : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.dir() + "/" + name; }
  std::string content(const std::string& name) const {
    return readWholeFile(path(name), kMaxPushHistoryBytes).value_or("(unreadable)");
  }

  testing::TemporaryPath folder_{"push-history"};
};

TEST_F(PushHistoryFile, SavedRecordsLoadBackAndTheFolderIsMade) {
  const std::string file = path("state/tavrin/devices.json");
  const Records records = {numbered(1), numbered(2)};
  ASSERT_TRUE(savePushHistory(file, records));
  EXPECT_EQ(loadPushHistory(file), records);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(file + ".new")));
}

TEST_F(PushHistoryFile, MissingDamagedOrOversizedFilesAreNoHistory) {
  EXPECT_TRUE(loadPushHistory(path("missing.json")).empty());
  folder_.write("damaged.json", pushHistoryText({numbered(1)}).substr(0, 30));
  EXPECT_TRUE(loadPushHistory(path("damaged.json")).empty());
  folder_.write("oversized.json", pushHistoryText({numbered(1)}) + std::string(kMaxPushHistoryBytes, ' '));
  EXPECT_TRUE(loadPushHistory(path("oversized.json")).empty());
  // A folder under the name is no file either.
  std::filesystem::create_directory(std::filesystem::u8path(path("folder.json")));
  EXPECT_TRUE(loadPushHistory(path("folder.json")).empty());
}

TEST_F(PushHistoryFile, AFailedWriteLeavesTheOldFile) {
  const std::string old = pushHistoryText({numbered(1)});
  folder_.write("devices.json", old);
  // The new content cannot be written beside the file.
  std::filesystem::create_directory(std::filesystem::u8path(path("devices.json.new")));
  EXPECT_FALSE(replaceWholeFile(path("devices.json"), "{}"));
  EXPECT_FALSE(savePushHistory(path("devices.json"), {numbered(2)}));
  EXPECT_EQ(content("devices.json"), old);

  std::filesystem::remove(std::filesystem::u8path(path("devices.json.new")));
  ASSERT_TRUE(savePushHistory(path("devices.json"), {numbered(2)}));
  EXPECT_EQ(loadPushHistory(path("devices.json")), Records{numbered(2)});
}

// The history of one run is the next run's, with the device pushed last the
// newest and the oldest forgotten beyond 64.
TEST_F(PushHistoryFile, TheNextRunReadsWhatThisOneWrote) {
  const std::string file = path("devices.json");
  {
    PushHistory run;
    run.keepIn(file);
    for (int n = 1; n <= static_cast<int>(kMaxPushRecords); ++n) run.replace(numbered(n).udn, numbered(n).name, numbered(n).url);
    EXPECT_EQ(run.replace("uuid:tv-1", "TV 1", "http://10.0.0.9/later"), "http://10.0.0.9/1");
    EXPECT_EQ(run.replace("uuid:tv-new", "New", "http://10.0.0.9/new"), "");
  }
  PushHistory next;
  next.keepIn(file);
  EXPECT_EQ(next.replace("uuid:tv-1", "TV 1", "http://10.0.0.9/x"), "http://10.0.0.9/later");
  EXPECT_EQ(next.replace("uuid:tv-3", "TV 3", "http://10.0.0.9/x"), "http://10.0.0.9/3");
  // Pushed before 1 came again and "New" came: the oldest, dropped.
  EXPECT_EQ(next.replace("uuid:tv-2", "TV 2", "http://10.0.0.9/x"), "");
  EXPECT_EQ(loadPushHistory(file).size(), kMaxPushRecords);
}

}  // namespace
}  // namespace tavrin
