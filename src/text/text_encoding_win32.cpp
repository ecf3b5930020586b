// GBK conversions through Windows code page 936. UTF-8 is decoded here
// rather than by the system, so that a broken sequence and a character GBK
// lacks each become exactly one "?", as they do everywhere else.
#include "text/text_encoding.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "text/gbk_text.h"
#include "text/utf8_sequence.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

constexpr UINT kGbkCodePage = 936;

// The code point of a well-formed sequence of that length; 0xFFFFFFFF for an
// overlong form, a surrogate or a value above U+10FFFF.
unsigned decodeUtf8(const unsigned char* p, size_t length) {
  static const unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static const unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  unsigned value = p[0] & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
  if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0xFFFFFFFF;
  return value;
}

// The UTF-8 bytes as UTF-16 in which everything GBK cannot hold (broken
// sequences, characters beyond the basic plane) is already one "?".
std::wstring wideForGbk(const std::string& bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    if (p[0] < 0x80) {
      wide.push_back(static_cast<wchar_t>(p[0]));
      ++p;
      --left;
      continue;
    }
    const size_t length = utf8SequenceLength(p, left);
    const unsigned value = length > 1 ? decodeUtf8(p, length) : 0xFFFFFFFF;
    wide.push_back(value <= 0xFFFF ? static_cast<wchar_t>(value) : L'?');
    p += length;
    left -= length;
  }
  return wide;
}

std::string gbkFromWide(const std::wstring& wide) {
  if (wide.empty() || wide.size() > INT_MAX / 2) return std::string();
  const int count = static_cast<int>(wide.size());
  // No best fit: a character GBK lacks becomes "?", never a look-alike.
  const int size = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), count, nullptr, 0, "?",
                                         nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), count, &text[0], size, "?", nullptr);
  return text;
}

// The characters of a GBK piece as UTF-16; false when one of them is no
// character of code page 936.
bool wideFromGbk(const char* bytes, size_t length, std::wstring& wide) {
  if (length > INT_MAX) return false;
  const int count = static_cast<int>(length);
  const int size = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
  if (size <= 0) return false;
  const size_t at = wide.size();
  wide.resize(at + static_cast<size_t>(size));
  return ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, count, &wide[at], size) == size;
}

}  // namespace

std::string utf8ToGbk(const std::string& bytes) {
  std::string text = gbkFromWide(wideForGbk(bytes));
  return text.substr(0, std::strlen(text.c_str()));
}

std::string gbkToUtf8(const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  std::wstring wide;
  if (!wideFromGbk(text.data(), text.size(), wide)) {
    // Character by character, so that each broken byte becomes one "?".
    wide.clear();
    for (size_t at = 0; at < text.size();) {
      const size_t length = gbkCharLength(text, at);
      const size_t before = wide.size();
      if (!wideFromGbk(text.data() + at, length, wide)) {
        wide.resize(before);
        wide.push_back(L'?');
      }
      at += length;
    }
  }
  return utf8FromWide(wide);
}

}  // namespace tavrin
