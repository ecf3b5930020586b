#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "text/ascii_case.h"
#include "text/gbk_text.h"
#include "text/placeholders.h"
#include "text/text_between.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

// GBK 0x81 0x41 is one character whose second byte reads as ASCII "A".
const std::string kCharEndingInA = "\x81\x41";

TEST(LowerAscii, LowersAsciiLettersOnly) {
  EXPECT_EQ(lowerAscii("Content-TYPE: Video/MP4"), "content-type: video/mp4");
  // GBK "你" and UTF-8 "É" keep their bytes.
  EXPECT_EQ(lowerAscii("\xC4\xE3X\xC3\x89"), "\xC4\xE3x\xC3\x89");
}

TEST(TextBetween, FindsTheTextBetweenMarkers) {
  struct Case {
    std::string text, start, end;
    int position;
    bool ignoreCase;
    std::string expected;
  };
  const Case cases[] = {
      {"id [42] rest", "[", "]", 1, false, "42"},
      {"id [42 rest", "[", "]", 1, false, ""},
      {"] before [42", "[", "]", 1, false, ""},
      {"no start", "[", "]", 1, false, ""},
      {"[1] [2]", "[", "]", 2, false, "2"},
      {"[1] [2]", "[", "]", 0, false, "1"},
      {"[1]", "[", "]", 99, false, ""},
      {"<A>x</A>", "<a>", "</a>", 1, false, ""},
      {"<A>x</A>", "<a>", "</a>", 1, true, "x"},
      {"say \"hi\" now", utf8ToGbk("#引号"), utf8ToGbk("#引号"), 1, false, "hi"},
      {"key=\"v\"", utf8ToGbk("key=#引号"), utf8ToGbk("#引号"), 1, false, "v"},
      {kCharEndingInA + "B]x[A]", "AB", "]", 1, false, ""},
      {kCharEndingInA + "[A]", "[", "]", 1, false, "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textBetween(c.text, c.start, c.end, c.position, c.ignoreCase), c.expected)
        << c.text << " / " << c.start << " / " << c.end;
  }
}

TEST(FindText, MatchesOnlyOnCharacterBoundaries) {
  std::string text = kCharEndingInA + "A";
  EXPECT_EQ(findText(text, "A"), 2u);
  EXPECT_EQ(findText(text, "a", 0, true), 2u);
  EXPECT_EQ(findText(text, kCharEndingInA), 0u);
  EXPECT_EQ(findText(text, "B"), kTextNotFound);
  // A lead byte at the very end stands alone.
  EXPECT_EQ(findText("x\x81", "\x81"), 1u);
}

// A search that goes on from an earlier find walks on from that find's
// start, never from the text's first byte, and still skips trail bytes.
TEST(FindText, GoesOnFromAKnownBoundary) {
  struct Case {
    std::string text, needle;
    size_t boundary, from;
    bool ignoreCase;
    size_t expected;
  };
  const Case cases[] = {
      {kCharEndingInA + "A", "A", 0, 0, false, 2},
      // From inside a character: the next character.
      {kCharEndingInA + "A", "A", 0, 1, false, 2},
      // An earlier find at 0: the trail byte at 2 is passed over.
      {"A" + kCharEndingInA + "A", "A", 0, 1, false, 3},
      {"A" + kCharEndingInA + "a", "A", 0, 1, true, 3},
      // A needle ending in a lead byte: its end (1) is a trail byte, so the
      // search goes on from its start.
      {kCharEndingInA + kCharEndingInA, "\x81", 0, 1, false, 2},
      // The walk starts where it is told, not at the text's start: a caller
      // that names a trail byte as a boundary gets that byte.
      {kCharEndingInA + "A", "A", 1, 1, false, 1},
      // `from` before the boundary: from the boundary.
      {"AxA", "A", 1, 0, false, 2},
      {"ab", "", 1, 1, false, 1},
      {"ab", "", 0, 3, false, kTextNotFound},
      {"ab", "b", 2, 2, false, kTextNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findTextAfter(c.text, c.needle, c.boundary, c.from, c.ignoreCase), c.expected)
        << ::testing::PrintToString(c.text) << " / " << ::testing::PrintToString(c.needle) << " " << c.boundary
        << " " << c.from;
  }
}

// The search as first written: a walk over every character from the
// boundary, comparing the needle at each one.
size_t referenceFindAfter(const std::string& text, const std::string& needle, size_t boundary, size_t from,
                          bool ignoreCase) {
  if (from < boundary) from = boundary;
  if (needle.empty()) return from <= text.size() ? from : kTextNotFound;
  const auto same = [ignoreCase](char a, char b) {
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return ignoreCase ? upper(a) == upper(b) : a == b;
  };
  for (size_t at = boundary; at < text.size();) {
    if (at >= from && text.size() - at >= needle.size() &&
        std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at), same)) {
      return at;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto trail = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    at += (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
  }
  return kTextNotFound;
}

// Random short texts over lead bytes, trail bytes that read as ASCII
// letters or a backslash, bytes that pair with nothing, and letters of both
// cases: every search agrees with the reference.
TEST(FindText, AgreesWithACharacterByCharacterWalk) {
  const std::string alphabet = "\x81\xFE\x40\x41\x61\x42\x62\x5C\x7F\x80\xFF[";
  std::mt19937 random(20261213);
  const auto pick = [&](size_t limit) { return std::uniform_int_distribution<size_t>(0, limit)(random); };
  const auto randomText = [&](size_t maxLength) {
    std::string text(pick(maxLength), ' ');
    for (char& c : text) c = alphabet[pick(alphabet.size() - 1)];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(24);
    // Half of the needles are cut from the text, so that most searches find.
    std::string needle = randomText(4);
    if (round % 2 == 0 && !text.empty()) {
      const size_t start = pick(text.size() - 1);
      needle = text.substr(start, 1 + pick(3));
    }
    const size_t boundary = pick(text.size() + 1);
    const size_t from = pick(text.size() + 2);
    const bool ignoreCase = round % 3 == 0;
    const std::string shown = ::testing::PrintToString(text) + " / " + ::testing::PrintToString(needle);
    ASSERT_EQ(findTextAfter(text, needle, boundary, from, ignoreCase),
              referenceFindAfter(text, needle, boundary, from, ignoreCase))
        << shown << " boundary " << boundary << " from " << from << " ignoreCase " << ignoreCase;
    std::vector<size_t> expected;
    if (!needle.empty()) {
      for (size_t at = referenceFindAfter(text, needle, 0, 0, ignoreCase); at != kTextNotFound;
           at = referenceFindAfter(text, needle, at, at + needle.size(), ignoreCase)) {
        expected.push_back(at);
      }
    }
    ASSERT_EQ(findEachText(text, needle, ignoreCase), expected) << shown << " ignoreCase " << ignoreCase;
  }
}

TEST(GbkCharLength, ALeadBytePairsOnlyWithATrailByte) {
  struct Case {
    std::string text;
    size_t length;
  };
  const Case cases[] = {
      {"A", 1},
      {"\x81\x40", 2},
      {"\xFE\xFE", 2},
      {"\xB0\xA1", 2},
      {"\x81\x80", 2},
      // No trail byte: the lead byte stands alone.
      {"\x81\x7F", 1},
      {"\x81\x3F", 1},
      {"\x81\xFF", 1},
      {"\x81\r", 1},
      {"\x81\n", 1},
      {"\x81", 1},
      // No lead byte.
      {"\x80\x40", 1},
      {"\xFF\x40", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbkCharLength(c.text, 0), c.length) << ::testing::PrintToString(c.text);
  }
}

// UTF-8 in a header (one CJK character is three bytes) leaves its last byte
// before the line end as a lead byte without a trail: the CR LF is found.
TEST(FindText, FindsTheLineEndBehindUtf8) {
  const std::string line = "SERVER: Linux 客\r\nUSN: x\r\n";
  ASSERT_EQ(std::string("客"), "\xE5\xAE\xA2");
  EXPECT_EQ(findText(line, "\r\n"), 17u);
  EXPECT_EQ(findEachText(line, "\r\n"), (std::vector<size_t>{17, 25}));
  EXPECT_EQ(findEachText("电视机\r\n", "\r\n"), (std::vector<size_t>{9}));
}

TEST(ReplacePlaceholders, ReplacesEveryOccurrenceWithoutRegardToCase) {
  EXPECT_EQ(replacePlaceholders("http://[IP]/a [ip] [Ip]", {{"[ip]", "10.0.0.1:80"}}),
            "http://10.0.0.1:80/a 10.0.0.1:80 10.0.0.1:80");
  // Pairs apply in turn, each to the result of the one before.
  EXPECT_EQ(replacePlaceholders("[a]", {{"[a]", "[b]"}, {"[b]", "done"}}), "done");
  // Values go in as they are; a value holding its own placeholder is not
  // replaced again.
  EXPECT_EQ(replacePlaceholders("[n]", {{"[n]", "<&[n]>"}}), "<&[n]>");
  EXPECT_EQ(replacePlaceholders("keep", {{"", "x"}}), "keep");
  EXPECT_EQ(replacePlaceholders(kCharEndingInA + "BC", {{"ab", "x"}}), kCharEndingInA + "BC");
}

TEST(FindEachText, FindsWhatFindTextFindsOneAfterAnother) {
  EXPECT_EQ(findEachText("aXaXa", "a"), (std::vector<size_t>{0, 2, 4}));
  EXPECT_EQ(findEachText("aaaa", "aa"), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(findEachText("[IP][ip]", "[ip]", true), (std::vector<size_t>{0, 4}));
  EXPECT_EQ(findEachText("[IP][ip]", "[ip]"), (std::vector<size_t>{4}));
  // Never the second byte of a character, nor an empty needle.
  EXPECT_EQ(findEachText(kCharEndingInA + "A", "A"), (std::vector<size_t>{2}));
  EXPECT_EQ(findEachText(kCharEndingInA + kCharEndingInA + "A", "\x81"), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(findEachText("abc", ""), (std::vector<size_t>{}));
}

// A value can bring many placeholders into the text (a SOAP action name that
// a phone app sends is put into the answer's template): replacing them must
// not cost their number times the text's length, which for a body of a
// megabyte took hours.
TEST(ReplacePlaceholders, ManyPlaceholdersAreReplacedInOneWalk) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "[sever]";
  const auto start = std::chrono::steady_clock::now();
  const std::string filled = replacePlaceholders("<u:[data]>", {{"[data]", many}, {"[SEVER]", "s"}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(filled, "<u:" + std::string(100000, 's') + ">");
}

TEST(XmlEscape, EscapesAndUnescapesTheFiveCharacters) {
  EXPECT_EQ(escapeXmlChars("a&b"), "a&amp;b");
  EXPECT_EQ(escapeXmlChars("&amp;"), "&amp;amp;");
  EXPECT_EQ(escapeXmlChars("<x a=\"1\" b='2'>"), "&lt;x a=&quot;1&quot; b=&apos;2&apos;&gt;");
  EXPECT_EQ(unescapeXmlChars("&lt;x a=&quot;1&quot; b=&apos;2&apos;&gt;"), "<x a=\"1\" b='2'>");
  EXPECT_EQ(unescapeXmlChars("&amp;lt;"), "&lt;");
  EXPECT_EQ(unescapeXmlChars("&#38; &nbsp; & &amp"), "&#38; &nbsp; & &amp");
  std::string gbk = utf8ToGbk("电视&机");
  EXPECT_EQ(unescapeXmlChars(escapeXmlChars(gbk)), gbk);
}

TEST(TrimText, RemovesAsciiAndFullWidthSpacesOnly) {
  const std::string fullWidth = utf8ToGbk("　");
  ASSERT_EQ(fullWidth, "\xA1\xA1");
  EXPECT_EQ(trimText("  a b  "), "a b");
  EXPECT_EQ(trimText(fullWidth + " a" + fullWidth), "a");
  EXPECT_EQ(trimText("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(trimText("   "), "");
  // "\xB0\xA1" is one character; its second byte and the next lead byte are
  // no full-width space.
  EXPECT_EQ(trimText("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

TEST(CutText, NeverCutsACharacterInTwo) {
  const std::string tv = utf8ToGbk("客厅TV");  // two 2-byte characters, then ASCII
  const std::pair<size_t, std::string> cases[] = {
      {0, ""}, {1, ""}, {2, utf8ToGbk("客")}, {3, utf8ToGbk("客")}, {5, utf8ToGbk("客厅T")}, {99, tv}};
  for (const auto& c : cases) EXPECT_EQ(cutText(tv, c.first), c.second) << c.first;
  // A lead byte without its trail byte is one byte of its own.
  EXPECT_EQ(cutText("a\x81", 2), "a\x81");
}

TEST(TextEncoding, ConvertsBetweenUtf8AndGbk) {
  EXPECT_EQ(utf8ToGbk("电视"), "\xB5\xE7\xCA\xD3");
  EXPECT_EQ(gbkToUtf8("\xB5\xE7\xCA\xD3"), "电视");
  EXPECT_EQ(utf8ToGbk(""), "");
  // Characters GBK lacks and broken bytes each become one "?".
  EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(utf8ToGbk("a\xFF" "b\xE7"), "a?b?");
  EXPECT_EQ(gbkToUtf8("a\x81"), "a?");
  // ASCII stays as it is, zero and control bytes included.
  const std::string ascii("<a>\0\t\r\n\x7f</a>", 12);
  EXPECT_EQ(gbkToUtf8(ascii), ascii);
  EXPECT_EQ(gbkToUtf8(ascii + "\xB5\xE7" + ascii), ascii + "\xE7\x94\xB5" + ascii);
  // The result ends at the first zero character.
  EXPECT_EQ(utf8ToGbk(std::string("ab\0cd", 5)), "ab");
}

TEST(TextEncoding, EncodesWithATerminatingZero) {
  EXPECT_EQ(encodeUtf8WithZero("abc"), std::string("abc\0", 4));
  EXPECT_EQ(encodeUtf8WithZero(utf8ToGbk("电视")), std::string("电视\0", 7));
  EXPECT_EQ(encodeUtf8WithZero(""), "");
}

}  // namespace
}  // namespace tavrin
