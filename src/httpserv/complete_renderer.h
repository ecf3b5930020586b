#pragma once
// The sniffing renderer made complete for control points that refuse a
// MediaRenderer without ConnectionManager and RenderingControl: its
// description lists both besides AVTransport, their service descriptions
// are served, and their actions answered (volume and mute are kept). Its
// AVTransport behaves as a player would (the transport of RendererState),
// and every change an action makes is signalled for the eventing; the
// documents of AVTransport and everything else stay the sniffing renderer's.
#include <string>

#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// The sink protocols offered by GetProtocolInfo: common video, audio and
// image types over HTTP.
extern const char kSinkProtocolInfo[];

// The sniffing renderer's device description template with both services
// added after AVTransport.
const std::string& completeDescriptionTemplate();
extern const char kConnectionManagerDescription[];
extern const char kRenderingControlDescription[];

// Answers a request on one of the complete renderer's own paths; every
// other request is the sniffing renderer's (renderer_switch.h).
bool handleCompleteRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response);

// Its own paths (null-terminated): its description, the service
// descriptions and the three control URLs, all answered differently from
// the sniffing renderer's.
const char* const* completeRendererPaths();

}  // namespace tavrin
