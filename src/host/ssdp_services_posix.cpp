#include "host/ssdp_services.h"

#include <sys/stat.h>

#include <vector>

#include "host/service_controller.h"
#include "host/service_labels.h"

namespace tavrin {

const char kSystemdRuntimeDirectory[] = "/run/systemd/system";

bool stopSsdpServices(const std::string& systemdRuntimeDirectory) {
  // The test systemd itself makes (sd_booted): without it nothing runs as a
  // service, and a systemctl started only to say so costs start-up time.
  struct stat info {};
  if (::lstat(systemdRuntimeDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  ServiceController controller;
  const std::vector<int> states = controller.queryStates({"upnphost", "SSDPSRV"});
  if (states[0] == kServiceRunning) return controller.stopService("upnphost");
  if (states[1] == kServiceRunning) return controller.stopService("SSDPSRV");
  return true;
}

bool stopSsdpServices() { return stopSsdpServices(kSystemdRuntimeDirectory); }

}  // namespace tavrin
