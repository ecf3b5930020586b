/*
 * Converts the text up to its first zero byte to UTF-8 and appends one zero; nothing when that
 * part is empty.
 */
#include "text/text_encoding.h"

#include <cstring>

namespace tavrin {

std::string encodeUtf8WithZero(const std::string& text) {
  const std::string upToZero = text.substr(0, std::strlen(text.c_str()));
  if (upToZero.empty()) return {};
  std::string bytes = gbkToUtf8(upToZero);
  bytes.push_back('\0');
  return bytes;
}

}  // namespace tavrin
