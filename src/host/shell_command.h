#pragma once
// Building shell command lines from untrusted pieces.
#include <string>

namespace tavrin {

// The text as one shell word: in single quotes, with each single quote
// written as '\''. Safe for any bytes but zero.
std::string shellQuote(const std::string& text);

}  // namespace tavrin
