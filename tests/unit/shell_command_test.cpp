// Words of a line typed at cmd.exe, on literal bytes: whatever the text, cmd
// must neither run a part of it nor expand a variable in it, and the C
// runtime must read it back as one argument.
#include <gtest/gtest.h>

#include <string>

#include "host/shell_command.h"

namespace tavrin {
namespace {

TEST(CommandPromptWord, QuotesForTheRuntimeAndLeavesOutWhatCmdReadsInsideQuotes) {
  const struct {
    std::string text;
    std::string word;
  } cases[] = {
      {"http://a/b.m3u8", R"("http://a/b.m3u8")"},
      {"", R"("")"},
      // Inside quotes cmd takes these as they are.
      {"http://a/b?x=1&y=2|z<>(^) ;,=", R"("http://a/b?x=1&y=2|z<>(^) ;,=")"},
      // Backslashes count only before a quote, the closing one included.
      {R"(a\\b c)", R"("a\\b c")"},
      {R"(C:\dir\)", R"("C:\dir\\")"},
      // % and ! stand outside the quotes, a quote of the text is a space.
      {R"(say "hi" & x)", R"("say  hi  & x")"},
      {R"(a\"b)", R"("a\ b")"},
      {"%CD%&x", R"(""%"CD"%"&x")"},
      {"100%", R"("100"%)"},
      {R"(a\%)", R"("a\\"%)"},
      {"%CD:~0,1%", R"(""%"CD:~0,1"%)"},
      {"!x!^", R"(""!"x"!"^")"},
      {"节目%E8", R"("节目"%"E8")"},
  };
  for (const auto& c : cases) EXPECT_EQ(commandPromptWord(c.text), c.word) << c.text;
}

}  // namespace
}  // namespace tavrin
