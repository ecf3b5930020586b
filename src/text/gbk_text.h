#pragma once
// Character-aware operations on GBK texts: a search or a cut never lands in
// the middle of a two-byte character (whose second byte may look like ASCII).
#include <cstddef>
#include <string>
#include <vector>

namespace tavrin {

constexpr size_t kTextNotFound = std::string::npos;

// Byte length of the character that begins at byte offset `at`: 2 for a
// lead byte (0x81-0xFE) followed by a trail byte (0x40-0xFE but 0x7F),
// else 1.
size_t gbkCharLength(const std::string& text, size_t at);

// Byte offset of the first occurrence of `needle` that begins on a character
// boundary at or after byte offset `from`, or kTextNotFound. With ignoreCase,
// ASCII letters compare without regard to case.
size_t findText(const std::string& text, const std::string& needle, size_t from = 0,
                bool ignoreCase = false);

// findText for a search that goes on from an earlier one: the walk over the
// characters starts at `boundary`, a byte offset the caller knows to begin a
// character (0, or where an occurrence found before begins), instead of at
// the text's first byte; occurrences begin at or after `from` (not before
// `boundary`). A loop that passes its last find walks the text once, not
// once from its start per occurrence.
size_t findTextAfter(const std::string& text, const std::string& needle, size_t boundary, size_t from,
                     bool ignoreCase = false);

// The byte offsets findText gives one after another, each search going on
// from the end of the occurrence before (so none overlap), found in one walk
// over the text rather than one walk from its start per occurrence. None for
// an empty needle.
std::vector<size_t> findEachText(const std::string& text, const std::string& needle, bool ignoreCase = false);

// The text without ASCII spaces and GBK full-width spaces at either end;
// tabs and line breaks stay.
std::string trimText(const std::string& text);

// The first characters of the text that fit in maxBytes: never half a
// character.
std::string cutText(const std::string& text, size_t maxBytes);

// ASCII letters in upper case; every other byte unchanged.
std::string toUpperAscii(const std::string& text);

}  // namespace tavrin
