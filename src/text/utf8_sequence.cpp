/*
 * Takes the length from the lead byte (1 below 0xC2 or from 0xF5) and keeps it only when every
 * continuation byte is 10xxxxxx.
 */
#include "text/utf8_sequence.h"

namespace tavrin {

size_t utf8SequenceLength(const unsigned char* p, size_t left) {
  size_t length = p[0] < 0xC2 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : p[0] < 0xF5 ? 4 : 1;
  if (length > left) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace tavrin
