/*
 * Runs one tavrin-cli command. runCli parses the arguments and answers --version or --help at
 * once. Otherwise it picks the local address, sets up the interrupt signals and one ErrorLog, then
 * hands off to a run function for the command. Every command but forget builds a CliSession, which
 * sends the core's GBK messages to standard error as UTF-8 and frees the state when it goes.
 * Commands on one device first call discoverDevice, which polls the growing device list until the
 * named device shows up, the wait ends or Ctrl-C comes. Results go to `out`; messages from any
 * thread go through the ErrorLog's lock.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/capture_export.h"
#include "app/startup_sequence.h"
#include "cli/address_choice.h"
#include "cli/cli_options.h"
#include "cli/interrupt_signals.h"
#include "control/av_transport.h"
#include "control/push_history.h"
#include "control/push_ladder.h"
#include "control/renderer_control.h"
#include "httpserv/media_server.h"
#include "httpserv/renderer_switch.h"
#include "text/control_bytes.h"
#include "http_server/byte_range.h"
#include "os/free_port.h"
#include "data/key_value_map.h"
#include "os/local_addresses.h"
#include "text/message.h"
#include "text/text_encoding.h"
#include "ssdp/ssdp_discovery.h"
#include "ssdp/udp_multicast_socket.h"
#include "tavrin_version.h"

namespace tavrin {
namespace {

// How long waitForDevice sleeps between looks at the device list, so a device that answers
// mid-interval is seen at most this late.
constexpr double kPollSeconds = 0.05;

// Everything a command prints on standard error goes through here, from
// worker threads too, with its control bytes made visible.
class ErrorLog {
 public:
  explicit ErrorLog(std::ostream& err) : err_(err) {}
  // The lock keeps lines written at once by discovery, HTTP and capture threads from interleaving,
  // and std::endl flushes each line as it is written.
  void line(const std::string& utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    err_ << controlBytesShown(utf8) << std::endl;
  }

 private:
  std::ostream& err_;
  std::mutex mutex_;
};

// The program's state for one command: messages shown on standard error,
// the chosen address, and everything freed in the program's order on the
// way out.
class CliSession {
 public:
  CliSession(ErrorLog& log, bool verbose) : log_(log), verbose_(verbose) {
    // The sink is installed before initAppState so that anything shown while the state starts up
    // already reaches standard error; the sink it replaces is kept so the destructor can restore
    // it.
    previousSink_ = setMessageSink([this](const std::string& gbkText) { log_.line(gbkToUtf8(gbkText)); });
    initAppState(state);
    state.messageCallback = showMessage;
  }
  // The renderer and media server stop before the state they use is shut down, and the sink is
  // restored last so that messages from the shutdown still get logged.
  ~CliSession() {
    stopRenderer(state);
    if (state.mediaServer) state.mediaServer->stop();
    shutdownAppState(state);
    setMessageSink(previousSink_);
  }
  // Not copyable: the sink and the handlers capture `this`, and a second destructor would restore
  // the sink twice.
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Without --verbose the observer stays empty and datagrams go unlogged.
  bool startDiscovery() {
    DatagramObserver observer;
    if (verbose_) {
      observer = [this](const UdpReceiveResult& datagram) {
        const std::string from = "datagram from " + datagram.senderAddress + ":" + std::to_string(datagram.senderPort);
        if (datagram.discarded) {
          log_.line(from + " discarded (empty or too long)");
          return;
        }
        // Only the first line of the datagram is logged; with no CR or LF, find_first_of gives
        // npos and substr keeps the whole text.
        const std::string firstLine = datagram.data.substr(0, datagram.data.find_first_of("\r\n"));
        log_.line(from + ", " + std::to_string(datagram.data.size()) + " bytes: " + firstLine);
      };
    }
    // Qualified, because inside the class the plain name would find this member instead of the
    // free function.
    return tavrin::startDiscovery(
        state, state,
        [this](int index) {
          if (verbose_) {
            log_.line("found device " + std::to_string(index) + ": " + deviceText(index, "name") + " at " +
                      deviceText(index, "url"));
          }
        },
        std::move(observer));
  }

  // A member of the device's record as the terminal may show it.
  std::string deviceText(int index, const char* member) const {
    // The index is 1-based, as in the device list; the GBK text is made UTF-8 and its control
    // bytes are made visible, so a name cannot break the terminal line.
    return controlBytesShown(gbkToUtf8(state.deviceList->getText(index, member)));
  }
  // The same two fields list prints after the device number.
  std::string deviceLine(int index) const { return deviceText(index, "name") + "\t" + deviceText(index, "url"); }

  // Logs each step of a push when verbose.
  PushStepObserver pushSteps() {
    // An empty observer means the push steps are not reported.
    if (!verbose_) return {};
    return [this](const std::string& step, const ActionOutcome& outcome) {
      log_.line("push step " + step + ": " + (outcome.succeeded() ? "ok" : gbkToUtf8(failureReason(outcome))));
    };
  }

  // A handler that logs each request when verbose.
  PathHandler logged(PathHandler handler) {
    // The wrapper copies the handler and returns whatever it returns, so logging never changes how
    // a request is answered.
    if (!verbose_) return handler;
    return [this, handler](const ServedRequest& request, HttpResponse& response) {
      log_.line("request " + request.method() + " " + request.path());
      return handler(request, response);
    };
  }

  // Public so the command functions can hand it straight to the core's calls.
  AppState state;

 private:
  ErrorLog& log_;
  bool verbose_;
  MessageSink previousSink_;
};

// Exit status 2, which tells a usage error apart from a failed command (1).
int usageError(const std::string& text, std::ostream& err) {
  err << "tavrin-cli: " << text << " (try 'tavrin-cli --help')" << std::endl;
  return kExitUsage;
}

// The 1-based index of the device the options name, waiting for discovery
// up to the wait; 0 when it was not found (or Ctrl-C came first).
int waitForDevice(CliSession& session, const CliOptions& options, InterruptSignals& signals) {
  // The wait is fractional seconds; for example --wait 2.5 puts the deadline 2.5 s after now.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options.waitSeconds));
  // Names are compared in GBK, the encoding the device list holds them in.
  const std::string gbkName = utf8ToGbk(options.deviceName);
  for (;;) {
    const int count = session.state.deviceList->count();
    // By number, the device counts as found as soon as the list holds that many entries.
    if (options.deviceIndex > 0 && count >= options.deviceIndex) return options.deviceIndex;
    // By name, the first match wins, so of two devices with the same name the lower number is
    // chosen.
    for (int i = 1; options.deviceIndex == 0 && i <= count; ++i) {
      if (session.state.deviceList->getText(i, "name") == gbkName) return i;
    }
    // The deadline is checked after a scan, so even a wait of 0 looks at the list once; waitFor
    // returning true ends the wait early.
    if (std::chrono::steady_clock::now() >= deadline || signals.waitFor(kPollSeconds)) return 0;
  }
}

std::string deviceNotFound(const CliOptions& options) {
  return options.deviceIndex > 0 ? "no device number " + std::to_string(options.deviceIndex) + " found"
                                 : "no device named \"" + options.deviceName + "\" found";
}

// Discovery, then the device the options name (1-based); 0 when there is
// none, with the status to exit with: success when Ctrl-C came first.
int discoverDevice(CliSession& session, const CliOptions& options, ErrorLog& log, InterruptSignals& signals,
                   int& status) {
  // If discovery cannot start, this returns 0 without logging, and status keeps the failure the
  // caller set.
  if (!session.startDiscovery()) return 0;
  const int device = waitForDevice(session, options, signals);
  // Ctrl-C while waiting is a normal way out, so it exits with success rather than reporting a
  // missing device.
  if (device == 0 && signals.interrupted()) {
    status = kExitSuccess;
  } else if (device == 0) {
    log.line("tavrin-cli: " + deviceNotFound(options));
  }
  return device;
}

int runList(const CliOptions& options, std::ostream& out, ErrorLog& log, InterruptSignals& signals) {
  CliSession session(log, options.verbose);
  if (!session.startDiscovery()) return kExitFailure;
  // List always waits the whole time; what waitFor returns is ignored, so Ctrl-C just prints what
  // has been found so far.
  signals.waitFor(options.waitSeconds);
  const std::vector<KeyValue> devices = session.state.deviceList->items();
  if (options.json) {
    std::string json = "[";
    for (size_t i = 0; i < devices.size(); ++i) {
      if (i > 0) json += ",";
      json += devices[i].asMap().toJson();
    }
    // The JSON is built in GBK and converted once; with no devices it is "[]".
    out << gbkToUtf8(json + "]") << std::endl;
  } else {
    for (size_t i = 0; i < devices.size(); ++i) {
      // The printed numbers start at 1, the same numbers --device takes.
      out << (i + 1) << "\t" << session.deviceLine(static_cast<int>(i + 1)) << "\n";
    }
    out << std::flush;
  }
  return kExitSuccess;
}

// Paths are UTF-8 (the file system's own bytes on Linux; what Windows names
// are converted to and from), which u8path and u8string keep.
std::filesystem::path fileSystemPath(const std::string& path) { return std::filesystem::u8path(path); }

// The path with every link resolved, of a file that exists; empty otherwise.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  // canonical fails for a path that does not exist; the error_code keeps it from throwing, and the
  // empty string stands for that case.
  const std::filesystem::path resolved = std::filesystem::canonical(fileSystemPath(path), error);
  return error ? std::string() : resolved.u8string();
}

// One request for the served file as the progress line tells it: who asked
// ("-" when the address is unknown), what, and what goes back.
struct ProgressLine {
  std::string asked;
  // The byte count the answer should carry, worked out from the request, not counted as it is
  // sent.
  uint64_t bytes = 0;  // of the answer's body
  uint64_t size = 0;   // of the file

  // The line once the exchange is over; without the whole answer gone out,
  // the library does not tell how much of it left.
  std::string finished(bool whole) const {
    // For example, bytes 100 and size 5000 give "100 of 5000 bytes sent", or "cut short before 100
    // of 5000 bytes were sent".
    const std::string of = std::to_string(bytes) + " of " + std::to_string(size) + " bytes";
    return asked + (whole ? of + " sent" : "cut short before " + of + " were sent");
  }
};

// Builds the line from the Range header and the served file's size before anything is sent: a
// range from 100 to 199 gives 100 bytes and "206 bytes 100-199", an unsatisfiable range gives 0
// bytes and "416", and no range gives the whole size and "200".
ProgressLine progressLine(const ServedRequest& request, const HttpResponse& response) {
  const std::string range = request.header("Range");
  const std::string& peer = request.peerAddress();
  ProgressLine line;
  line.asked = (peer.empty() ? "-" : peer) + " " + request.method() + " " + request.path() + " range " +
               (range.empty() ? "-" : range) + ": ";
  // Read after serveMediaFile has attached the file to the response.
  line.size = response.file().size();
  line.bytes = line.size;
  const ByteRange asked = parseByteRange(range, line.size);
  std::string status = "200";
  if (asked.kind == ByteRange::Kind::partial) {
    line.bytes = asked.last - asked.first + 1;
    status = "206 bytes " + std::to_string(asked.first) + "-" + std::to_string(asked.last);
  } else if (asked.kind == ByteRange::Kind::unsatisfiable) {
    line.bytes = 0;
    status = "416";
  }
  // A HEAD answer has no body whatever its status, so no bytes are counted.
  if (request.method() == "HEAD") line.bytes = 0;
  line.asked += status + ", ";
  return line;
}

// The push is done either way; the next run only will not know of it.
void warnOfUnkeptHistory(const PushHistory& history, ErrorLog& log) {
  // Only a warning: the exit status still follows whether the push itself succeeded.
  if (history.writeFailed()) log.line("tavrin-cli: the push history could not be written to " + pushHistoryFilePath());
}

int pushFile(CliSession& session, const std::string& path, int device, ErrorLog& log, InterruptSignals& signals) {
  AppState& state = session.state;
  // The handler is registered before the server starts, so the renderer's first request already
  // finds it.
  state.mediaServer->registerPathHandler(
      session.logged([&state, &log](const ServedRequest& request, HttpResponse& response) {
        // A request serveMediaFile cannot answer is logged as a 404 and reported as not handled.
        if (!serveMediaFile(state, request, response)) {
          log.line(progressLine(request, response).asked + "no file (404)");
          return false;
        }
        // The line is computed now and copied into the callback; log is captured by reference,
        // which holds because the ErrorLog lives in runCli, beyond the session whose destructor
        // stops the server.
        response.onFinished([&log, line = progressLine(request, response)](bool whole) {
          log.line(line.finished(whole));
        });
        return true;
      }),
      "/1");
  // -1 means no free port was found from kFirstMediaServerPort on.
  const int port = findFreePort(kFirstMediaServerPort);
  if (port == -1 || !state.mediaServer->start(port)) {
    // showMessage takes GBK text, hence the conversion of this UTF-8 literal.
    showMessage(utf8ToGbk("本地服务器创建失败"));
    return kExitFailure;
  }
  // Stored in the state before pushLocalFile, which is handed the state.
  state.mediaServerPort = port;
  const bool pushed =
      pushLocalFile(state, deviceRecord(*state.deviceList, device), state.pushHistory, path, session.pushSteps());
  // Called whether or not the push went through.
  warnOfUnkeptHistory(state.pushHistory, log);
  if (!pushed) return kExitFailure;
  log.line("serving " + path + " on port " + std::to_string(port) + " until Ctrl-C");
  // Blocks until Ctrl-C; afterwards the session's destructor stops the media server.
  signals.waitFor(-1);
  return kExitSuccess;
}

int runPush(const CliOptions& options, ErrorLog& log, InterruptSignals& signals) {
  std::error_code error;
  // An error from is_regular_file counts as "not a file".
  const bool isFile = std::filesystem::is_regular_file(fileSystemPath(options.target), error);
  // A file wins over a URL, even if its name contains "://"; anything else without "://" is
  // rejected before any network work starts.
  if (!isFile && options.target.find("://") == std::string::npos) {
    log.line("tavrin-cli: " + options.target + " is neither a URL nor a file");
    return kExitFailure;
  }
  CliSession session(log, options.verbose);
  // The history file is attached before the push, so the push can consult what was pushed earlier
  // and record this one.
  session.state.pushHistory.keepIn(pushHistoryFilePath());
  int status = kExitFailure;
  const int device = discoverDevice(session, options, log, signals, status);
  if (device == 0) return status;
  // The file's path stays in the file system's bytes.
  if (isFile) return pushFile(session, absolutePath(options.target), device, log, signals);
  // A typed URL is pushed in GBK, the core's encoding; no local server is started.
  const ActionOutcome outcome = pushTypedUrl(deviceRecord(*session.state.deviceList, device), session.state.pushHistory,
                                             utf8ToGbk(options.target), session.pushSteps());
  showMessage(pushMessage(outcome));
  warnOfUnkeptHistory(session.state.pushHistory, log);
  return outcome.succeeded() ? kExitSuccess : kExitFailure;
}

int runNowPlaying(const CliOptions& options, std::ostream& out, ErrorLog& log, InterruptSignals& signals) {
  CliSession session(log, options.verbose);
  int status = kExitFailure;
  const int device = discoverDevice(session, options, log, signals, status);
  if (device == 0) return status;
  // An empty URI is taken to mean the device reported none.
  const std::string uri = fetchCurrentUri(*session.state.deviceList, device);
  if (uri.empty()) {
    log.line("tavrin-cli: the device reports no current URI");
    return kExitFailure;
  }
  // Made UTF-8 with its control bytes visible, so the URI stays on one line.
  out << controlBytesShown(gbkToUtf8(uri)) << std::endl;
  return kExitSuccess;
}

// A text of the device for the terminal; "-" when it said nothing.
std::string statusText(const std::string& gbk) { return gbk.empty() ? "-" : controlBytesShown(gbkToUtf8(gbk)); }

// In JSON the four text members are always present, empty when the device said nothing, and volume
// appears only when it is 0 or more; the text form prints "-" for anything missing.
void printStatus(const RendererStatus& status, bool json, std::ostream& out) {
  if (json) {
    KeyValueMap object = KeyValueMap::createMapFromPairs({{"state", status.transportState},
                                                          {"uri", status.currentUri},
                                                          {"position", status.position},
                                                          {"duration", status.duration}});
    if (status.volume >= 0) object.setInt("volume", status.volume);
    out << gbkToUtf8(object.toJson()) << std::endl;
    return;
  }
  out << "state: " << statusText(status.transportState) << "\n"
      << "uri: " << statusText(status.currentUri) << "\n"
      << "position: " << statusText(status.position) << "\n"
      << "duration: " << statusText(status.duration) << "\n"
      << "volume: " << (status.volume >= 0 ? std::to_string(status.volume) : "-") << std::endl;
}

// The controls after a push: one action each (status: the actions that
// tell it), through the device's AVTransport or RenderingControl.
int runControl(const CliOptions& options, std::ostream& out, ErrorLog& log, InterruptSignals& signals) {
  // Every command runCli has no case for comes here; the default branch of the switch below
  // rejects anything it does not handle.
  CliSession session(log, options.verbose);
  int status = kExitFailure;
  const int device = discoverDevice(session, options, log, signals, status);
  if (device == 0) return status;
  AppState& state = session.state;
  ActionOutcome outcome;
  // Stays -1 unless readVolume stores a level, which is how a missing level is caught below.
  int volume = -1;
  RendererStatus rendererStatus;
  switch (options.command) {
    case CliCommand::Pause: outcome = pausePlayback(*state.deviceList, device); break;
    case CliCommand::Resume: outcome = resumePlayback(*state.deviceList, device); break;
    case CliCommand::Stop: outcome = stopPlayback(*state.deviceList, device); break;
    case CliCommand::Seek: outcome = seekPlayback(*state.deviceList, device, options.seekSeconds); break;
    case CliCommand::Mute: outcome = setMute(*state.deviceList, device, options.mute); break;
    case CliCommand::Volume:
      outcome = options.volume >= 0 ? setVolume(*state.deviceList, device, options.volume)
                                    : readVolume(*state.deviceList, device, volume);
      break;
    case CliCommand::Status: outcome = readStatus(*state.deviceList, device, rendererStatus); break;
    default: return kExitFailure;
  }
  if (!outcome.succeeded()) {
    log.line("tavrin-cli: " + gbkToUtf8(failureReason(outcome)));
    return kExitFailure;
  }
  if (options.command == CliCommand::Status) printStatus(rendererStatus, options.json, out);
  // Only reading the volume prints it; setting a level prints nothing.
  if (options.command == CliCommand::Volume && options.volume < 0) {
    if (volume < 0) {
      log.line("tavrin-cli: the device reports no volume from 0 to 100");
      return kExitFailure;
    }
    out << volume << std::endl;
  }
  return kExitSuccess;
}

int runSniff(const CliOptions& options, std::ostream& out, ErrorLog& log, InterruptSignals& signals) {
  CliSession session(log, options.verbose);
  AppState& state = session.state;
  std::mutex outputMutex;
  int captured = 0;
  const bool json = options.json;
  // Captures arrive one at a time from the renderer's capture thread; the
  // lock keeps the count and the lines together all the same.
  const std::string m3uPath = options.m3uPath;
  // The routine captures the locals by reference; they stay valid because the renderer is stopped
  // before this function returns.
  const CaptureRoutine capture = [&](const CastCapture& cast) {
    std::lock_guard<std::mutex> lock(outputMutex);
    out << sniffLine(++captured, cast, json) << std::endl;
    std::string error;
    if (!m3uPath.empty() && !appendToM3u(m3uPath, cast, error)) log.line("tavrin-cli: " + error);
  };
  // A playlist that cannot be written is told before the renderer starts,
  // not at the first cast.
  if (!m3uPath.empty() && !std::ofstream(m3uPath, std::ios::binary | std::ios::app)) {
    // The file was opened in append mode, which creates it if needed and leaves what is already in
    // it.
    log.line("tavrin-cli: cannot write the playlist " + m3uPath);
    return kExitFailure;
  }
  // Set before startRenderer so the renderer starts with the extra services or without them.
  state.rendererComplete = options.complete;
  if (!startRenderer(state, utf8ToGbk(options.rendererName), capture)) {
    log.line("tavrin-cli: the renderer could not start (no free port from 18889)");
    return kExitFailure;
  }
  if (options.verbose) {
    // With --verbose, each of the renderer's routes is registered again with a logging wrapper
    // around the renderer's own handler.
    const PathHandler handler = session.logged(rendererRequestHandler(state));
    for (const char* route : rendererRoutes(state)) state.rendererServer->registerPathHandler(handler, route);
  }
  // Discovery starts after the renderer; if discovery fails, the renderer is stopped here, before
  // the locals its capture routine uses go away.
  if (!session.startDiscovery()) {
    stopRenderer(state);
    return kExitFailure;
  }
  // rendererPort is atomic, so it is read with load().
  log.line("renderer \"" + options.rendererName + "\" on port " + std::to_string(state.rendererPort.load()) +
           "; casts are printed until Ctrl-C");
  signals.waitFor(-1);
  // The server stops before the output it writes to goes.
  stopRenderer(state);
  return kExitSuccess;
}

// Empties the push history, or takes the named device's entries out of it.
int runForget(const CliOptions& options, ErrorLog& log) {
  // Forget needs no network and no session; it works on the history file alone.
  const std::string path = pushHistoryFilePath();
  if (path.empty()) {
    log.line("tavrin-cli: the system names no folder for the program's state");
    return kExitFailure;
  }
  // Left empty when no name is given, so the save below writes an empty history.
  std::vector<PushRecord> records;
  if (!options.deviceName.empty()) {
    records = loadPushHistory(path);
    const std::string gbkName = utf8ToGbk(options.deviceName);
    const auto named = [&gbkName](const PushRecord& record) { return record.name == gbkName; };
    // remove_if moves the entries to keep to the front; if it returns end, no entry matched the
    // name.
    const auto kept = std::remove_if(records.begin(), records.end(), named);
    if (kept == records.end()) {
      log.line("tavrin-cli: no device named \"" + options.deviceName + "\" in the push history");
      return kExitFailure;
    }
    records.erase(kept, records.end());
  }
  // Only the entries of the named device are taken out; the rest are written back in their order.
  if (!savePushHistory(path, records)) {
    log.line("tavrin-cli: cannot write " + path);
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

// Every JSON member is set, so a field the cast left out shows up as an empty string rather than
// going missing.
std::string sniffLine(int index, const CastCapture& capture, bool json) {
  if (json) {
    KeyValueMap line;
    line.setInt("index", index);
    line.setText("url", capture.url);
    line.setText("playUrl", playUrlOf(capture.url, capture.sender));
    line.setText("time", isoUtcTime(capture.time));
    line.setText("sender", capture.sender);
    line.setText("userAgent", capture.userAgent);
    line.setText("title", capture.title);
    line.setText("protocolInfo", capture.protocolInfo);
    return gbkToUtf8(line.toJson());
  }
  // The text form prints only the index and the URL, the URL made UTF-8 with its control bytes
  // visible.
  return std::to_string(index) + "\t" + controlBytesShown(gbkToUtf8(capture.url));
}

int runCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const CliParseResult parsed = parseCliArguments(arguments);
  if (!parsed.ok) return usageError(parsed.error, err);
  const CliOptions& options = parsed.options;
  // --version is checked before --help, so when both are given the version wins.
  if (options.version) {
    out << "tavrin-cli " << kTavrinVersion << std::endl;
    return kExitSuccess;
  }
  if (options.help) {
    out << cliUsage(options.command) << std::flush;
    return kExitSuccess;
  }
  std::string error;
  // The address is settled before any session starts, and a bad interface or address fails with
  // status 1, not as a usage error.
  if (!chooseLocalAddress(options.interfaceName, options.address, error)) {
    err << "tavrin-cli: " << error << std::endl;
    return kExitFailure;
  }
  // Blocked before the first thread starts, so that every thread inherits it.
  InterruptSignals signals;
  // Shared by every thread the command starts, so their lines on standard error never mix.
  ErrorLog log(err);
  int status = kExitFailure;
  switch (options.command) {
    case CliCommand::List: status = runList(options, out, log, signals); break;
    case CliCommand::Push: status = runPush(options, log, signals); break;
    case CliCommand::NowPlaying: status = runNowPlaying(options, out, log, signals); break;
    case CliCommand::Sniff: status = runSniff(options, out, log, signals); break;
    case CliCommand::Forget: status = runForget(options, log); break;
    // Parsing never yields None here, but if it did the status would stay a failure.
    case CliCommand::None: break;
    default: status = runControl(options, out, log, signals); break;
  }
  // Runs only after each run function has returned and its session is gone.
  setLocalAddressSource(nullptr);
  return status;
}

}  // namespace tavrin
