#pragma once
// The walk over UTF-8 bytes that the GBK converters share.
#include <cstddef>

namespace tavrin {

// Length of the UTF-8 sequence at p (left bytes remain) when it is well
// formed, else 1, so that a character GBK lacks becomes one "?" and a broken
// byte becomes one "?".
size_t utf8SequenceLength(const unsigned char* p, size_t left);

}  // namespace tavrin
