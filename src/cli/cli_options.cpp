/*
 * Turns tavrin-cli's arguments into CliOptions and builds its help text from the same two tables.
 * parseCliArguments makes one pass that takes the first non-option word as the command, collects
 * the other words as positionals and records each option with its value. A second pass answers
 * --help or --version at once, then checks each option against the command and stores it. Last
 * come the checks that span several options: one way of naming the device, not both an interface
 * and an address, and the right number of operands. cliUsage reads kCommandTable and optionRules,
 * so a new command or option appears in both parsing and help.
 */
#include "cli/cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "control/renderer_control.h"
#include "os/local_addresses.h"

namespace tavrin {
namespace {

// The top of --wait's range, matching the 0 to 3600 in the error message.
constexpr double kMaxWaitSeconds = 3600;

// The commands in the order the program's help lists them, with their
// operands and what the help says of them. Commands next to each other with
// the same summary share one entry of the list.
struct CommandEntry {
  CliCommand command;
  const char* name;
  const char* operands;  // after the options in the command's usage line
  const char* summary;   // the program's help
  const char* about;     // the command's help, lines ended by newlines
};

// Pause, resume and stop share a summary, so the program's help prints them together on one line.
const CommandEntry kCommandTable[] = {
    {CliCommand::List, "list", "", "find renderers on the network",
     "Searches the network for renderers and prints them: number, name, base URL.\n"},
    {CliCommand::Push, "push", " TARGET", "have a renderer play a URL or a local file",
     "Has a renderer play TARGET, a URL or a local file. A file is served until Ctrl-C,\n"
     "with the progress of each request on standard error. A push the renderer refuses\n"
     "is tried again where another form can mend it: with DIDL-Lite metadata, or after\n"
     "Stop; --verbose logs each step. What each renderer was told is kept for the next\n"
     "push, which switches a renderer that ignored it (see 'forget').\n"},
    {CliCommand::NowPlaying, "now-playing", "", "print what a renderer plays",
     "Prints the URI the renderer reports as its current one.\n"},
    {CliCommand::Pause, "pause", "", "control what a renderer plays", "Pauses what the renderer plays.\n"},
    {CliCommand::Resume, "resume", "", "control what a renderer plays",
     "Has the renderer play again (Play at normal speed).\n"},
    {CliCommand::Stop, "stop", "", "control what a renderer plays", "Stops what the renderer plays.\n"},
    {CliCommand::Seek, "seek", " POSITION", "go to a position",
     "Has the renderer go to POSITION from the start, as h:mm:ss, m:ss or seconds.\n"},
    {CliCommand::Volume, "volume", " [LEVEL]", "set or print a renderer's volume",
     "Sets the renderer's volume to LEVEL (0 to 100), or prints it without LEVEL.\n"},
    {CliCommand::Mute, "mute", " on|off", "mute a renderer, or not",
     "Mutes the renderer, or turns the sound on again.\n"},
    {CliCommand::Status, "status", "", "print a renderer's state, URI, position and volume",
     "Prints what the renderer does, one field a line: state, uri, position,\n"
     "duration, volume (\"-\" for what it does not say).\n"},
    {CliCommand::Sniff, "sniff", "", "record the URLs that phone apps cast",
     "Announces a renderer that phone apps can cast to, and prints every URL cast to it\n"
     "as \"N<TAB>URL\" until Ctrl-C.\n"},
    {CliCommand::Forget, "forget", "", "forget what pushes told the renderers",
     "Forgets the URL each renderer was last pushed, which the next push compares with\n"
     "what the renderer plays: for every renderer, or the one named by --name.\n"},
};

// nullptr for a command not in the table, such as None; cliUsage takes that as the request for the
// program's help.
const CommandEntry* findCommand(CliCommand command) {
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

// The commands that act on one device.
const std::vector<CliCommand> kOnDevice = {CliCommand::Push,   CliCommand::NowPlaying, CliCommand::Pause,
                                           CliCommand::Resume, CliCommand::Stop,       CliCommand::Seek,
                                           CliCommand::Volume, CliCommand::Mute,       CliCommand::Status};

// Names must match exactly, with case.
bool parseCommand(const std::string& word, CliCommand& command) {
  for (const CommandEntry& entry : kCommandTable) {
    if (word == entry.name) {
      command = entry.command;
      return true;
    }
  }
  return false;
}

bool parseIndex(const std::string& text, int& index) {
  // At most six digits, so atoi cannot overflow; leading zeros are accepted, so "007" gives 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
  index = std::atoi(text.c_str());
  // "0" and "000" are rejected, because devices are numbered from 1.
  return index >= 1;
}

bool parseSeconds(const std::string& text, double& seconds) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  seconds = std::strtod(text.c_str(), &end);
  // strtod also accepts forms such as "1.5" or "1e2"; errno catches overflow, *end catches
  // trailing text, isfinite rules out inf and nan, and the range checks reject "-1" or "3601".
  return errno == 0 && *end == '\0' && std::isfinite(seconds) && seconds >= 0 && seconds <= kMaxWaitSeconds;
}

// Where the help's summaries begin: behind the command names, and behind
// the options and their values.
constexpr size_t kCommandColumn = 15;
// Also the indent of the second help line of sniff's --json.
constexpr size_t kOptionColumn = 21;

// The options, the commands that take them and their line in those
// commands' help, in the help's order. An option stands once for each
// meaning it has: --json, say, gives other records in each command.
struct OptionRule {
  const char* name;
  // nullptr marks a flag; a value given to it with "=" is a usage error.
  const char* value;                 // its name in the help; nullptr: takes no value
  // Several rules with the same name may each list different commands.
  std::vector<CliCommand> commands;  // empty: every command (a shared option)
  std::string help;                  // empty: in no command's help
};

const std::vector<OptionRule>& optionRules() {
  // The default is printed as a whole number of seconds.
  static const std::string defaultWait = " (default " + std::to_string(static_cast<int>(kDefaultWaitSeconds)) + ")";
  // Built once, on first use. --name and --wait appear more than once with different commands;
  // findRule returns the first, which is enough because rules with the same name agree on whether
  // they take a value.
  static const std::vector<OptionRule> rules = {
      {"--device", "N", kOnDevice, "the N-th device of 'tavrin-cli list'"},
      {"--name", "NAME", kOnDevice, "the device with exactly this friendly name"},
      {"--name", "NAME", {CliCommand::Forget}, "only the device with exactly this friendly name"},
      {"--wait", "SECONDS", kOnDevice, "the longest wait for the device" + defaultWait},
      {"--wait", "SECONDS", {CliCommand::List}, "how long to wait for answers" + defaultWait},
      {"--name", "NAME", {CliCommand::Sniff},
       "the renderer's friendly name (default \"" + CliOptions().rendererName + "\")"},
      {"--json", nullptr, {CliCommand::List}, "one JSON array of the device records"},
      {"--json", nullptr, {CliCommand::Status}, "one JSON object; the volume only when it says one"},
      {"--json", nullptr, {CliCommand::Sniff},
       "one JSON object per line: index, url, time (UTC), sender,\n" + std::string(kOptionColumn, ' ') +
           "userAgent, title, protocolInfo (\"\" when the cast did not say)"},
      {"--m3u", "FILE", {CliCommand::Sniff}, "also append each capture to the M3U playlist FILE"},
      {"--complete", nullptr, {CliCommand::Sniff}, "also offer ConnectionManager and RenderingControl"},
      {"--interface", "NAME", {}, "use the address of this network interface"},
      {"--address", "A.B.C.D", {}, "use this local address (for search answers and media URLs)"},
      {"--verbose", nullptr, {}, "log datagrams, devices found and HTTP requests on standard error"},
      {"--help", nullptr, {}, "show this help"},
      // Named in the program's help only.
      {"--version", nullptr, {}, ""},
  };
  return rules;
}

// First rule with the name, or nullptr for an unknown option.
const OptionRule* findRule(const std::string& name) {
  for (const OptionRule& rule : optionRules()) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

bool listsCommand(const OptionRule& rule, CliCommand command) {
  for (CliCommand c : rule.commands) {
    if (c == command) return true;
  }
  return false;
}

// Whether the command takes the option in any of its meanings.
bool applies(const std::string& name, CliCommand command) {
  // Checks every rule with the name, so --name counts for sniff even though findRule returned the
  // device-command rule.
  for (const OptionRule& rule : optionRules()) {
    if (name == rule.name && (rule.commands.empty() || listsCommand(rule, command))) return true;
  }
  return false;
}

// One line of the help: the words, then the summary from the column on; on
// a line of its own when the words reach into the column.
std::string withSummary(const std::string& words, const std::string& summary, size_t column) {
  // Keeps at least two spaces before the summary: "  now-playing" is 13 characters, so at column
  // 15 it gets two spaces, while anything over 13 puts the summary on the next line, indented to
  // the column.
  if (words.size() + 2 > column) return words + "\n" + std::string(column, ' ') + summary + "\n";
  return words + std::string(column - words.size(), ' ') + summary + "\n";
}

CliParseResult usageError(const std::string& text) {
  // Only the error is set, the rest keeps its defaults.
  CliParseResult result;
  result.error = text;
  return result;
}

// The value a control command takes: seek's time, volume's level (none:
// print it), mute's on or off.
bool parseControlValue(CliCommand command, const std::vector<std::string>& positionals, CliOptions& options,
                       std::string& error) {
  const std::string name = cliCommandName(command);
  // A bool converted to a count: one operand allowed for seek, volume and mute, none for the other
  // commands.
  const size_t allowed = command == CliCommand::Seek || command == CliCommand::Volume || command == CliCommand::Mute;
  if (positionals.size() > allowed) {
    // The first extra operand is the one named in the message.
    error = name + ": unexpected argument '" + positionals[allowed] + "'";
    return false;
  }
  if (command == CliCommand::Seek &&
      (positionals.empty() || !parsePlaybackTime(positionals[0], options.seekSeconds))) {
    error = "seek needs a position: h:mm:ss or seconds";
    return false;
  }
  if (command == CliCommand::Volume && !positionals.empty()) {
    const std::string& level = positionals[0];
    // At most three digits, so atoi cannot overflow; "100" passes, "101" and "1000" fail, and
    // "007" gives 7.
    if (level.empty() || level.size() > 3 || level.find_first_not_of("0123456789") != std::string::npos ||
        std::atoi(level.c_str()) > 100) {
      error = "volume needs a level from 0 to 100";
      return false;
    }
    options.volume = std::atoi(level.c_str());
  }
  if (command == CliCommand::Mute) {
    if (positionals.empty() || (positionals[0] != "on" && positionals[0] != "off")) {
      error = "mute needs on or off";
      return false;
    }
    // Anything but exactly "on" or "off" was rejected above, so this is true only for "on".
    options.mute = positionals[0] == "on";
  }
  return true;
}

}  // namespace

bool actsOnDevice(CliCommand command) {
  for (CliCommand c : kOnDevice) {
    if (c == command) return true;
  }
  return false;
}

std::string cliCommandName(CliCommand command) {
  const CommandEntry* entry = findCommand(command);
  // An empty name for a command that is not in the table.
  return entry ? entry->name : "";
}

CliParseResult parseCliArguments(const std::vector<std::string>& arguments) {
  CliOptions options;
  std::vector<std::string> positionals;
  // Options are checked against the command once it is known, so that they
  // may stand before or after it.
  std::vector<std::pair<const OptionRule*, std::string>> given;
  bool nameGiven = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Words not starting with "--", including "-" and single-dash words, are operands, as is every
    // word after "--".
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      // Only the first such word, before any operand and not after "--", is taken as the command;
      // with "--" before the command, the command stays None and parsing fails with "no command
      // given".
      if (options.command == CliCommand::None && positionals.empty() && !optionsEnded) {
        if (!parseCommand(argument, options.command)) return usageError("unknown command '" + argument + "'");
      } else {
        positionals.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--wait=5" splits at the first "="; without "=", a value is taken from the next argument.
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRule* rule = findRule(name);
    if (!rule) return usageError("unknown option '" + name + "'");
    std::string value;
    if (rule->value) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken as it is, even one that looks like an option: "--name --json"
        // names a device "--json".
        value = arguments[++i];
      } else {
        return usageError("option " + name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      return usageError("option " + name + " takes no value");
    }
    given.emplace_back(rule, value);
  }

  // Help and version are looked for before any option is checked against the command, so "--help"
  // works even next to options the command does not take.
  for (const auto& [rule, value] : given) {
    const std::string name = rule->name;
    if (name == "--help") options.help = true;
    if (name == "--version") options.version = true;
  }
  if (options.help || options.version) {
    CliParseResult result;
    result.ok = true;
    result.options = options;
    // The command may still be None here, in which case cliUsage prints the program's help.
    return result;
  }
  if (options.command == CliCommand::None) return usageError("no command given");

  const std::string command = cliCommandName(options.command);
  // Options are applied in order, so a repeated option keeps its last value, for example "--wait 1
  // --wait 2" waits 2 seconds.
  for (const auto& [rule, value] : given) {
    const std::string name = rule->name;
    if (!applies(name, options.command)) return usageError(command + " takes no option " + name);
    if (name == "--verbose") options.verbose = true;
    if (name == "--json") options.json = true;
    if (name == "--complete") options.complete = true;
    if (name == "--m3u") {
      // An empty value passes the first pass when given as "--m3u=", so it is rejected here.
      if (value.empty()) return usageError("option --m3u needs a file");
      options.m3uPath = value;
    }
    if (name == "--interface") {
      if (value.empty()) return usageError("option --interface needs an interface name");
      options.interfaceName = value;
    }
    if (name == "--address") {
      if (!isDottedIpv4(value)) return usageError("option --address needs an address like 192.168.1.10");
      options.address = value;
    }
    // parseSeconds writes into waitSeconds before the range check, but a failure returns the usage
    // error at once.
    if (name == "--wait" && !parseSeconds(value, options.waitSeconds)) {
      return usageError("option --wait needs seconds from 0 to 3600");
    }
    if (name == "--device" && !parseIndex(value, options.deviceIndex)) {
      return usageError("option --device needs a device number from 1 on (see 'tavrin-cli list')");
    }
    if (name == "--name") {
      if (value.empty()) return usageError("option --name needs a name");
      nameGiven = true;
      // The same option names the announced renderer for sniff, and the device to act on or forget
      // for the other commands.
      if (options.command == CliCommand::Sniff) {
        options.rendererName = value;
      } else {
        options.deviceName = value;
      }
    }
  }
  if (!options.interfaceName.empty() && !options.address.empty()) {
    return usageError("give either --interface or --address, not both");
  }

  if (actsOnDevice(options.command)) {
    const bool byIndex = options.deviceIndex > 0;
    // One comparison catches both errors, neither way of naming the device and both.
    if (byIndex == nameGiven) return usageError(command + " needs one of --device N or --name NAME");
  }
  // The control commands take up their own operands; push and now-playing go on to the count check
  // below.
  if (actsOnDevice(options.command) && options.command != CliCommand::Push &&
      options.command != CliCommand::NowPlaying) {
    std::string error;
    if (!parseControlValue(options.command, positionals, options, error)) return usageError(error);
    positionals.clear();
  }
  const size_t wantedPositionals = options.command == CliCommand::Push ? 1 : 0;
  // Only push wants an operand, so only push can get this message.
  if (positionals.size() < wantedPositionals) return usageError("push needs a URL or a file to push");
  if (positionals.size() > wantedPositionals) {
    return usageError(command + ": unexpected argument '" + positionals[wantedPositionals] + "'");
  }
  if (options.command == CliCommand::Push) options.target = positionals[0];

  CliParseResult result;
  result.ok = true;
  result.options = options;
  return result;
}

std::string cliUsage(CliCommand command) {
  const CommandEntry* entry = findCommand(command);
  // With no entry the program's help lists the commands, grouping neighbours that share a summary.
  if (!entry) {
    std::string commands;
    std::string names;
    for (size_t i = 0; i < std::size(kCommandTable); ++i) {
      const CommandEntry& c = kCommandTable[i];
      names += names.empty() ? "  " : ", ";
      names += c.name;
      // A group ends at the last entry or where the next summary differs; pause, resume and stop,
      // for example, come out as "  pause, resume, stop".
      const bool last = i + 1 == std::size(kCommandTable) || std::string(c.summary) != kCommandTable[i + 1].summary;
      if (last) {
        commands += withSummary(names, c.summary, kCommandColumn);
        names.clear();
      }
    }
    return "Usage: tavrin-cli COMMAND [OPTIONS]\n"
           "Commands:\n" +
           commands + "'tavrin-cli COMMAND --help' shows a command's options; --version the version.\n";
  }
  std::string usage = std::string("Usage: tavrin-cli ") + entry->name;
  std::string own;
  std::string shared;
  for (const OptionRule& rule : optionRules()) {
    // Skips rules with no help, such as --version, and rules for other commands.
    if (rule.help.empty() || !(rule.commands.empty() || listsCommand(rule, command))) continue;
    const std::string form = std::string(rule.name) + (rule.value ? std::string(" ") + rule.value : "");
    (rule.commands.empty() ? shared : own) += withSummary("  " + form, rule.help, kOptionColumn);
    // Shared options are listed under their own heading but left out of the usage line.
    if (rule.commands.empty()) continue;
    // A device is named one of two ways, one of which must be given.
    if (actsOnDevice(command) && std::string(rule.name) == "--device") {
      usage += " (" + form;
    } else if (actsOnDevice(command) && std::string(rule.name) == "--name") {
      usage += " | " + form + ")";
    } else {
      usage += " [" + form + "]";
    }
  }
  // The operands follow the options, then the command's text, its own options and the shared ones.
  return usage + entry->operands + "\n" + entry->about + own + "Shared options:\n" + shared;
}

}  // namespace tavrin
