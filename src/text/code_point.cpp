/*
 * Converts between code points and GBK by way of UTF-8: a code point is encoded to UTF-8 here and
 * handed to utf8ToGbk, and a GBK pair goes through gbkToUtf8 and is decoded back here. Each
 * failure yields a question mark, as text or as its code point.
 */
#include "text/code_point.h"

#include "text/text_encoding.h"

namespace tavrin {
namespace {

constexpr unsigned kQuestionMark = '?';

// Surrogates D800 to DFFF and values above 10FFFF have no UTF-8 form, so they are refused before
// encoding.
bool isCharacter(unsigned codePoint) {
  return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

std::string toUtf8(unsigned codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // Example: 0x4E2D gives E4 B8 AD, built from its top four bits, then its middle six and its
    // low six.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// The first code point of well-formed UTF-8 bytes.
unsigned firstCodePoint(const std::string& utf8) {
  if (utf8.empty()) return kQuestionMark;
  auto lead = static_cast<unsigned char>(utf8[0]);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8.size() < length) return kQuestionMark;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  unsigned codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  return codePoint;
}

}  // namespace

std::string codePointToGbk(unsigned codePoint) {
  if (codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
  if (!isCharacter(codePoint)) return "?";
  std::string gbk = utf8ToGbk(toUtf8(codePoint));
  return gbk.empty() ? "?" : gbk;
}

unsigned gbkCharToCodePoint(const std::string& character) {
  // Any other single byte, such as a lone lead byte, fails the size check below.
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
    return static_cast<unsigned char>(character[0]);
  }
  if (character.size() != 2) return kQuestionMark;
  std::string utf8 = gbkToUtf8(character);
  unsigned codePoint = firstCodePoint(utf8);
  // A pair GBK leaves unassigned converts to "?" already; a pair that turns
  // into more than one character is no single GBK character.
  return utf8.size() == toUtf8(codePoint).size() ? codePoint : kQuestionMark;
}

}  // namespace tavrin
