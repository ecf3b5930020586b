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
class KeyValueMap;
class PushHistory;
struct MediaServerState;

// The handler of "/1": the file selected when the request arrives, with the
// DLNA headers TVs look for. False when there is no such file.
bool serveMediaFile(const MediaServerState& server, const ServedRequest& request, HttpResponse& response);

// Registers "/1" on the media server.
void registerMediaPath(MediaServerState& server);

// Serves the file and has the device play it, through the push ladder with
// the file's metadata (name, type, size and the DLNA flags the server
// answers with). path is in the file system's bytes; device is the record
// of the renderer (deviceRecord), empty when no device is chosen. Tells the
// user the push's outcome ("完成", or why not) and returns whether it
// succeeded; pushes nothing and says nothing for the empty record. The push
// is noted in history.
bool pushLocalFile(MediaServerState& server, const KeyValueMap& device, PushHistory& history,
                   const std::string& path, const PushStepObserver& observer = {});

// The JSON text of the device record at the 1-based index; "{}" when none.
std::string deviceRecordJson(const KeyValueList& devices, int deviceIndex);

// Ten digits: the seconds from 1970-01-01 08:00:00 local time to now, local
// time (the Unix time on a machine at UTC+8), followed by the milliseconds
// and cut to ten characters.
std::string makeTimeStamp();
std::string makeTimeStamp(std::chrono::system_clock::time_point now, long utcOffsetSeconds);

}  // namespace tavrin
