/*
 * Turns captured casts into M3U playlist text, appends one entry to a file, and builds an mpv
 * command line. Each path converts network text with gbkToUtf8 and then flattens its control
 * bytes, with controlsAsSpaces for the title and User-Agent and controlBytesShown for the play
 * URL. That way no byte from the cast can start a new playlist line.
 */
#include "app/capture_export.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "control/didl_metadata.h"
#include "host/shell_command.h"
#include "text/control_bytes.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

// Replaces bytes below 0x20 and DEL one for one, so the length stays the same; bytes from 0x80 up
// pass through, which keeps multibyte UTF-8 intact.
std::string controlsAsSpaces(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return text;
}

}  // namespace

const char kM3uHeader[] = "#EXTM3U\n";

std::string m3uEntry(const CastCapture& capture) {
  // A cast without a title gets one from titleOfUrl of the captured URL.
  const std::string title = capture.title.empty() ? titleOfUrl(capture.url) : capture.title;
  return "#EXTINF:-1," + controlsAsSpaces(gbkToUtf8(title)) + "\n" +
         controlBytesShown(gbkToUtf8(playUrlOf(capture.url, capture.sender))) + "\n";
}

std::string m3uPlaylist(const std::vector<CastCapture>& captures) {
  std::string playlist = kM3uHeader;
  for (const CastCapture& capture : captures) playlist += m3uEntry(capture);
  return playlist;
}

bool appendToM3u(const std::string& path, const CastCapture& capture, std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // In append mode the position is the file's end once anything is written;
  // seeking there first tells an empty file from one with entries.
  file.seekp(0, std::ios::end);
  if (file.tellp() == std::streampos(0)) file << kM3uHeader;
  file << m3uEntry(capture);
  file.flush();
  // Flushing first makes a failed write show in the stream state before success is reported.
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string playerCommandLine(const CastCapture& capture) {
  std::string line = "mpv";
  if (!capture.userAgent.empty()) {
    line += " --user-agent=" + systemShellWord(controlsAsSpaces(gbkToUtf8(capture.userAgent)));
  }
  // The "--" ends mpv's options, so a URL starting with "-" is taken as the file to play and not
  // as a flag.
  return line + " -- " + systemShellWord(controlBytesShown(gbkToUtf8(playUrlOf(capture.url, capture.sender))));
}

}  // namespace tavrin
