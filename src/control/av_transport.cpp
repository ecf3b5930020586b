#include "control/av_transport.h"

#include "control/soap_action.h"
#include "httpclient/url_parts.h"
#include "json/json_object.h"
#include "data/key_value_list.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"
#include "text/xml_escape.h"

namespace tavrin {
namespace {

std::string servicePath(int position, const char* member) {
  return "//service[" + std::to_string(position) + "]." + member;
}

// "urn:schemas-upnp-org:service:AVTransport" of ".../AVTransport:1".
std::string withoutVersion(const std::string& serviceType) {
  return serviceType.substr(0, serviceType.rfind(':'));
}

// Where an action for the service type goes: base URL, control URL, and the
// type the service itself names (it may be another version); elsewhere when
// the two name another host or port than the device's own.
struct ServiceTarget {
  std::string baseUrl;
  std::string controlUrl;
  std::string serviceType;
  bool elsewhere = false;
};

// The host and port the device was found at: its description's location.
std::string deviceAuthority(const KeyValueMap& device) {
  const std::string location = device.getText("location");
  return urlAuthority(location.empty() ? device.getText("url") : location);
}

// What relative URLs of the device's description resolve against: its
// URLBase when it has one, else its location; a record made without them
// has its base URL.
std::string referenceBase(const KeyValueMap& device) {
  for (const char* member : {"urlBase", "location"}) {
    std::string base = device.getText(member);
    if (!base.empty()) return base;
  }
  return device.getText("url");
}

// "RenderingControl" of "urn:schemas-upnp-org:service:RenderingControl:1".
std::string serviceName(const std::string& serviceType) {
  const std::string family = withoutVersion(serviceType);
  return family.substr(family.rfind(':') + 1);
}

ServiceTarget serviceTarget(const KeyValueMap& device, const std::string& serviceType) {
  int position = findService(device, serviceType);
  std::string ownType = device.getText(servicePath(position, "serviceType"));
  std::string control = device.getText(servicePath(position, "controlURL"));
  // Without such a service the action goes to the base URL's "/", never
  // back to the description's own location.
  std::string base = control.empty() ? device.getText("url") : referenceBase(device);
  // A description may name any host for its control URL; requests go only
  // where the device itself is, so that a device on the LAN cannot have
  // the program post to the router or to this machine's own services.
  const bool elsewhere = urlAuthority(controlRequestUrl(base, control)) != deviceAuthority(device);
  return {std::move(base), std::move(control), ownType.empty() ? serviceType : ownType, elsewhere};
}

// Posts the action where the target says, unless that is elsewhere.
ActionOutcome actOn(const ServiceTarget& target, const std::string& action, const SoapArguments& arguments,
                    std::string* body = nullptr) {
  if (target.elsewhere) {
    ActionOutcome refused;
    refused.action = action;
    refused.notSent = utf8ToGbk("设备的控制地址指向另一台主机或端口，没有发送");
    return refused;
  }
  return sendSoapAction(target.baseUrl, target.controlUrl, target.serviceType, action, arguments, body);
}

}  // namespace

int findService(const KeyValueMap& device, const std::string& serviceType) {
  int count = device.count("service");
  for (int i = 1; i <= count; ++i) {
    if (device.getText(servicePath(i, "serviceType")) == serviceType) return i;
  }
  std::string family = withoutVersion(serviceType);
  for (int i = 1; i <= count; ++i) {
    if (withoutVersion(device.getText(servicePath(i, "serviceType"))) == family) return i;
  }
  return count + 1;
}

ActionOutcome pushUrl(const KeyValueMap& device, const std::string& url, const std::string& metadata) {
  const ServiceTarget target = serviceTarget(device, kAvTransportType);
  const SoapArguments setUri{
      {"InstanceID", "0"}, {"CurrentURI", escapeXmlChars(url)}, {"CurrentURIMetaData", escapeXmlChars(metadata)}};
  ActionOutcome setOutcome = actOn(target, "SetAVTransportURI", setUri);
  // Nobody answered: the device is not there, and a second wait helps nobody.
  if (!setOutcome.answered()) return setOutcome;
  ActionOutcome playOutcome = actOn(target, "Play", {{"InstanceID", "0"}, {"Speed", "1"}});
  return setOutcome.succeeded() ? playOutcome : setOutcome;
}

std::string pushMessage(const ActionOutcome& outcome) {
  return outcome.succeeded() ? utf8ToGbk("完成") : utf8ToGbk("推送失败：") + failureReason(outcome);
}

KeyValueMap deviceRecord(const KeyValueList& devices, int deviceIndex) {
  KeyValueMap device;
  devices.getMap(deviceIndex, device);
  return device;
}

std::string callDeviceAction(const KeyValueList& devices, const std::string& serviceType, const std::string& actionName,
                             const SoapArguments& arguments, int deviceIndex) {
  std::string body;
  actOn(serviceTarget(deviceRecord(devices, deviceIndex), serviceType), actionName, arguments, &body);
  return parseSoapResponse(body, actionName);
}

ActionOutcome actOnService(const KeyValueMap& device, const std::string& serviceType, const std::string& actionName,
                           const SoapArguments& arguments, std::string* body) {
  if (findService(device, serviceType) > device.count("service")) {
    ActionOutcome missing;
    missing.action = actionName;
    missing.notSent = utf8ToGbk("设备没有 " + serviceName(serviceType) + " 服务");
    return missing;
  }
  return actOn(serviceTarget(device, serviceType), actionName, arguments, body);
}

std::string fetchCurrentUri(const KeyValueList& devices, int deviceIndex) {
  JsonObject result;
  result.parse(callDeviceAction(devices, kAvTransportType, "GetMediaInfo", {{"InstanceID", "0"}}, deviceIndex));
  return result.getText("data.CurrentURI");
}

}  // namespace tavrin
