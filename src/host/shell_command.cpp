/*
 * Quotes a text as one shell word: POSIX style in single quotes, or cmd style in double quotes.
 * The style is chosen by the platform at compile time.
 */
#include "host/shell_command.h"

namespace tavrin {

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // For example, it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string commandPromptWord(const std::string& text) {
  std::string word = "\"";
  bool quoted = true;
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '"') c = ' ';
    const bool outside = c == '%' || c == '!';
    // For example, a%b becomes "a"%"b". A run of % and ! stands outside the quotes, and the next
    // other character reopens them; the empty text gives "".
    if (outside && quoted) {
      // The backslashes before the closing quote doubled, so that they do
      // not escape it.
      word.append(backslashes, '\\');
      word += '"';
      quoted = false;
    } else if (!outside && !quoted) {
      word += '"';
      quoted = true;
    }
    word += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  if (quoted) {
    word.append(backslashes, '\\');
    word += '"';
  }
  return word;
}

std::string systemShellWord(const std::string& text) {
#ifdef _WIN32
  return commandPromptWord(text);
#else
  return shellQuote(text);
#endif
}

}  // namespace tavrin
