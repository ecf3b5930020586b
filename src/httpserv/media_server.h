#pragma once
// The media server's one path, "/1", which sends the file of the latest
// local-file push, and the push itself: the selected renderer is told to
// play "http://<host address in its network>:<port>/1?<stamp>".
#include <chrono>
#include <string>

#include "control/push_ladder.h"

namespace tavrin {

class ServedRequest;
class HttpResponse;
class KeyValueList;
class PushHistory;
struct MediaServerState;

// The handler of "/1": the file selected when the request arrives, with the
// DLNA headers TVs look for. False when there is no such file.
bool serveMediaFile(const MediaServerState& server, const ServedRequest& request, HttpResponse& response);

// Registers "/1" on the media server.
void registerMediaPath(MediaServerState& server);

// Serves the file and has the device play it, through the push ladder with
// the file's metadata (name, type, size and the DLNA flags the server
// answers with). path is in the file system's bytes. selectedRow is the
// combo box's selected row (-1: none), deviceValue the item value of that
// row (the device's 1-based index; -1 when the row does not exist). Tells
// the user the push's outcome ("完成", or why not) and returns whether it
// succeeded; pushes nothing and says nothing when no device is selected.
// The device is read from devices, and the push noted in history.
bool pushLocalFile(MediaServerState& server, const KeyValueList& devices, PushHistory& history,
                   const std::string& path, int selectedRow, int deviceValue, const PushStepObserver& observer = {});

// The JSON text of the device record at the 1-based index; "{}" when none.
std::string deviceRecordJson(const KeyValueList& devices, int deviceIndex);

// Ten digits: the seconds from 1970-01-01 08:00:00 local time to now, local
// time (the Unix time on a machine at UTC+8), followed by the milliseconds
// and cut to ten characters.
std::string makeTimeStamp();
std::string makeTimeStamp(std::chrono::system_clock::time_point now, long utcOffsetSeconds);

}  // namespace tavrin
