/*
 * Turns the status and body of one action's answer into an ActionOutcome, and that outcome into a
 * GBK reason for the user. judgeActionAnswer parses the body only when some status came, looks for
 * a SOAP Fault near the root and takes its code and description from deeper down. failureReason
 * picks a single cause in a fixed order and ends it with the action's name in brackets.
 */
#include "control/action_outcome.h"

#include "text/gbk_text.h"
#include "text/text_encoding.h"
#include "data/xml_document.h"

namespace tavrin {
namespace {

// Envelope, Body, Fault, detail, UPnPError, errorCode.
constexpr int kFaultDepth = 3;
// errorCode sits six levels down, under Fault, detail and UPnPError, so the searches for fault
// texts stop there.
constexpr int kErrorDepth = 6;

// A device's words fit in a message box line.
constexpr size_t kMaxDeviceText = 160;

// The text cut at a character boundary, every control character a space.
std::string deviceText(const std::string& gbk) {
  std::string text = cutText(gbk, kMaxDeviceText);
  // Steps over whole GBK characters, so only single-byte control characters are replaced before
  // the text is trimmed.
  for (size_t at = 0; at < text.size(); at += gbkCharLength(text, at)) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f) text[at] = ' ';
  }
  return trimText(text);
}

std::string textNamed(const XmlDocument& answer, const char* localName) {
  const std::string path = answer.pathOfFirstNamed(localName, kErrorDepth);
  return path.empty() ? std::string() : deviceText(answer.nodeText(path));
}

std::string transportReason(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::refused: return "设备拒绝连接";
    case HttpFailure::unreachable: return "连接不上设备（超时或不可达）";
    case HttpFailure::timedOut: return "设备没有在时限内回答";
    case HttpFailure::tooLarge: return "设备的回答过长";
    case HttpFailure::none:
    case HttpFailure::other: break;
  }
  return "设备没有回答";
}

}  // namespace

ActionOutcome judgeActionAnswer(const std::string& action, HttpFailure transport, long httpStatus,
                                const std::string& gbkBody) {
  ActionOutcome outcome;
  outcome.action = action;
  outcome.transport = transport;
  outcome.httpStatus = httpStatus;
  // With no status nothing was read, so only the transport failure speaks for the outcome.
  if (httpStatus == 0) return outcome;
  XmlDocument answer;
  answer.loadBytes(gbkBody);
  // A fault counts even under status 200, and it makes succeeded() false.
  outcome.fault = !answer.pathOfFirstNamed("Fault", kFaultDepth).empty();
  if (outcome.fault) {
    outcome.faultCode = textNamed(answer, "errorCode");
    outcome.faultDescription = textNamed(answer, "errorDescription");
    // A device that gives no errorDescription may still carry the SOAP faultstring.
    if (outcome.faultDescription.empty()) outcome.faultDescription = textNamed(answer, "faultstring");
  }
  return outcome;
}

std::string failureReason(const ActionOutcome& outcome) {
  if (outcome.succeeded()) return {};
  std::string reason;
  // The order is: not sent, then fault, then a status other than 200, then the transport failure.
  // For example, a fault with errorCode 501 and no description gives 设备返回错误 501（Play）.
  if (!outcome.notSent.empty()) {
    reason = outcome.notSent;
  } else if (outcome.fault) {
    reason = utf8ToGbk("设备返回错误");
    if (!outcome.faultCode.empty()) reason += " " + outcome.faultCode;
    if (!outcome.faultDescription.empty()) reason += utf8ToGbk("：") + outcome.faultDescription;
  } else if (outcome.answered() && outcome.httpStatus != 200) {
    reason = utf8ToGbk("设备回答 HTTP ") + std::to_string(outcome.httpStatus);
  } else {
    // Also reached for status 200 with a transport failure. The failures other and none get the
    // general text.
    reason = utf8ToGbk(transportReason(outcome.transport));
  }
  return reason + utf8ToGbk("（") + outcome.action + utf8ToGbk("）");
}

}  // namespace tavrin
