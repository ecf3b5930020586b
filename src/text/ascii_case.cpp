/*
 * Lowers ASCII letters byte by byte and leaves all other bytes alone.
 */
#include "text/ascii_case.h"

namespace tavrin {

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace tavrin
