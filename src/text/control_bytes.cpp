/*
 * Writes each control byte as a percent sign and two uppercase hex digits.
 */
#include "text/control_bytes.h"

namespace tavrin {

std::string controlBytesShown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: line feed 0x0A becomes "%0A", and 0x7F becomes "%7F".
    if (byte < 0x20 || byte == 0x7f) {
      shown += '%';
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tavrin
