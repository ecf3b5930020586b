// GBK conversions through iconv.
#include "text/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/utf8_sequence.h"

namespace tavrin {
namespace {

// One conversion descriptor per direction and thread: iconv_t keeps shift
// state and must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts everything; at a sequence it cannot convert, it writes "?" and
  // skips the bytes that skipLength() names.
  template <typename SkipLength>
  std::string convert(const std::string& input, SkipLength skipLength) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.reserve(input.size() + input.size() / 2);
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      int error = errno;
      out.append(buffer, sizeof buffer - outLeft);
      if (result != static_cast<size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut off at the end): one "?" for it.
      size_t skip = skipLength(reinterpret_cast<const unsigned char*>(in), inLeft);
      out.push_back('?');
      in += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// A GBK lead byte with a valid trail byte is one character; anything else is
// one broken byte.
size_t gbkSequenceLength(const unsigned char* p, size_t left) {
  if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
    return 2;
  }
  return 1;
}

std::string beforeFirstZero(const std::string& text) {
  return text.substr(0, std::strlen(text.c_str()));
}

}  // namespace

std::string utf8ToGbk(const std::string& bytes) {
  thread_local Converter converter("GBK", "UTF-8");
  return beforeFirstZero(converter.convert(bytes, utf8SequenceLength));
}

std::string gbkToUtf8(const std::string& text) {
  // ASCII is the same in both, and most texts (answers, documents) are
  // ASCII only: they need no converter.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  thread_local Converter converter("UTF-8", "GBK");
  return converter.convert(text, gbkSequenceLength);
}

}  // namespace tavrin
