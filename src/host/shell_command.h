#pragma once
// Building shell command lines from untrusted pieces.
#include <string>

namespace tavrin {

// The text as one shell word: in single quotes, with each single quote
// written as '\''. Safe for any bytes but zero.
std::string shellQuote(const std::string& text);

// The text as one word of a line typed at the Windows command prompt
// (cmd.exe) for a program that splits its command line by the C runtime's
// rules: in double quotes, inside which cmd takes & | < > ^ ( ) as they are,
// with the backslashes before the closing quote doubled. Each % and ! stands
// outside the quotes, so that every name between two of them begins with a
// quote and names no variable. A quote of the text becomes a space: cmd would
// count it however it were escaped, and what followed would be commands.
// Safe for any bytes but zero and line ends.
std::string commandPromptWord(const std::string& text);

// One word for the command shell of the system the program runs on:
// shellQuote on Linux, commandPromptWord on Windows.
std::string systemShellWord(const std::string& text);

}  // namespace tavrin
