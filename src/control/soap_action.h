#pragma once
// One UPnP action as a SOAP request, and its answer read into an
// ActionResult: the compact JSON {"check": <the answer is the action's
// response>, "data": {<child name>: <text>, ...}}.
#include <string>

#include "control/action_outcome.h"
#include "control/soap_arguments.h"

namespace tavrin {

// The request URL: the control URL as a URL reference resolved against the
// device's base URL (an absolute one stands as it is); empty when the two
// make no http URL.
std::string controlRequestUrl(const std::string& baseUrl, const std::string& controlUrl);

// The envelope of the action with its arguments in their order, as the
// program's GBK text.
std::string buildSoapEnvelope(const std::string& serviceType, const std::string& actionName,
                              const SoapArguments& arguments);

// The header block: SOAPAction, User-Agent and Content-Type lines.
std::string buildSoapHeaders(const std::string& serviceType, const std::string& actionName);

// Control requests give up a device that does not take the connection
// within this many seconds: a switched-off TV must not hold the window for
// a minute. Answers keep the client's usual limits.
constexpr long kSoapConnectSeconds = 5;

// Posts the action and reads the device's answer into its outcome; the
// answer body (empty when nothing came) goes to body when given. The one
// path of every control request.
ActionOutcome sendSoapAction(const std::string& baseUrl, const std::string& controlUrl,
                             const std::string& serviceType, const std::string& actionName,
                             const SoapArguments& arguments, std::string* body = nullptr);

// The ActionResult of an answer body.
std::string parseSoapResponse(const std::string& responseBody, const std::string& actionName);

// The text (GBK) of the child element with that local name in the answer's
// first body element, as parseSoapResponse reads it; empty when there is
// none.
std::string answerValue(const std::string& responseBody, const std::string& name);

}  // namespace tavrin
