/*
 * Tests the Linux firewall backend against fake ufw, firewall-cmd, nft and systemctl shell scripts
 * written into a temporary directory. Each fake appends its name and arguments to a shared "calls"
 * file, so a test can compare the exact sequence of commands issued along with whether the ports
 * were opened. expectFrontEnds runs a table of cases on a fresh FakeHost each, either in the test
 * process or in a forked child that has dropped to an ordinary user. The same fake directories
 * also serve the tests of the system tool lookup; the nft ruleset parser and programPath are
 * tested as well.
 */
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_runner.h"
#include "host/linux_firewall.h"
#include "host/nft_ruleset.h"
#include "host/program_path.h"
#include "host/system_tool.h"
#include "fixtures/command_time_limit.h"
#include "fixtures/temporary_path.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// --- Linux: fake front-ends in a temporary "sbin" directory that stands for
// /usr/sbin and /sbin, and a fake systemctl in another that is the whole PATH,
// so the host's real firewall tools and services can never be reached.

// The ordinary user the step is run as when it must see the host as one.
constexpr uid_t kNobody = 65534;

class FakeHost {
 public:
  // Mode 0755 lets the ordinary user of ensureAsOrdinaryUser reach and run the fakes.
  FakeHost() : scratch_("tavrin-firewall") {
    // Readable by the ordinary user, and "calls" writable by it.
    ::chmod(dir().c_str(), 0755);
    ::mkdir(bin().c_str(), 0755);
    ::mkdir(sbin().c_str(), 0755);
    // World-writable so a fake run by the ordinary user can still append its call.
    scratch_.write("calls", "", 0666);
    scratch_.setPath(bin());
  }

  const std::string& dir() const { return scratch_.dir(); }
  std::string bin() const { return dir() + "/bin"; }
  std::string sbin() const { return dir() + "/sbin"; }

  // A fake tool in sbin (systemctl: in bin): records its arguments in
  // "calls", then runs body, in which $D is the host's directory.
  void tool(const std::string& name, const std::string& body) const {
    // The call is logged before body runs, so a tool that fails, hangs or is killed still appears
    // in calls. D is quoted in single quotes, so the directory path is taken literally by the
    // shell. systemctl goes to bin, reached through PATH; the others go to sbin, which is passed
    // to the backend as its system directory.
    scratch_.write((name == "systemctl" ? "bin/" : "sbin/") + name,
                   "#!/bin/sh\nD='" + dir() + "'\nprintf '%s\\n' \"" + name + " $*\" >> \"$D/calls\"\n" + body + "\n",
                   0755);
  }

  void file(const std::string& name, const std::string& text) const { scratch_.write(name, text); }

  std::vector<std::string> calls() const { return scratch_.lines("calls"); }

  // Prefix match against each recorded line, e.g. "ufw allow" matches "ufw allow in proto tcp
  // ...".
  bool called(const std::string& start) const {
    for (const std::string& line : calls()) {
      if (line.compare(0, start.size(), start) == 0) return true;
    }
    return false;
  }

  bool ensure(const std::string& ruleName = "kqvd", const std::string& direction = "in") const {
    // The backend is given only sbin as the system tool directory.
    return LinuxFirewallBackend({sbin()}).ensureRule(ruleName, direction);
  }

  // ensure() in a child process that runs as an ordinary user: 1 for true,
  // 0 for false, -1 when the child could not become that user.
  int ensureAsOrdinaryUser() const {
    // The child drops to kNobody only when it runs as root; otherwise it keeps the current user,
    // who is already an ordinary one.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Groups and gid must change before setuid, since once uid is no longer 0 the process can no
      // longer change them; exit code 3 marks a failed drop.
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(3);
      }
      ::_exit(ensure() ? 0 : 1);
    }
    int status = 0;
    // -1 covers a failed fork or wait, a child that did not exit normally and exit code 3; 0 and 1
    // are the only other codes the child uses.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return WEXITSTATUS(status) == 0 ? 1 : 0;
  }

 private:
  testing::TemporaryPath scratch_;
};

using Calls = std::vector<std::string>;

struct FakeTool {
  const char* name;
  std::string body;
};

// Reports an active state; deletes print a not-found message yet exit 0, so the backend goes on to
// the allows.
const char kUfwActive[] = R"sh(case "$1" in
  status) echo "Status: active"; echo; echo "To Action From" ;;
  allow) echo "Rule added"; echo "Rule added (v6)" ;;
  delete) echo "Could not delete non-existent rule" ;;
esac)sh";

// The input chain drops by default and holds one rule commented "kqvd" at handle 7, the rule the
// nft case deletes before inserting its own.
const char kDroppingRuleset[] = R"sh(table inet filter { # handle 3
	set trusted { # handle 4
		type ipv4_addr
		elements = { 10.0.0.1,
			     10.0.0.2 }
	}
	chain input { # handle 1
		type filter hook input priority filter; policy drop;
		iif "lo" accept # handle 5
		tcp dport 16789-16798 accept comment "kqvd" # handle 7
		tcp dport 22 accept comment "ssh from anywhere" # handle 8
	}
	chain output { # handle 2
		type filter hook output priority filter; policy accept;
	}
}
)sh";

// nft listing the file "ruleset" as root would.
const char kNftListsRuleset[] =
    "[ \"$1\" = -a ] && while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"$D/ruleset\" && exit 0";

// An input chain that accepts by default and has no rules, so nftables counts as not filtering.
const char kNftAccepting[] =
    "printf 'table inet filter { # handle 1\\n\\tchain input { # handle 1\\n"
    "\\t\\ttype filter hook input priority filter; policy accept;\\n\\t}\\n}\\n'";

// A host with the tools and the dropping ruleset in its file, asked to open
// the ports: its answer (1 yes, 0 no) and every call the tools saw.
struct FrontEndCase {
  const char* what;
  std::vector<FakeTool> tools;
  // Cases expect 1 or 0; the -1 of a failed privilege drop matches neither and fails the case.
  int expected;
  Calls calls;
};

enum class AskedBy { Root, OrdinaryUser };

// A new FakeHost per case, so calls and tools never carry over between cases.
void expectFrontEnds(const std::vector<FrontEndCase>& cases, AskedBy asker) {
  for (const FrontEndCase& c : cases) {
    FakeHost host;
    host.file("ruleset", kDroppingRuleset);
    for (const FakeTool& tool : c.tools) host.tool(tool.name, tool.body);
    // The value is checked before the calls, so a case that fails reports both mismatches.
    EXPECT_EQ(asker == AskedBy::Root ? (host.ensure() ? 1 : 0) : host.ensureAsOrdinaryUser(), c.expected) << c.what;
    EXPECT_EQ(host.calls(), c.calls) << c.what;
  }
}

// ufw, firewall-cmd and nft are asked in that order. A front-end whose state cannot be read
// refuses the change, and so does one whose output and exit status disagree (firewall-cmd printing
// "not running" with exit 0).
TEST(LinuxFirewall, ReadsTheStateOfEachInstalledFrontEndAsRoot) {
  expectFrontEnds(
      {
          {"no firewall tool installed", {}, 1, {}},
          {"every front-end inactive",
           {{"ufw", "echo 'Status: inactive'"}, {"firewall-cmd", "echo 'not running'; exit 252"}, {"nft", kNftAccepting}},
           1,
           {"ufw status", "firewall-cmd --state", "nft -a list ruleset"}},
          {"ufw refuses to tell",
           {{"ufw", "echo 'ERROR: You need to be root to run this script' >&2; exit 1"}},
           0,
           {"ufw status"}},
          {"ufw prints an active state but fails", {{"ufw", "echo 'Status: active'; exit 1"}}, 0, {"ufw status"}},
          {"firewalld prints that it is not running but exits as if it were",
           {{"firewall-cmd", "echo 'not running'"}},
           0,
           {"firewall-cmd --state"}},
      },
      AskedBy::Root);
}

// The first active front-end is the only one changed: with ufw active, nft is never called. Old
// rules are removed before the new ones are added.
TEST(LinuxFirewall, ReplacesTheRulesOfTheFirstActiveFrontEnd) {
  expectFrontEnds(
      {
          {"ufw",
           {{"ufw", kUfwActive}, {"nft", "echo should not be asked; exit 1"}},
           1,
           {
               "ufw status",
               "ufw delete allow in proto tcp to any port 16789:16798",
               "ufw delete allow in proto tcp to any port 18889:18898",
               "ufw delete allow in proto udp to any port 1900",
               "ufw allow in proto tcp to any port 16789:16798 comment kqvd",
               "ufw allow in proto tcp to any port 18889:18898 comment kqvd",
               "ufw allow in proto udp to any port 1900 comment kqvd",
           }},
          {"firewalld: a permanent service, and the ports opened now",
           {{"ufw", "echo 'Status: inactive'"}, {"firewall-cmd", "[ \"$1\" = --state ] && echo running; exit 0"}},
           1,
           {
               "ufw status",
               "firewall-cmd --state",
               "firewall-cmd --permanent --remove-service=kqvd",
               "firewall-cmd --permanent --delete-service=kqvd",
               "firewall-cmd --remove-port=16789-16798/tcp --remove-port=18889-18898/tcp --remove-port=1900/udp",
               "firewall-cmd --permanent --new-service=kqvd",
               "firewall-cmd --permanent --service=kqvd --add-port=16789-16798/tcp",
               "firewall-cmd --permanent --service=kqvd --add-port=18889-18898/tcp",
               "firewall-cmd --permanent --service=kqvd --add-port=1900/udp",
               "firewall-cmd --permanent --add-service=kqvd",
               "firewall-cmd --add-port=16789-16798/tcp --add-port=18889-18898/tcp --add-port=1900/udp",
           }},
          {"nftables: first in the filtering input chain",
           {{"nft", std::string(kNftListsRuleset) + "; exit 0"}},
           1,
           {
               "nft -a list ruleset",
               "nft delete rule inet filter input handle 7",
               "nft insert rule inet filter input tcp dport 16789-16798 accept comment \"kqvd\"",
               "nft insert rule inet filter input tcp dport 18889-18898 accept comment \"kqvd\"",
               "nft insert rule inet filter input udp dport 1900 accept comment \"kqvd\"",
           }},
      },
      AskedBy::Root);
}

TEST(LinuxFirewall, FailsWhenTheActiveFrontEndRefusesTheChange) {
  // Failing deletes do not stop the sequence; the first allow that fails ends it.
  const Calls ufwUpToTheFirstAllow = {
      "ufw status",
      "ufw delete allow in proto tcp to any port 16789:16798",
      "ufw delete allow in proto tcp to any port 18889:18898",
      "ufw delete allow in proto udp to any port 1900",
      "ufw allow in proto tcp to any port 16789:16798 comment kqvd",
  };
  // In each case the change stops at the first command the front-end refuses, and the answer is 0.
  expectFrontEnds(
      {
          {"ufw needs root",
           {{"ufw", R"sh(case "$1" in status) echo "Status: active" ;; *) echo "ERROR: You need to be root" >&2; exit 1 ;; esac)sh"}},
           0,
           ufwUpToTheFirstAllow},
          {"ufw says the rule was added but fails",
           {{"ufw", R"sh(case "$1" in status) echo "Status: active" ;; *) echo "Rule added"; exit 1 ;; esac)sh"}},
           0,
           ufwUpToTheFirstAllow},
          {"ufw says the rule was added, then is killed",
           {{"ufw", R"sh(case "$1" in status) echo "Status: active" ;; *) echo "Rule added"; kill -9 0 ;; esac)sh"}},
           0,
           // The killed delete takes the shell of the other deletes with it.
           {"ufw status", "ufw delete allow in proto tcp to any port 16789:16798",
            "ufw allow in proto tcp to any port 16789:16798 comment kqvd"}},
          {"firewalld refuses",
           {{"firewall-cmd",
             R"sh([ "$1" = --state ] && echo running && exit 0; echo "Authorization failed." >&2; exit 11)sh"}},
           0,
           {"firewall-cmd --state", "firewall-cmd --permanent --remove-service=kqvd",
            "firewall-cmd --permanent --delete-service=kqvd",
            "firewall-cmd --remove-port=16789-16798/tcp --remove-port=18889-18898/tcp --remove-port=1900/udp",
            "firewall-cmd --permanent --new-service=kqvd"}},
          {"nftables refuses",
           {{"nft",
             std::string(kNftListsRuleset) + "; echo 'Error: Could not process rule: Operation not permitted' >&2; exit 1"}},
           0,
           {"nft -a list ruleset", "nft delete rule inet filter input handle 7",
            "nft insert rule inet filter input tcp dport 16789-16798 accept comment \"kqvd\""}},
      },
      AskedBy::Root);
}

// Where ufw or nft refuse an ordinary user, their systemd services are asked instead: any active,
// starting or unknown state refuses. Only installed tools' services are named, and a firewall-cmd
// that reports "not running" with exit 252 needs no systemctl.
TEST(LinuxFirewall, JudgesWhatAnOrdinaryUserCannotReadByTheServices) {
  const FakeTool ufwNeedsRoot{"ufw", "echo 'ERROR: You need to be root to run this script' >&2; exit 1"};
  const FakeTool nftNotPermitted{"nft", "echo 'Error: Operation not permitted' >&2; exit 1"};
  // "--" ends systemctl's options before the unit names.
  const char kAsked[] = "systemctl is-active -- ufw.service nftables.service";
  expectFrontEnds(
      {
          {"neither service active",
           {ufwNeedsRoot, nftNotPermitted, {"systemctl", "echo inactive; echo failed; exit 3"}},
           1,
           {"ufw status", "nft -a list ruleset", kAsked}},
          {"nftables active",
           {ufwNeedsRoot, nftNotPermitted, {"systemctl", "echo inactive; echo active; exit 0"}},
           0,
           {"ufw status", "nft -a list ruleset", kAsked}},
          {"ufw starting",
           {ufwNeedsRoot, nftNotPermitted, {"systemctl", "echo activating; echo inactive; exit 3"}},
           0,
           {"ufw status", "nft -a list ruleset", kAsked}},
          {"systemd cannot be asked",
           {ufwNeedsRoot, nftNotPermitted,
            {"systemctl", "echo 'System has not been booted with systemd as init system (PID 1).' >&2; exit 1"}},
           0,
           {"ufw status", "nft -a list ruleset", kAsked}},
          {"no systemctl at all", {ufwNeedsRoot}, 0, {"ufw status"}},
          {"systemctl prints an inactive service but fails",
           {ufwNeedsRoot, {"systemctl", "echo inactive; exit 1"}},
           0,
           {"ufw status", "systemctl is-active -- ufw.service"}},
          {"firewalld tells an ordinary user that it is not running",
           {{"firewall-cmd", "echo 'not running'; exit 252"}, {"systemctl", "echo active; exit 0"}},
           1,
           {"firewall-cmd --state"}},
          {"no firewall tool installed", {{"systemctl", "echo active; exit 0"}}, 1, {}},
      },
      AskedBy::OrdinaryUser);
}

TEST(LinuxFirewall, FailsWhenAFrontEndHangs) {
  // Tool runs are limited to 300 ms, so the endless ufw loop must be ended and ensure must fail
  // well within 5 s.
  testing::CommandTimeLimit limit(std::chrono::milliseconds(300));
  FakeHost host;
  // The fake loops forever after logging its call.
  host.tool("ufw", "while :; do :; done");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.ensure());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A direction other than "in", a name with quotes or shell characters and an empty name are all
// refused before any rule is deleted or added.
TEST(LinuxFirewall, OpensOnlyIncomingTrafficAndOnlyUnderAPlainName) {
  FakeHost host;
  host.tool("ufw", kUfwActive);
  EXPECT_FALSE(host.ensure("kqvd", "out"));
  EXPECT_FALSE(host.ensure("a'b; rm -rf x", "in"));
  EXPECT_FALSE(host.ensure("", "in"));
  EXPECT_FALSE(host.called("ufw allow"));
  EXPECT_FALSE(host.called("ufw delete"));
}

// Leaves a "both" in sbin and moves a copy into bin, which is the PATH, so the tool exists in both
// places and the PATH copy must win.
TEST(SystemTool, IsFoundInPathFirstThenInTheSystemToolDirectories) {
  FakeHost host;
  host.tool("both", "");
  // Moved out of sbin so the second tool() call can write "both" there again.
  std::rename((host.sbin() + "/both").c_str(), (host.bin() + "/both").c_str());
  host.tool("both", "");
  host.tool("only-sbin", "");
  host.file("sbin/not-executable", "#!/bin/sh\n");
  ::mkdir((host.sbin() + "/a-directory").c_str(), 0755);
  // A directory that does not exist is skipped without failing the search.
  const std::vector<std::string> directories = {host.dir() + "/missing", host.sbin()};
  EXPECT_EQ(findSystemTool("both", directories), host.bin() + "/both");
  EXPECT_EQ(findSystemTool("only-sbin", directories), host.sbin() + "/only-sbin");
  EXPECT_EQ(findSystemTool("only-sbin", {}), "");
  EXPECT_EQ(findSystemTool("not-executable", directories), "");
  EXPECT_EQ(findSystemTool("a-directory", directories), "");
  // A name containing a slash is not looked up, even if the path under a searched directory
  // exists.
  EXPECT_EQ(findSystemTool("sbin/only-sbin", {host.dir()}), "");
  EXPECT_EQ(findSystemTool("", directories), "");
  // An empty PATH entry would be the current directory: it is not searched.
  ::setenv("PATH", (":" + host.bin()).c_str(), 1);
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(host.sbin().c_str()), 0);
  // only-sbin is found neither through PATH nor, with no directories given, anywhere else.
  EXPECT_EQ(findSystemTool("only-sbin", {}), "");
  ASSERT_EQ(::chdir(previous), 0);
}

TEST(NftRuleset, FindsInputChainsThatDropAndTheirCommentedRules) {
  // Four chains: inet filter input and output, netdev edge input and ip nat input. The set in the
  // filter table is not taken for a chain.
  std::vector<NftChain> chains = parseNftRuleset(std::string(kDroppingRuleset) +
                                                 "table netdev edge { # handle 9\n"
                                                 "\tchain input { # handle 1\n"
                                                 "\t\ttype filter hook ingress device \"eth0\" priority 0; policy drop;\n"
                                                 "\t}\n"
                                                 "}\n"
                                                 "table ip nat { # handle 10\n"
                                                 "\tchain input { # handle 1\n"
                                                 "\t\ttype nat hook input priority 100; policy accept;\n"
                                                 "\t\ttcp dport 1 reject # handle 3\n"
                                                 "\t}\n"
                                                 "}\n");
  ASSERT_EQ(chains.size(), 4u);
  EXPECT_EQ(chains[0].family, "inet");
  EXPECT_EQ(chains[0].table, "filter");
  EXPECT_EQ(chains[0].name, "input");
  EXPECT_TRUE(filtersIncoming(chains[0]));
  ASSERT_EQ(chains[0].rules.size(), 3u);
  EXPECT_EQ(chains[0].rules[1].handle, 7);
  EXPECT_EQ(chains[0].rules[1].comment, "kqvd");
  EXPECT_EQ(chains[0].rules[2].comment, "ssh from anywhere");
  EXPECT_FALSE(filtersIncoming(chains[1]));  // output hook
  EXPECT_FALSE(filtersIncoming(chains[2]));  // netdev ingress
  EXPECT_TRUE(filtersIncoming(chains[3]));   // a reject rule filters too
  // Malformed text yields no chains rather than a partial result.
  EXPECT_TRUE(parseNftRuleset("garbage {\n}}}\n\n{").empty());
}

TEST(ProgramPath, IsTheRealPathOfThisExecutable) {
  // Absolute, named after this test binary and executable by the current user.
  std::string path = programPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/')), "/firewall_rule_posix_test");
  EXPECT_EQ(::access(path.c_str(), X_OK), 0);
}

}  // namespace
}  // namespace tavrin
