#pragma once
// What a device's answer to one action says: it did what was asked, or why
// not. Only an answer with status 200 that is no SOAP fault counts as done;
// UPnP devices report every refusal as a fault with status 500.
#include <string>

#include "httpclient/http_request.h"

namespace tavrin {

struct ActionOutcome {
  std::string action;                        // the action's name
  HttpFailure transport = HttpFailure::none;  // why no whole answer came
  long httpStatus = 0;                       // 0 when no answer came
  bool fault = false;                        // the answer is a SOAP fault
  std::string faultCode;                     // its UPnP errorCode, as the device wrote it
  std::string faultDescription;              // its errorDescription (else faultstring)
  std::string notSent;                       // why the action was not sent at all (GBK)

  bool succeeded() const {
    return notSent.empty() && transport == HttpFailure::none && httpStatus == 200 && !fault;
  }
  // Some HTTP answer came, whatever it said.
  bool answered() const { return httpStatus != 0; }
};

// Reads a device's answer to the action: the exchange's failure and status
// and the body (GBK, as the program reads answers). Texts taken from the
// body are bounded and stripped of control characters.
ActionOutcome judgeActionAnswer(const std::string& action, HttpFailure transport, long httpStatus,
                                const std::string& gbkBody);

// A short GBK text for the user saying why the action failed; empty when it
// succeeded.
std::string failureReason(const ActionOutcome& outcome);

}  // namespace tavrin
