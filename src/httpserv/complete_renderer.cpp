/*
 * Serves the complete renderer's own paths. These are the device description, filled from a
 * template with the current address and friendly name, two fixed service descriptions, and three
 * control URLs whose SOAP actions answerAction looks up in a per-service ActionTable. The handlers
 * share RendererState: AVTransport actions go through rendererTransport, RenderingControl keeps
 * volume and mute in renderingSettings, and ConnectionManager answers fixed values. Setters return
 * {true} on success, getters return {} with their values in call.arguments, and failures return a
 * code and text.
 */
#include "httpserv/complete_renderer.h"

#include <cstdlib>

#include "control/av_transport.h"
#include "control/renderer_control.h"
#include "httpserv/cast_delivery.h"
#include "httpserv/renderer_actions.h"
#include "httpserv/renderer_documents.h"
#include "httpserv/renderer_state.h"
#include "text/placeholders.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

const char kConnectionManagerScpdPath[] = "/ConnectionManager.scpd.xml";
const char kRenderingControlScpdPath[] = "/RenderingControl.scpd.xml";

// completeRendererPaths hands this out null-terminated; the routing in
// handleCompleteRendererRequest compares paths one by one and does not use it.
const char* const kPaths[] = {kRendererDescriptionPath,      kConnectionManagerScpdPath,
                              kRenderingControlScpdPath,     kAvTransportControlPath,
                              kConnectionManagerControlPath, kRenderingControlPath,
                              nullptr};

// A cast changes what a player would show: these actions answer from the
// transport, and each change is signalled to the eventing.
ActionResult setUri(const ActionCall& call) {
  // The body is converted to GBK before the arguments are cut, so the capture, lastCapturedUri and
  // the transport all get GBK text.
  const CastArguments cast = castArgumentsOf(utf8ToGbk(call.body));
  // The cast is captured before the transport changes, with its arguments still escaped.
  captureCast(call.state, call.request, cast);
  // The transport keeps unescaped text; positionInfo and mediaInfo escape the snapshot's texts
  // again for their answers.
  call.state.rendererTransport.setUri(unescapeXmlChars(cast.currentUri), unescapeXmlChars(cast.metadata));
  return {true};
}

// Play and Pause answer this fault whenever the transport returns false.
const ActionResult kNoMedia{false, 701, "Transition not available"};

ActionResult playAction(const ActionCall& call) {
  return call.state.rendererTransport.play() ? ActionResult{true} : kNoMedia;
}

ActionResult pauseAction(const ActionCall& call) {
  return call.state.rendererTransport.pause() ? ActionResult{true} : kNoMedia;
}

ActionResult stopAction(const ActionCall& call) {
  call.state.rendererTransport.stop();
  return {true};
}

ActionResult seekAction(const ActionCall& call) {
  const std::string unit = actionArgument(call.body, "Unit");
  // Only the two time units are accepted; any other unit, an absent one included, gets 710 before
  // the transport is asked.
  if (unit != "REL_TIME" && unit != "ABS_TIME") return {false, 710, "Seek mode not supported"};
  if (!call.state.rendererTransport.seek(unit, actionArgument(call.body, "Target"))) {
    return {false, 711, "Illegal seek target"};
  }
  return {true};
}

ActionResult transportInfo(const ActionCall& call) {
  call.arguments.set("CurrentTransportState", call.state.rendererTransport.snapshot().state);
  call.arguments.set("CurrentTransportStatus", "OK");
  call.arguments.set("CurrentSpeed", "1");
  return {};
}

ActionResult positionInfo(const ActionCall& call) {
  const TransportSnapshot transport = call.state.rendererTransport.snapshot();
  // Without a URI the track count is "0", while duration and times come from the snapshot as they
  // are.
  const bool media = !transport.uri.empty();
  call.arguments.set("Track", media ? "1" : "0");
  call.arguments.set("TrackDuration", transport.trackDuration);
  call.arguments.set("TrackMetaData", escapeXmlChars(transport.metadata));
  call.arguments.set("TrackURI", escapeXmlChars(transport.uri));
  call.arguments.set("RelTime", transport.relTime);
  // AbsTime repeats RelTime, since the snapshot offers no separate absolute position.
  call.arguments.set("AbsTime", transport.relTime);
  // Both counts are fixed at the largest 32-bit signed value.
  call.arguments.set("RelCount", "2147483647");
  call.arguments.set("AbsCount", "2147483647");
  return {};
}

ActionResult mediaInfo(const ActionCall& call) {
  const TransportSnapshot transport = call.state.rendererTransport.snapshot();
  const bool media = !transport.uri.empty();
  call.arguments.set("NrTracks", media ? "1" : "0");
  call.arguments.set("MediaDuration", transport.trackDuration);
  call.arguments.set("CurrentURI", escapeXmlChars(transport.uri));
  call.arguments.set("CurrentURIMetaData", escapeXmlChars(transport.metadata));
  call.arguments.set("NextURI", "");
  call.arguments.set("NextURIMetaData", "");
  call.arguments.set("PlayMedium", media ? "NETWORK" : "NONE");
  call.arguments.set("RecordMedium", "NOT_IMPLEMENTED");
  call.arguments.set("WriteStatus", "NOT_IMPLEMENTED");
  return {};
}

ActionResult transportSettings(const ActionCall& call) {
  call.arguments.set("PlayMode", "NORMAL");
  call.arguments.set("RecQualityMode", "NOT_IMPLEMENTED");
  return {};
}

ActionResult transportActions(const ActionCall& call) {
  call.arguments.set("Actions", call.state.rendererTransport.snapshot().actions);
  return {};
}

ActionResult deviceCapabilities(const ActionCall& call) {
  call.arguments.set("PlayMedia", "NETWORK");
  call.arguments.set("RecMedia", "NOT_IMPLEMENTED");
  call.arguments.set("RecQualityModes", "NOT_IMPLEMENTED");
  return {};
}

ActionResult protocolInfo(const ActionCall& call) {
  call.arguments.set("Source", "");
  call.arguments.set("Sink", kSinkProtocolInfo);
  return {};
}

ActionResult connectionIds(const ActionCall& call) {
  call.arguments.set("ConnectionIDs", "0");
  return {};
}

ActionResult connectionInfo(const ActionCall& call) {
  call.arguments.set("RcsID", "0");
  call.arguments.set("AVTransportID", "0");
  call.arguments.set("ProtocolInfo", "");
  call.arguments.set("PeerConnectionManager", "");
  call.arguments.set("PeerConnectionID", "-1");
  call.arguments.set("Direction", "Input");
  call.arguments.set("Status", "OK");
  return {};
}

ActionResult volumeAction(const ActionCall& call) {
  call.arguments.set("CurrentVolume", std::to_string(call.state.renderingSettings.volume.load()));
  return {};
}

// A volume outside 0..100 or no number is left out: the kept value stays.
ActionResult setVolumeAction(const ActionCall& call) {
  const std::string text = actionArgument(call.body, "DesiredVolume");
  // The length check keeps atoi in range. "-5", "1e2" and "0100" are refused here, "999" by the
  // bound below, and each leaves the kept volume.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const int volume = std::atoi(text.c_str());
  if (volume > 100) return {};
  call.state.renderingSettings.volume = volume;
  // Only a stored volume returns {true}; refused values return {} like the getters.
  return {true};
}

ActionResult muteAction(const ActionCall& call) {
  call.arguments.set("CurrentMute", call.state.renderingSettings.mute ? "1" : "0");
  return {};
}

ActionResult setMuteAction(const ActionCall& call) {
  // Any other text, such as "yes", leaves mute as it was and still returns {true}.
  const std::string text = actionArgument(call.body, "DesiredMute");
  if (text == "1" || text == "true") call.state.renderingSettings.mute = true;
  if (text == "0" || text == "false") call.state.renderingSettings.mute = false;
  return {true};
}

const ActionTable& avTransportActions() {
  // Built once on first use as a function-local static, each table pairs its service type and
  // evented service with its action names and handlers.
  static const ActionTable table{kAvTransportType,
                                 EventedService::AvTransport,
                                 {{"SetAVTransportURI", setUri},
                                  {"Play", playAction},
                                  {"Pause", pauseAction},
                                  {"Stop", stopAction},
                                  {"Seek", seekAction},
                                  {"GetTransportInfo", transportInfo},
                                  {"GetPositionInfo", positionInfo},
                                  {"GetMediaInfo", mediaInfo},
                                  {"GetTransportSettings", transportSettings},
                                  {"GetCurrentTransportActions", transportActions},
                                  {"GetDeviceCapabilities", deviceCapabilities}}};
  return table;
}

const ActionTable& connectionManagerActions() {
  static const ActionTable table{kRendererConnectionManagerType,
                                 EventedService::ConnectionManager,
                                 {{"GetProtocolInfo", protocolInfo},
                                  {"GetCurrentConnectionIDs", connectionIds},
                                  {"GetCurrentConnectionInfo", connectionInfo}}};
  return table;
}

const ActionTable& renderingControlActions() {
  static const ActionTable table{kRenderingControlType,
                                 EventedService::RenderingControl,
                                 {{"GetVolume", volumeAction}, {"SetVolume", setVolumeAction}, {"GetMute", muteAction}, {"SetMute", setMuteAction}}};
  return table;
}

}  // namespace

const char* const* completeRendererPaths() { return kPaths; }

const std::string& completeDescriptionTemplate() {
  // Built once; its placeholders stay in it and are filled on each request.
  static const std::string text = rendererDescriptionTemplate({"ConnectionManager", "RenderingControl"});
  return text;
}

bool handleCompleteRendererRequest(RendererState& state, const ServedRequest& request, HttpResponse& response) {
  const std::string& path = request.path();
  // Set before any branch, so every answer here, SOAP ones included, is declared UTF-8 XML.
  response.setHeader("Content-Type", "text/xml; charset=\"utf-8\"");
  if (path == kRendererDescriptionPath) {
    // Address and name are read on each request, so a change shows in the next description.
    return response.writeText(replacePlaceholders(
        completeDescriptionTemplate(),
        {{"[ip]", state.rendererAddress.get()}, {"[NAME]", state.rendererFriendlyName.get()}}));
  }
  if (path == kConnectionManagerScpdPath) return response.writeData(kConnectionManagerDescription);
  if (path == kRenderingControlScpdPath) return response.writeData(kRenderingControlDescription);
  if (path == kAvTransportControlPath) return answerAction(avTransportActions(), state, request, response);
  if (path == kConnectionManagerControlPath) return answerAction(connectionManagerActions(), state, request, response);
  // Any path not matched above is answered as RenderingControl, so only the paths of kPaths may
  // reach this function.
  return answerAction(renderingControlActions(), state, request, response);
}

}  // namespace tavrin
