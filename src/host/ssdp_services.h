#pragma once
#include <string>

namespace tavrin {

// Where a running systemd keeps its runtime state; without it systemctl can
// tell about no service. Linux only.
extern const char kSystemdRuntimeDirectory[];

// Start-up: stops "upnphost" when it runs, otherwise "SSDPSRV" when it runs,
// so that the SSDP port is free; at most one service is stopped. True when
// neither runs; false when the stop request was refused. On Linux both
// states come from one question to systemd, and none is asked when the
// runtime directory (kSystemdRuntimeDirectory unless given) shows that
// systemd is not running. On Windows the service control manager is asked
// about "SSDPSRV" only when "upnphost" does not run, and the directory is not
// used.
bool stopSsdpServices(const std::string& systemdRuntimeDirectory);
bool stopSsdpServices();

}  // namespace tavrin
