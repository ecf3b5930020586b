#pragma once
#include <string>

namespace tavrin {

// The text with A to Z made a to z; every other byte (those of GBK and
// UTF-8 characters too) stays as it is, whatever the locale.
std::string lowerAscii(std::string text);

}  // namespace tavrin
