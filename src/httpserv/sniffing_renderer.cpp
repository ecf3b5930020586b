/*
 * Answers every route of the sniffing renderer. Requests for the device description get it filled
 * with the current address and friendly name, requests for the AVTransport service description get
 * that document, and every other request is handed to answerAction as a SOAP action with one of
 * two action tables. Only the AVTransport control path gets real actions. SetAVTransportURI passes
 * the cast to captureCast and marks the renderer playing, and the status actions report
 * rendererPlaying and the last captured URI. All other paths, including the other services'
 * control paths and the not-found route, get the table with no actions.
 */
#include "httpserv/sniffing_renderer.h"

#include "control/av_transport.h"
#include "httpserv/cast_delivery.h"
#include "httpserv/renderer_documents.h"
#include "httpserv/renderer_state.h"
#include "http_server/embedded_http_server.h"
#include "text/placeholders.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

const char kServiceDescriptionPath[] = "/AVTransport.scpd.xml";

// The list is null-terminated, so callers walk it without a count. It ends with the server's route
// for every other path.
const char* const kPaths[] = {kRendererDescriptionPath,      kServiceDescriptionPath, kAvTransportControlPath,
                              kConnectionManagerControlPath, kRenderingControlPath,   kNotFoundRoute,
                              nullptr};

// Reports no tracks and no medium, only the last captured URI as CurrentURI. GetPositionInfo
// reuses this function, so its answer carries these same arguments.
void setMediaInfo(const RendererState& state, SoapArguments& arguments) {
  arguments.set("NrTracks", "0");
  arguments.set("MediaDuration", "00:00:00");
  arguments.set("CurrentURI", state.lastCapturedUri.get());
  arguments.set("CurrentURIMetaData", "");
  arguments.set("NextURI", "NOT_IMPLEMENTED");
  arguments.set("NextURIMetaData", "NOT_IMPLEMENTED");
  arguments.set("PlayMedium", "NONE");
  arguments.set("RecordMedium", "NOT_IMPLEMENTED");
  arguments.set("WriteStatus", "NOT_IMPLEMENTED");
}

// Every cast "plays" at once and nothing else changes: the few answers
// apps wait for around a cast.
ActionResult setUri(const ActionCall& call) {
  call.state.rendererPlaying = true;
  // The SOAP body arrives as UTF-8 and is converted to GBK before castArgumentsOf reads the cast
  // from it.
  captureCast(call.state, call.request, castArgumentsOf(utf8ToGbk(call.body)));
  return {};
}

ActionResult play(const ActionCall& call) {
  // Play only sets the flag, so a following GetTransportInfo answers PLAYING.
  call.state.rendererPlaying = true;
  return {};
}

ActionResult stop(const ActionCall& call) {
  // After Stop, GetTransportInfo reports NO_MEDIA_PRESENT rather than STOPPED, since the flag is
  // the only state kept.
  call.state.rendererPlaying = false;
  return {};
}

ActionResult mediaInfo(const ActionCall& call) {
  setMediaInfo(call.state, call.arguments);
  return {};
}

ActionResult transportInfo(const ActionCall& call) {
  call.arguments.set("CurrentTransportState", call.state.rendererPlaying ? "PLAYING" : "NO_MEDIA_PRESENT");
  call.arguments.set("CurrentTransportStatus", "OK");
  call.arguments.set("CurrentSpeed", "1");
  return {};
}

// The other services' routes answer every action with AVTransport's type
// (every answer names it) and no arguments.
const ActionTable& noActions() {
  static const ActionTable table{kAvTransportType, std::nullopt, {}};
  return table;
}

}  // namespace

const char* const* sniffingRendererPaths() { return kPaths; }

const ActionTable& sniffingAvTransportActions() {
  // Names are compared exactly.
  static const ActionTable table{kAvTransportType,
                                 std::nullopt,
                                 {{"SetAVTransportURI", setUri},
                                  {"Play", play},
                                  {"GetMediaInfo", mediaInfo},
                                  {"GetPositionInfo", mediaInfo},
                                  {"Stop", stop},
                                  {"GetTransportInfo", transportInfo}}};
  return table;
}

bool handleRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response) {
  response.setHeader("Content-Type", "text/xml; charset=\"utf-8\"");
  response.setHeader("Server", "Microsoft-Windows/10.0 UPnP/1.0 UPnP-Device-Host/1.0 Microsoft-HTTPAPI/2.0");
  // Compared with its query string: a document asked for with one gets the
  // empty action response.
  const std::string& path = request.path();

  if (path == kRendererDescriptionPath) {
    // [ip] takes rendererAddress, an address:port text, and [NAME] takes the friendly name. Both
    // are read at request time, so a new name or address shows on the next fetch.
    return response.writeText(replacePlaceholders(
        kRendererDescriptionTemplate,
        {{"[ip]", state.rendererAddress.get()}, {"[NAME]", state.rendererFriendlyName.get()}}));
  }
  if (path == kServiceDescriptionPath) return response.writeData(rendererServiceDescription());
  // Anything that is not one of the two documents is answered as a SOAP action, and only the
  // AVTransport control path uses the real table.
  return answerAction(path == kAvTransportControlPath ? sniffingAvTransportActions() : noActions(), state, request,
                      response);
}

}  // namespace tavrin
