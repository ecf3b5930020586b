/*
 * Answers a renderer's SOAP control request from an action table. The body has its zero bytes
 * shown as text, the action name is cut from it, and the first table entry with that name runs.
 * The handler fills the out arguments and reports a change or a fault. A change is signalled
 * before the answer, and a fault answers with status 500.
 */
#include "httpserv/renderer_actions.h"

#include "httpserv/renderer_state.h"
#include "text/gbk_text.h"
#include "text/placeholders.h"
#include "text/text_between.h"

namespace tavrin {
namespace {

const char kResponseEnvelopeTemplate[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">  \r\n"
    "  <s:Body> \r\n"
    "    <u:[data]Response xmlns:u=\"[sever]\">[alldata]</u:[data]Response> \r\n"
    "  </s:Body> \r\n"
    "</s:Envelope>\r\n"
    "\r\n";

const char kFaultTemplate[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
    "  <s:Body>\r\n"
    "    <s:Fault>\r\n"
    "      <faultcode>s:Client</faultcode>\r\n"
    "      <faultstring>UPnPError</faultstring>\r\n"
    "      <detail>\r\n"
    "        <UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">\r\n"
    "          <errorCode>[code]</errorCode>\r\n"
    "          <errorDescription>[description]</errorDescription>\r\n"
    "        </UPnPError>\r\n"
    "      </detail>\r\n"
    "    </s:Fault>\r\n"
    "  </s:Body>\r\n"
    "</s:Envelope>\r\n";

constexpr unsigned kFaultStatus = 500;

}  // namespace

std::string zerosShown(const std::string& bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  size_t copied = 0;
  // Example: "a\0b" becomes "a%00b"; a body without zeros is copied unchanged.
  for (size_t zero = bytes.find('\0'); zero != std::string::npos; zero = bytes.find('\0', copied)) {
    shown.append(bytes, copied, zero - copied).append("%00");
    copied = zero + 1;
  }
  shown.append(bytes, copied, std::string::npos);
  return shown;
}

std::string soapActionName(const std::string& body) {
  // Example: "<u:Play xmlns=..." gives "Play" once the trailing space is trimmed.
  return trimText(textBetween(textBetween(body, "Body>", "</s:Body"), "<u:", "xmlns"));
}

std::string actionArgument(const std::string& body, const std::string& name) {
  return trimText(textBetween(body, "<" + name + ">", "</" + name + ">"));
}

std::string buildActionResponse(const std::string& action, const std::string& serviceType,
                                const SoapArguments& arguments) {
  return replacePlaceholders(kResponseEnvelopeTemplate, {{"[data]", action},
                                                         {"[sever]", serviceType},
                                                         {"[alldata]", argumentElements(arguments, "")}});
}

std::string buildActionFault(int errorCode, const std::string& description) {
  return replacePlaceholders(kFaultTemplate, {{"[code]", std::to_string(errorCode)}, {"[description]", description}});
}

bool answerAction(const ActionTable& table, RendererState& state, const ServedRequest& request,
                  HttpResponse& response) {
  const std::string body = zerosShown(request.postData());
  const std::string action = soapActionName(body);
  SoapArguments arguments;
  ActionResult outcome;
  // Only the first entry with the name runs; no match leaves the default result, with no change
  // and no fault.
  for (const ActionEntry& entry : table.actions) {
    if (action == entry.name) {
      outcome = entry.handler(ActionCall{state, request, body, arguments});
      break;
    }
  }
  // Signalled only for a table with an evented service and when a callback is set.
  if (outcome.changed && table.service && state.rendererChanged) state.rendererChanged(*table.service);
  if (outcome.faultCode != 0) {
    response.setStatus(kFaultStatus);
    return response.writeText(buildActionFault(outcome.faultCode, outcome.faultText));
  }
  // The asked name is echoed even when no entry matched.
  return response.writeText(buildActionResponse(action, table.serviceType, arguments));
}

}  // namespace tavrin
