#include "text/gbk_text.h"

#include <algorithm>

namespace tavrin {
namespace {

const char kFullWidthSpace[] = "\xA1\xA1";

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(const std::string& text, size_t at, const std::string& needle, bool ignoreCase) {
  if (text.size() - at < needle.size()) return false;
  for (size_t i = 0; i < needle.size(); ++i) {
    char a = text[at + i];
    char b = needle[i];
    if (ignoreCase ? upperAscii(a) != upperAscii(b) : a != b) return false;
  }
  return true;
}

bool isLeadByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// The next offset at or after `from` where the needle's bytes stand, on a
// character boundary or not; kTextNotFound when there is none.
size_t nextOccurrence(const std::string& text, const std::string& needle, size_t from, bool ignoreCase) {
  if (!ignoreCase) return text.find(needle, from);
  const char upper = upperAscii(needle[0]);
  const char lower = lowerAscii(needle[0]);
  for (size_t at = from; at < text.size() && text.size() - at >= needle.size(); ++at) {
    if (upper == lower) {
      // No letter first: the library's byte search skips ahead.
      at = text.find(upper, at);
      if (at == std::string::npos) return kTextNotFound;
    } else if (text[at] != upper && text[at] != lower) {
      continue;
    }
    if (matchesAt(text, at, needle, true)) return at;
  }
  return kTextNotFound;
}

}  // namespace

size_t gbkCharLength(const std::string& text, size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x81 || lead > 0xFE || at + 1 >= text.size()) return 1;
  // Only a trail byte makes a pair: a lead byte before CR, LF or any other
  // byte GBK never puts second (UTF-8 in a header, say) stands alone, so
  // the byte after it is still found.
  auto trail = static_cast<unsigned char>(text[at + 1]);
  return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

size_t findText(const std::string& text, const std::string& needle, size_t from, bool ignoreCase) {
  return findTextAfter(text, needle, 0, from, ignoreCase);
}

size_t findTextAfter(const std::string& text, const std::string& needle, size_t boundary, size_t from,
                     bool ignoreCase) {
  if (from < boundary) from = boundary;
  if (needle.empty()) return from <= text.size() ? from : kTextNotFound;
  // Candidates come from a byte search; the walk over the characters goes
  // only as far as each one, to tell whether it begins a character or lies
  // inside a two-byte one. A byte that is no lead byte ends a character
  // (alone or second), so the walk may go on from just after the last such
  // byte before the candidate: in ASCII it has no way to go at all.
  size_t walked = boundary;
  for (size_t candidate = nextOccurrence(text, needle, from, ignoreCase); candidate != kTextNotFound;
       candidate = nextOccurrence(text, needle, std::max(candidate + 1, walked), ignoreCase)) {
    size_t restart = candidate;
    while (restart > walked && isLeadByte(text[restart - 1])) --restart;
    walked = std::max(walked, restart);
    while (walked < candidate) walked += gbkCharLength(text, walked);
    if (walked == candidate) return candidate;
  }
  return kTextNotFound;
}

std::vector<size_t> findEachText(const std::string& text, const std::string& needle, bool ignoreCase) {
  std::vector<size_t> found;
  if (needle.empty()) return found;
  for (size_t at = findText(text, needle, 0, ignoreCase); at != kTextNotFound;
       at = findTextAfter(text, needle, at, at + needle.size(), ignoreCase)) {
    found.push_back(at);
  }
  return found;
}

std::string trimText(const std::string& text) {
  size_t begin = 0;
  size_t end = 0;  // one past the last character that is no space
  bool leading = true;
  for (size_t at = 0; at < text.size();) {
    size_t length = gbkCharLength(text, at);
    bool space = text[at] == ' ' || (length == 2 && text.compare(at, 2, kFullWidthSpace) == 0);
    if (!space) {
      if (leading) begin = at;
      leading = false;
      end = at + length;
    }
    at += length;
  }
  return leading ? std::string() : text.substr(begin, end - begin);
}

std::string cutText(const std::string& text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + gbkCharLength(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return text.substr(0, end);
}

std::string toUpperAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

}  // namespace tavrin
