#pragma once
// The commands of tavrin-cli over the program's core. Results go to `out`,
// messages and progress to `err`, both UTF-8.
#include <ostream>
#include <string>
#include <vector>

#include "httpserv/cast_capture.h"

namespace tavrin {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Runs the command line (the arguments after the program name) and returns
// the exit status: 0 success, 1 failure, 2 usage error (one line on `err`,
// with a hint to --help).
int runCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// One capture as sniff prints it: "N<TAB>URL", or with json the object
// {"index":N,"url":"...","playUrl":"...","time":"...","sender":"...",
// "userAgent":"...","title":"...","protocolInfo":"..."}, every member always
// there ("" when the cast did not say), url as cast and playUrl as played off
// the phone (see playUrlOf), time in ISO 8601 UTC; the line is UTF-8 without
// its newline. Control characters in the text form become %XX so that one
// URL stays one line.
std::string sniffLine(int index, const CastCapture& capture, bool json);

}  // namespace tavrin
