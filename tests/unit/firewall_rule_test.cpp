/*
 * Checks that the Windows firewall backend runs netsh twice, deleting and then adding the rule,
 * and judges the result from the add command's output alone. FakeNetsh stands in for the command
 * runner: it records each line it is given and answers with one of two canned outputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_runner.h"
#include "host/windows_firewall.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// --- Windows: the netsh command lines and their judgement, with a fake runner.

struct FakeNetsh {
  // Returned for any command line that contains " delete ", with its spaces.
  std::string deleteOutput;
  // Returned for every other line, the add command included.
  std::string addOutput;
  // Every line the backend ran, in the order it ran them.
  std::vector<std::string> commands;

  CommandRunner runner() {
    // The lambda captures this, so the FakeNetsh must outlive any backend that holds the runner.
    return [this](const std::string& line) {
      commands.push_back(line);
      return line.find(" delete ") != std::string::npos ? deleteOutput : addOutput;
    };
  }
};

TEST(WindowsFirewall, BuildsTheTwoNetshCommandLines) {
  EXPECT_EQ(firewallDeleteCommand("kqvd"), "netsh advfirewall firewall delete rule name=\"kqvd\"");
  EXPECT_EQ(firewallAddCommand("kqvd", "in", "C:\\Program Files\\Tavrin\\tavrin.exe"),
            "netsh advfirewall firewall add rule name=\"kqvd\" dir=in action=allow "
            "program=\"C:\\Program Files\\Tavrin\\tavrin.exe\"");
}

// The two error cases show that only the add output counts: a confirmation in the delete output
// does not help, and the same words in UTF-8 rather than the console's GBK do not match.
TEST(WindowsFirewall, DeletesThenAddsAndJudgesTheAddOutputByTheChineseConfirmation) {
  const std::string confirmed = utf8ToGbk("确定。\r\n");
  struct Case {
    const char* what;
    std::string deleteOutput;
    std::string addOutput;
    bool expected;
  } cases[] = {
      {"confirmed", utf8ToGbk("没有与指定标准相匹配的规则。"), confirmed, true},
      {"confirmed after other text", "", "\r\n" + confirmed, true},
      {"English netsh", "Ok.\r\n", "Ok.\r\n", false},
      {"the add could not start", confirmed, "", false},
      {"the word in UTF-8, not the console's GBK", "", "确定。", false},
  };
  for (const Case& c : cases) {
    FakeNetsh netsh{c.deleteOutput, c.addOutput, {}};
    WindowsFirewallBackend backend(netsh.runner(), "C:\\T\\t.exe");
    EXPECT_EQ(backend.ensureRule("kqvd", "in"), c.expected) << c.what;
    // Both commands are run, delete first, in every case, even when the add is judged to have
    // failed.
    EXPECT_EQ(netsh.commands, (std::vector<std::string>{
                                  "netsh advfirewall firewall delete rule name=\"kqvd\"",
                                  "netsh advfirewall firewall add rule name=\"kqvd\" dir=in action=allow "
                                  "program=\"C:\\T\\t.exe\""}))
        << c.what;
  }
}

TEST(WindowsFirewall, FindsTheConfirmationOnlyOnCharacterBoundaries) {
  // "确定" is C8B7 B6A8 in GBK; here those bytes straddle other characters.
  FakeNetsh netsh{"", "\x81\xC8\xB7\xB6\xA8\x41", {}};
  WindowsFirewallBackend backend(netsh.runner(), "C:\\t.exe");
  // A plain byte search would match at offset 1, so this is false only because the search skips
  // starts inside a two-byte character.
  EXPECT_FALSE(backend.ensureRule("kqvd", "in"));
}

}  // namespace
}  // namespace tavrin
