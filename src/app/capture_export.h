#pragma once
// What people do next with captured casts: keep them as an M3U playlist, or
// play one with a player that sends the cast's User-Agent. Both use the
// URL to play off the phone (playUrlOf), which is not always the one cast.
// URL, title and User-Agent come from the network: none of them may forge a
// playlist line or break out of its shell word.
#include <string>
#include <vector>

#include "httpserv/cast_capture.h"

namespace tavrin {

// The first line of every playlist written here.
extern const char kM3uHeader[];

// One capture as playlist lines, UTF-8: "#EXTINF:-1,TITLE\n" then the URL
// and "\n". TITLE is the capture's title, or the URL's when the cast gave
// none; control characters in it become spaces, and in the URL "%XX".
std::string m3uEntry(const CastCapture& capture);

// A whole playlist: the header and each capture's entry, in order.
std::string m3uPlaylist(const std::vector<CastCapture>& captures);

// Appends the capture's entry to the file at path, creating it; the header
// goes first when the file is new or empty. False with the reason when the
// file cannot be written.
bool appendToM3u(const std::string& path, const CastCapture& capture, std::string& error);

// A command line that plays the capture with mpv (UTF-8): the User-Agent, if
// the cast sent one, as --user-agent, and the URL after "--", each one word
// of the system's command shell (single-quoted for a POSIX shell; for cmd.exe
// on Windows); control characters in the URL become "%XX", in the User-Agent
// spaces.
std::string playerCommandLine(const CastCapture& capture);

}  // namespace tavrin
