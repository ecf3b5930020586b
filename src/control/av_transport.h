#pragma once
// What the program asks of a discovered renderer: play a URL, and say which
// URI it plays. A push goes to the device record its caller read from the
// device list once; an action asked of a 1-based index reads the record
// afresh.
#include <string>

#include "control/action_outcome.h"
#include "control/soap_arguments.h"

namespace tavrin {

class KeyValueList;
class KeyValueMap;

constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";

// A copy of the device record at the 1-based index; empty when the index
// names none.
KeyValueMap deviceRecord(const KeyValueList& devices, int deviceIndex);

// The 1-based position of the device's service of that type; failing an
// exact match, the first service of the same type in another version
// (versions are backward compatible); else the number of services plus 1.
int findService(const KeyValueMap& device, const std::string& serviceType);

// SetAVTransportURI with the URL, then Play, and what the device said: the
// outcome of the first action that failed, else Play's. Play is not sent
// when SetAVTransportURI brought no answer at all. The metadata (a DIDL-Lite
// document) goes as CurrentURIMetaData, escaped like the URL; the push
// sends none unless it is given.
ActionOutcome pushUrl(const KeyValueMap& device, const std::string& url, const std::string& metadata = "");

// What the user is told of a push: "完成", or "推送失败：" and why (GBK).
std::string pushMessage(const ActionOutcome& outcome);

// Sends the action to the device's service of the type and returns the
// ActionResult of the answer.
std::string callDeviceAction(const KeyValueList& devices, const std::string& serviceType, const std::string& actionName,
                             const SoapArguments& arguments, int deviceIndex);

// The URI the renderer reports as its current one (GetMediaInfo), or empty.
std::string fetchCurrentUri(const KeyValueList& devices, int deviceIndex);

// Sends the action to the device's service of the type and returns what the
// device said, its answer body to body when given. Unlike callDeviceAction
// it sends nothing when the device has no service of that family: the
// outcome's notSent says so.
ActionOutcome actOnService(const KeyValueMap& device, const std::string& serviceType, const std::string& actionName,
                           const SoapArguments& arguments, std::string* body = nullptr);

}  // namespace tavrin
