/*
 * Checks parseByteRange, which reads one Range header against a file size into a ByteRange:
 * partial with inclusive first and last bytes, unsatisfiable, or wholeFile for anything not taken
 * as one valid range.
 */
#include "http_server/byte_range.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Kind = ByteRange::Kind;

// first and last are compared only for partial results.
struct RangeCase {
  const char* header;
  uint64_t size;
  Kind kind;
  uint64_t first;
  uint64_t last;
};

TEST(ByteRangeTest, ReadsOneRangeAgainstTheFileSize) {
  // An end past the file is clamped (500-5000 of 1000 gives 500-999), and a suffix larger than the
  // file takes all of it. Offsets past 32 bits work, and a 20-digit number overflowing 64 bits
  // falls back to the whole file.
  const RangeCase cases[] = {
      {"bytes=0-99", 1000, Kind::partial, 0, 99},
      {"bytes=0-0", 1000, Kind::partial, 0, 0},
      {"bytes=990-", 1000, Kind::partial, 990, 999},
      {"bytes=999-999", 1000, Kind::partial, 999, 999},
      {"bytes=500-5000", 1000, Kind::partial, 500, 999},
      {"bytes=-10", 1000, Kind::partial, 990, 999},
      {"bytes=-5000", 1000, Kind::partial, 0, 999},
      {"BYTES = 1 - 2 ", 1000, Kind::partial, 1, 2},
      {"bytes=4294967296-", 8589934592ull, Kind::partial, 4294967296ull, 8589934591ull},
      {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=1000-2000", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},
      {"bytes=-1", 0, Kind::unsatisfiable, 0, 0},
      {"bytes=0-1,5-6", 1000, Kind::wholeFile, 0, 0},
      {"bytes=5-3", 1000, Kind::wholeFile, 0, 0},
      {"bytes=-", 1000, Kind::wholeFile, 0, 0},
      {"bytes=abc", 1000, Kind::wholeFile, 0, 0},
      {"bytes=1-2x", 1000, Kind::wholeFile, 0, 0},
      {"bytes 0-1", 1000, Kind::wholeFile, 0, 0},
      {"items=0-1", 1000, Kind::wholeFile, 0, 0},
      {"bytes=99999999999999999999-", 1000, Kind::wholeFile, 0, 0},
      {"", 1000, Kind::wholeFile, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.header);
    const ByteRange range = parseByteRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == Kind::partial) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
}

}  // namespace
}  // namespace tavrin
