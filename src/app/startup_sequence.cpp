/*
 * Brings the program up once the main window exists. It clears the device box, turns off data
 * execution prevention, adds the firewall rule, stops the SSDP services, installs the drop target
 * and registers the media path. It then picks a port for the media server and finally starts
 * discovery. Step failures are reported through showMessage and do not stop the sequence, except
 * for finding no free port. Every step goes through StartupSteps, so tests can replace each one.
 */
#include "app/startup_sequence.h"

#include "app/app_state.h"
#include "host/firewall_rule.h"
#include "host/ssdp_services.h"
#include "httpserv/media_server.h"
#include "os/data_execution_prevention.h"
#include "os/free_port.h"
#include "data/key_value_map.h"
#include "text/message.h"
#include "text/text_encoding.h"
#include "ssdp/ssdp_discovery.h"

namespace tavrin {

StartupSteps realStartupSteps() {
  StartupSteps steps;
  steps.turnOffDataExecutionPrevention = turnOffDataExecutionPrevention;
  steps.ensureFirewallRule = ensureFirewallRule;
  steps.stopSsdpServices = [] { return stopSsdpServices(); };
  steps.findFreePort = findFreePort;
  steps.startDiscovery = [](AppState& state, std::function<void(int index)> deviceFound) {
    return startDiscovery(state, state, std::move(deviceFound));
  };
  return steps;
}

void onMainWindowCreated(AppState& state, StartupWindow& window, const StartupSteps& steps) {
  // The box is emptied first, before discovery can add rows to it.
  window.clearDeviceCombo();
  steps.turnOffDataExecutionPrevention();
  if (!steps.ensureFirewallRule("kqvd", "in")) showMessage(utf8ToGbk("防火墙添加失败，请手动允许"));
  if (!steps.stopSsdpServices()) showMessage(utf8ToGbk("ssdp关闭失败"));
  // dropTarget may be absent, and the program then runs without file drops. The callback holds the
  // window by reference, so the window must outlive the installed target.
  if (state.dropTarget) {
    state.dropTarget->install(window.nativeHandle(),
                              [&window](const std::string& paths) { window.onFileDropped(paths); });
  }
  state.capturedRowCount = 0;
  state.messageCallback = showMessage;
  registerMediaPath(state);

  const int port = steps.findFreePort(kFirstMediaServerPort);
  // With no port found, the function returns here, so neither the server nor device discovery is
  // started.
  if (port == -1) {
    showMessage(utf8ToGbk("本地服务器创建失败"));
    return;
  }
  KeyValueMap config;
  config.setInt(utf8ToGbk("端口"), port);
  // A port the probe found free can still be refused to the server; then
  // no local file can be served, but typed URLs can still be pushed.
  if (state.mediaServer->start(config)) {
    state.mediaServerPort = port;
  } else {
    showMessage(utf8ToGbk("本地服务器创建失败"));
  }
  // Discovery starts only after the server attempt, and whether it starts does not depend on the
  // server's result.
  steps.startDiscovery(state, [&window](int index) { window.onDeviceFound(index); });
}

}  // namespace tavrin
