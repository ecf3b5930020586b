#pragma once
// The command line of tavrin-cli: subcommands, their options and the shared
// ones, parsed into one record. Parsing touches nothing else, so every
// usage error is found before the network is.
#include <string>
#include <vector>

#include "ssdp/ssdp_messages.h"

namespace tavrin {

// Renderers answer a search up to its MX later; a second more covers the
// way back.
constexpr double kDefaultWaitSeconds = kSearchMxSeconds + 1;

enum class CliCommand { None, List, Push, NowPlaying, Sniff, Pause, Resume, Stop, Seek, Volume, Mute, Status, Forget };

// The commands that act on one device named by --device or --name.
bool actsOnDevice(CliCommand command);

struct CliOptions {
  CliCommand command = CliCommand::None;
  bool help = false;
  bool version = false;
  // list: seconds to wait for answers; commands on a device: the longest
  // wait for the device to be found.
  double waitSeconds = kDefaultWaitSeconds;
  bool json = false;
  int deviceIndex = 0;     // 1-based; 0 when --name is used
  std::string deviceName;  // UTF-8; commands on a device and forget: exact friendly name
  std::string target;      // push: URL or local file
  long seekSeconds = 0;    // seek: the time to go to
  int volume = -1;         // volume: the volume to set; -1: print it
  bool mute = false;       // mute: on
  std::string rendererName = "Morla小站";  // sniff, UTF-8
  bool complete = false;
  std::string m3uPath;  // sniff: the playlist each capture is appended to
  std::string interfaceName;
  std::string address;
  bool verbose = false;
};

struct CliParseResult {
  bool ok = false;
  CliOptions options;
  // On a usage error: one line saying what is wrong, without the newline.
  std::string error;
};

// Parses the arguments after the program name.
CliParseResult parseCliArguments(const std::vector<std::string>& arguments);

// The help text of the command (None: the program's), ended by a newline,
// written from the same tables of commands and options that the parser reads.
std::string cliUsage(CliCommand command);

// The subcommand's name as typed ("" for None).
std::string cliCommandName(CliCommand command);

}  // namespace tavrin
