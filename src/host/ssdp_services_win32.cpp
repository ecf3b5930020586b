#include "host/ssdp_services.h"

#include "host/service_controller.h"
#include "host/service_labels.h"

namespace tavrin {

bool stopSsdpServices() {
  ServiceController controller;
  // "SSDPSRV" is asked only when "upnphost" does not run: at most one stops.
  if (controller.queryState("upnphost") == kServiceRunning) return controller.stopService("upnphost");
  if (controller.queryState("SSDPSRV") == kServiceRunning) return controller.stopService("SSDPSRV");
  return true;
}

// The service control manager always runs: there is no directory to look at.
bool stopSsdpServices(const std::string&) { return stopSsdpServices(); }

}  // namespace tavrin
