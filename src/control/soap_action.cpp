/*
 * Builds a UPnP SOAP request from fixed envelope and header templates, posts it and reads the
 * answer. Texts are GBK inside the program: the envelope is converted to UTF-8 on the way out, and
 * every answer is converted back to GBK before it is judged or parsed. parseSoapResponse and
 * answerValue both read the children of the Body's first element, the action's response.
 */
#include "control/soap_action.h"

#include "httpclient/http_request.h"
#include "httpclient/url_parts.h"
#include "text/gbk_text.h"
#include "data/key_value_map.h"
#include "text/placeholders.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"

namespace tavrin {
namespace {

const char kEnvelopeTemplate[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
    "  <s:Body>\r\n"
    "    <u:[action] xmlns:u=\"[deviceType]\">\r\n"
    "      [xmldata]\r\n"
    "    </u:[action]>\r\n"
    "  </s:Body>\r\n"
    "</s:Envelope>";

const char kHeaderTemplate[] =
    "SOAPAction: \"[type]#[fs]\"\r\n"
    "User-Agent: UPnP/1.0 DLNADOC/1.50 Platinum/1.0.5.13\r\n"
    "Content-Type: text/xml; charset=\"utf-8\"";

// The loops below name this element's children by appending "/@" and an index counted from 1.
const char kResponseElement[] = "s:Envelope/s:Body/@1";

}  // namespace

std::string controlRequestUrl(const std::string& baseUrl, const std::string& controlUrl) {
  return resolveUrlReference(baseUrl, controlUrl);
}

std::string buildSoapEnvelope(const std::string& serviceType, const std::string& actionName,
                              const SoapArguments& arguments) {
  return replacePlaceholders(kEnvelopeTemplate, {{"[deviceType]", serviceType},
                                                 {"[action]", actionName},
                                                 {"[xmldata]", argumentElements(arguments, "\r\n")}});
}

std::string buildSoapHeaders(const std::string& serviceType, const std::string& actionName) {
  return replacePlaceholders(kHeaderTemplate, {{"[type]", serviceType}, {"[fs]", actionName}});
}

ActionOutcome sendSoapAction(const std::string& baseUrl, const std::string& controlUrl,
                             const std::string& serviceType, const std::string& actionName,
                             const SoapArguments& arguments, std::string* body) {
  HttpExchange exchange;
  exchange.method = kHttpPost;
  // The envelope says utf-8, so it goes out as UTF-8.
  exchange.body = gbkToUtf8(buildSoapEnvelope(serviceType, actionName, arguments));
  exchange.headers = buildSoapHeaders(serviceType, actionName);
  exchange.limits.connect = kSoapConnectSeconds;
  std::string answer = httpRequest(controlRequestUrl(baseUrl, controlUrl), exchange);
  // The answer is judged as GBK, but body receives the raw UTF-8 bytes. answerValue and
  // parseSoapResponse convert them again themselves.
  ActionOutcome outcome = judgeActionAnswer(actionName, exchange.failure, exchange.status, utf8ToGbk(answer));
  if (body) *body = std::move(answer);
  return outcome;
}

std::string parseSoapResponse(const std::string& responseBody, const std::string& actionName) {
  XmlDocument answer;
  // Answers are UTF-8 like descriptions, and are read as the program's texts.
  answer.loadBytes(utf8ToGbk(responseBody));
  std::string name = answer.nodeName(kResponseElement);
  size_t colon = name.rfind(':');
  // This is the upper-cased local name of the response element: "u:PlayResponse" gives
  // "PLAYRESPONSE".
  std::string local = colon == std::string::npos ? std::string() : toUpperAscii(name.substr(colon + 1));

  KeyValueMap data;
  int children = answer.childCount(kResponseElement);
  for (int i = 1; i <= children; ++i) {
    std::string child = std::string(kResponseElement) + "/@" + std::to_string(i);
    // Each child's full name, prefix included, becomes a key of data, with the child's text as its
    // value.
    data.setText(answer.nodeName(child), answer.nodeText(child));
  }
  // A case-insensitive match of the action name plus "Response": the action Play matches
  // "PLAYRESPONSE".
  bool check = toUpperAscii(actionName + "Response") == local;
  return KeyValueMap::createMapFromPairs({{"check", check}, {"data", data}}).toJson();
}

std::string answerValue(const std::string& responseBody, const std::string& name) {
  XmlDocument answer;
  answer.loadBytes(utf8ToGbk(responseBody));
  const int children = answer.childCount(kResponseElement);
  for (int i = 1; i <= children; ++i) {
    const std::string child = std::string(kResponseElement) + "/@" + std::to_string(i);
    const std::string childName = answer.nodeName(child);
    // Compares the part after the last colon, case-sensitively, and the first match wins. Without
    // a colon, rfind gives npos, npos + 1 wraps to 0, and the whole name is compared.
    if (childName.substr(childName.rfind(':') + 1) == name) return answer.nodeText(child);
  }
  return {};
}

}  // namespace tavrin
