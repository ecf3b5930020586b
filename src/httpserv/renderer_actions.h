#pragma once
// The actions of the renderers' services as tables of name to handler, and
// the one routine through which every control request of both renderers is
// answered from such a table.
#include <optional>
#include <string>
#include <vector>

#include "control/soap_arguments.h"
#include "httpserv/renderer_events.h"
#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

struct RendererState;

// One action as its handler sees it.
struct ActionCall {
  RendererState& state;
  const ServedRequest& request;
  // The request body with each zero byte shown as "%00" (UTF-8, still
  // escaped as it came).
  const std::string& body;
  // The answer's out arguments in their order; values are written into the
  // answer as they are (GBK, escaped by the handler).
  SoapArguments& arguments;
};

struct ActionResult {
  // The action changed an evented variable of the service.
  bool changed = false;
  // A UPnP error code (701, 711...) answers with a SOAP fault instead.
  int faultCode = 0;
  const char* faultText = "";
};

using ActionHandler = ActionResult (*)(const ActionCall& call);

struct ActionEntry {
  const char* name;
  ActionHandler handler;
};

struct ActionTable {
  // Named in every answer from the table.
  const char* serviceType;
  // Signalled through rendererChanged after a change; none for a service
  // without events.
  std::optional<EventedService> service;
  std::vector<ActionEntry> actions;
};

// Runs the action named in the request's SOAP body from the table, then
// answers with its response envelope. A name not in the table, the empty
// one included, changes nothing and gets the envelope without arguments.
// state.rendererChanged is called after a change, before the answer.
bool answerAction(const ActionTable& table, RendererState& state, const ServedRequest& request,
                  HttpResponse& response);

// A request body with each zero byte shown as "%00": a zero would end the
// body where the program reads it as text (the conversion stops there), and
// a URI holding one would be answered but never captured.
std::string zerosShown(const std::string& bytes);

// The name of the action in a SOAP body: the text between "<u:" and "xmlns"
// inside the body, so only an action element with the prefix u: is found.
std::string soapActionName(const std::string& body);

// The SOAP response envelope of the action with the argument elements in
// their order (texts as the handlers escaped them).
std::string buildActionResponse(const std::string& action, const std::string& serviceType,
                                const SoapArguments& arguments);

// The SOAP fault envelope of a UPnP error, sent with status 500.
std::string buildActionFault(int errorCode, const std::string& description);

// The text of the argument element <name> in a body, trimmed, still escaped.
std::string actionArgument(const std::string& body, const std::string& name);

}  // namespace tavrin
