// Service control on the Service Control Manager. Every operation opens the
// manager and the service it needs with the least access that does the job,
// and closes both before it returns. Names and texts are GBK on our side and
// UTF-16 on the system's; executable paths are UTF-8.
#include "host/service_controller.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "host/pending_events.h"
#include "host/service_labels.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// Dependents are waited for at most this long, all together.
constexpr auto kDependentsStopLimit = std::chrono::milliseconds(30000);
// A service's wait hint, bounded: a tenth of it, at least 100 ms, at most 1 s.
constexpr DWORD kShortestStopPoll = 100;
constexpr DWORD kLongestStopPoll = 1000;
// No enumeration or configuration of the local system comes near this.
constexpr DWORD kLargestAnswer = 4 * 1024 * 1024;
// When the manager still reports more after this many rounds, enumerate stops and returns true
// with what it has collected.
constexpr int kMostEnumerationRounds = 64;

// Owns one SC_HANDLE and closes it on destruction. Copies are deleted, so each handle is closed
// once. It is returned only as a prvalue, which C++17 builds in place.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) ::CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// Converts GBK to UTF-8, then UTF-8 to UTF-16.
std::wstring wideText(const std::string& gbk) { return wideFromUtf8(gbkToUtf8(gbk)); }

// A null system text gives the empty text.
std::string gbkText(const wchar_t* text) { return text ? utf8ToGbk(utf8FromWide(text)) : std::string(); }

// Executable paths go to UTF-8 only, never through GBK.
std::string pathText(const wchar_t* text) { return text ? utf8FromWide(text) : std::string(); }

// An absent text for the system where ours is empty.
const wchar_t* orAbsent(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

ServiceHandle openManager(DWORD access) { return ServiceHandle(::OpenSCManagerW(nullptr, nullptr, access)); }

// An unopened manager or an empty name gives an empty handle without asking the system, so callers
// need to check only the service handle.
ServiceHandle openService(const ServiceHandle& manager, const std::string& name, DWORD access) {
  if (!manager || name.empty()) return ServiceHandle();
  return ServiceHandle(::OpenServiceW(manager.get(), wideText(name).c_str(), access));
}

// Asks for the size, then reads into a zeroed block of it: the calls that
// answer with records and the texts they point to. True with an empty block
// when there was nothing to read.
template <typename Call>
bool sizedAnswer(Call call, std::vector<unsigned char>& block) {
  // Cleared first, so any failure that returns early leaves the block empty.
  block.clear();
  DWORD needed = 0;
  // Success without a buffer means the answer is empty; the block stays empty and the result is
  // true.
  if (call(nullptr, 0, &needed)) return true;
  const DWORD error = ::GetLastError();
  // Only the two size errors go on. The size is capped by kLargestAnswer, so an absurd answer is
  // never allocated.
  if ((error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA) || needed == 0 || needed > kLargestAnswer) {
    return false;
  }
  block.assign(needed, 0);
  // The result is that of the second call, made with the size the first one reported.
  return call(block.data(), needed, &needed);
}

// The result of sizedAnswer is ignored here; callers go through config(), which turns a block too
// short for the record into null.
std::vector<unsigned char> readConfig(SC_HANDLE service) {
  std::vector<unsigned char> block;
  sizedAnswer(
      [service](unsigned char* buffer, DWORD size, DWORD* needed) {
        return ::QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer), size, needed) !=
               FALSE;
      },
      block);
  return block;
}

// Returns null for an empty block or a short one, e.g. when the configuration could not be read.
const QUERY_SERVICE_CONFIGW* config(const std::vector<unsigned char>& block) {
  return block.size() >= sizeof(QUERY_SERVICE_CONFIGW) ? reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(block.data())
                                                       : nullptr;
}

// Gives the empty text when the description record could not be read, or when its text pointer is
// null.
std::string descriptionOf(SC_HANDLE service) {
  std::vector<unsigned char> block;
  sizedAnswer(
      [service](unsigned char* buffer, DWORD size, DWORD* needed) {
        return ::QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, buffer, size, needed) != FALSE;
      },
      block);
  if (block.size() < sizeof(SERVICE_DESCRIPTIONW)) return std::string();
  return gbkText(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(block.data())->lpDescription);
}

bool control(const std::string& name, DWORD managerAccess, DWORD serviceAccess, DWORD code) {
  ServiceHandle manager = openManager(managerAccess);
  ServiceHandle service = openService(manager, name, serviceAccess);
  SERVICE_STATUS status{};
  // ControlService is called only when both handles opened. The returned status is discarded, and
  // both handles close on return.
  return service && ::ControlService(service.get(), code, &status) != FALSE;
}

// The configuration of the service, read with the least access.
std::vector<unsigned char> configOf(const std::string& name) {
  ServiceHandle manager = openManager(GENERIC_READ);
  ServiceHandle service = openService(manager, name, SERVICE_QUERY_CONFIG);
  return service ? readConfig(service.get()) : std::vector<unsigned char>();
}

// One service from an enumeration, with its names in GBK. Filled from enumerate, the status is
// complete; filled from dependents, only the state and type are set.
struct Enumerated {
  std::string keyName;
  std::string displayName;
  SERVICE_STATUS_PROCESS status{};
};

// Every Win32 service in the given states, in the order the manager gives
// them, going on while it reports more.
bool enumerate(const ServiceHandle& manager, DWORD states, std::vector<Enumerated>& services) {
  services.clear();
  if (!manager) return false;
  // The resume handle starts at 0, and the manager advances it after each batch, so each round
  // continues where the last one ended.
  DWORD resume = 0;
  for (int round = 0; round < kMostEnumerationRounds; ++round) {
    DWORD needed = 0;
    DWORD count = 0;
    // The first call asks only for the size; success here means nothing is left past the resume
    // point.
    if (::EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, states, nullptr, 0, &needed,
                                &count, &resume, nullptr)) {
      return true;  // nothing more
    }
    if (::GetLastError() != ERROR_MORE_DATA || needed == 0 || needed > kLargestAnswer) return false;
    // This is the size of the next batch, not of the whole list.
    std::vector<unsigned char> block(needed);
    const BOOL done = ::EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, states,
                                              block.data(), needed, &needed, &count, &resume, nullptr);
    // ERROR_MORE_DATA on the reading call still delivers this batch; its records are kept and the
    // loop goes on.
    if (!done && ::GetLastError() != ERROR_MORE_DATA) return false;
    const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(block.data());
    for (DWORD i = 0; i < count; ++i) {
      services.push_back(Enumerated{gbkText(records[i].lpServiceName), gbkText(records[i].lpDisplayName),
                                    records[i].ServiceStatusProcess});
    }
    if (done) return true;
  }
  return true;
}

// Key and display name always; the rest only when the configuration can be
// read.
template <typename Info>
Info describe(const ServiceHandle& manager, const std::string& keyName, const std::string& displayName,
              DWORD state, DWORD serviceType) {
  Info info;
  info.keyName = keyName;
  info.displayName = displayName;
  // If the service cannot be opened for its configuration, only the two names are filled in.
  ServiceHandle service = openService(manager, keyName, SERVICE_QUERY_CONFIG);
  if (!service) return info;
  const std::vector<unsigned char> block = readConfig(service.get());
  const QUERY_SERVICE_CONFIGW* read = config(block);
  if (read == nullptr) return info;
  info.description = descriptionOf(service.get());
  // The state label is set only after the configuration has been read, so an unreadable
  // configuration also leaves it empty.
  info.stateLabel = serviceStateName(static_cast<int>(state));
  info.binaryPath = pathText(read->lpBinaryPathName);
  info.startTypeLabel = startTypeLabel(static_cast<int>(read->dwStartType), static_cast<int>(serviceType));
  info.accountLabel = listedAccountLabel(gbkText(read->lpServiceStartName));
  return info;
}

// Clamps the size to INT_MAX; a size of 3 gives 3.
int countOf(size_t size) { return static_cast<int>(std::min<size_t>(size, INT_MAX)); }

// Any filter other than the two known values gives all states.
DWORD stateFilter(int filter) {
  if (filter == kServiceActive) return SERVICE_ACTIVE;
  if (filter == kServiceInactive) return SERVICE_INACTIVE;
  return SERVICE_STATE_ALL;
}

// The dependents of the service in the given states.
bool dependents(const std::string& name, DWORD managerAccess, DWORD states, std::vector<Enumerated>& found) {
  found.clear();
  ServiceHandle manager = openManager(managerAccess);
  ServiceHandle service =
      openService(manager, name, SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS);
  if (!service) return false;
  DWORD count = 0;
  std::vector<unsigned char> block;
  // A service without dependents answers the size question with success.
  if (!sizedAnswer(
          [&](unsigned char* buffer, DWORD size, DWORD* needed) {
            return ::EnumDependentServicesW(service.get(), states, reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer),
                                            size, needed, &count) != FALSE;
          },
          block)) {
    return false;
  }
  // With no records, count is forced to 0, so the empty block is never read.
  if (block.empty()) count = 0;
  const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    // Only the state and type are copied; the rest of the status stays zero, including the process
    // id.
    Enumerated entry{gbkText(records[i].lpServiceName), gbkText(records[i].lpDisplayName), {}};
    entry.status.dwCurrentState = records[i].ServiceStatus.dwCurrentState;
    entry.status.dwServiceType = records[i].ServiceStatus.dwServiceType;
    found.push_back(entry);
  }
  return true;
}

}  // namespace

// Returns 0 when the service cannot be opened or queried. 0 is not a service state
// (SERVICE_STOPPED is 1), so callers can tell a failure from a state.
int ServiceController::queryState(const std::string& name) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  ServiceHandle service = openService(manager, name, SERVICE_QUERY_STATUS);
  if (!service) return 0;
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
    return 0;
  }
  return static_cast<int>(status.dwCurrentState);
}

std::vector<int> ServiceController::queryStates(const std::vector<std::string>& names) const {
  std::vector<int> states;
  // Each name opens its own manager; the results keep the order of the names, with 0 for each
  // failure.
  for (const std::string& name : names) states.push_back(queryState(name));
  return states;
}

int ServiceController::queryServiceType(const std::string& name) const {
  const std::vector<unsigned char> block = configOf(name);
  const QUERY_SERVICE_CONFIGW* read = config(block);
  // Returns 0 when the configuration cannot be read.
  return read ? static_cast<int>(read->dwServiceType) : 0;
}

std::string ServiceController::getDescription(const std::string& name) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  ServiceHandle service = openService(manager, name, SERVICE_QUERY_CONFIG);
  return service ? descriptionOf(service.get()) : std::string();
}

bool ServiceController::setDescription(const std::string& name, const std::string& description) const {
  // The manager is opened with GENERIC_EXECUTE, while the service is opened only for
  // SERVICE_CHANGE_CONFIG.
  ServiceHandle manager = openManager(GENERIC_EXECUTE);
  ServiceHandle service = openService(manager, name, SERVICE_CHANGE_CONFIG);
  if (!service) return false;
  std::wstring text = wideText(description);
  SERVICE_DESCRIPTIONW value{};
  // The record's field takes a writable pointer, hence &text[0]. An empty description passes an
  // empty text rather than null.
  value.lpDescription = &text[0];
  return ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &value) != FALSE;
}

std::string ServiceController::getDisplayName(const std::string& name) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  if (!manager || name.empty()) return std::string();
  const std::wstring key = wideText(name);
  // Holds 256 wide characters. A longer display name makes the call fail, and the result is the
  // empty text.
  wchar_t text[256] = {};
  DWORD size = 256;
  if (!::GetServiceDisplayNameW(manager.get(), key.c_str(), text, &size)) return std::string();
  return gbkText(text);
}

std::string ServiceController::getKeyName(const std::string& displayName) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  if (!manager || displayName.empty()) return std::string();
  const std::wstring display = wideText(displayName);
  // Same 256-character limit as for display names; a longer key name gives the empty text.
  wchar_t text[256] = {};
  DWORD size = 256;
  if (!::GetServiceKeyNameW(manager.get(), display.c_str(), text, &size)) return std::string();
  return gbkText(text);
}

bool ServiceController::createService(const std::string& name, const std::string& displayName,
                                      const std::string& binaryPath, const std::string& description,
                                      bool interactive, int serviceType, int startType,
                                      const std::string& dependencies, const std::string& account,
                                      const std::string& password) const {
  ServiceHandle manager = openManager(SC_MANAGER_ALL_ACCESS);
  if (!manager || name.empty()) return false;
  DWORD type = static_cast<DWORD>(serviceType);
  // serviceType is passed through as given; interactive only adds SERVICE_INTERACTIVE_PROCESS to
  // it.
  if (interactive) type |= SERVICE_INTERACTIVE_PROCESS;
  const std::wstring key = wideText(name);
  const std::wstring display = wideText(displayName);
  const std::wstring path = wideFromUtf8(binaryPath);
  // The dependencies are a list of names, each ended by a zero, the list by
  // a second one.
  std::wstring needs = wideText(dependencies);
  // For example, "Tcpip" becomes Tcpip followed by two zeros. An empty text stays empty, and
  // orAbsent then passes null.
  if (!needs.empty()) needs.append(2, L'\0');
  const std::wstring user = wideText(account);
  const std::wstring secret = wideText(password);
  // An empty display name, dependency list, account or password is passed as null. No load order
  // group or tag is asked for.
  ServiceHandle service(::CreateServiceW(manager.get(), key.c_str(), orAbsent(display), SERVICE_ALL_ACCESS, type,
                                         static_cast<DWORD>(startType), SERVICE_ERROR_NORMAL, path.c_str(), nullptr,
                                         nullptr, orAbsent(needs), orAbsent(user), orAbsent(secret)));
  if (!service) return false;
  // The description is set by opening the service again by name. Its result is ignored, so
  // creation reports true even when the description fails.
  if (!description.empty()) setDescription(name, description);
  return true;
}

bool ServiceController::deleteService(const std::string& name) const {
  ServiceHandle manager = openManager(SC_MANAGER_ALL_ACCESS);
  // Start and stop access are requested along with DELETE, so the open fails when any of them is
  // denied.
  ServiceHandle service = openService(manager, name, SERVICE_START | SERVICE_STOP | DELETE);
  return service && ::DeleteService(service.get()) != FALSE;
}

bool ServiceController::startService(const std::string& name) const {
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  ServiceHandle service = openService(manager, name, SERVICE_START);
  // The service is started with no arguments.
  return service && ::StartServiceW(service.get(), 0, nullptr) != FALSE;
}

bool ServiceController::stopService(const std::string& name) const {
  return control(name, SC_MANAGER_CONNECT, SERVICE_STOP, SERVICE_CONTROL_STOP);
}

bool ServiceController::pauseService(const std::string& name) const {
  return control(name, SC_MANAGER_CONNECT, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE);
}

bool ServiceController::continueService(const std::string& name) const {
  return control(name, SC_MANAGER_CONNECT, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE);
}

bool ServiceController::exists(const std::string& name) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  // False also when the manager cannot be opened or access is denied, not only when the service is
  // absent.
  return static_cast<bool>(openService(manager, name, SERVICE_QUERY_STATUS));
}

bool ServiceController::setStartType(const std::string& name, int startType) const {
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  ServiceHandle service = openService(manager, name, SERVICE_CHANGE_CONFIG);
  // Only the start type changes. Every other setting is passed as SERVICE_NO_CHANGE or null, which
  // leaves it as it is.
  return service && ::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, static_cast<DWORD>(startType),
                                           SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr) != FALSE;
}

int ServiceController::getStartTypeCode(const std::string& name) const {
  const std::vector<unsigned char> block = configOf(name);
  const QUERY_SERVICE_CONFIGW* read = config(block);
  if (read == nullptr) return 0;
  // Returns 0 when the configuration cannot be read; otherwise startTypeCode's 1 to 4, or 255.
  return startTypeCode(static_cast<int>(read->dwStartType), static_cast<int>(read->dwServiceType));
}

std::string ServiceController::getBinaryPath(const std::string& name) const {
  const std::vector<unsigned char> block = configOf(name);
  const QUERY_SERVICE_CONFIGW* read = config(block);
  return read ? pathText(read->lpBinaryPathName) : std::string();
}

bool ServiceController::setBinaryPath(const std::string& name, const std::string& path) const {
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  ServiceHandle service = openService(manager, name, SERVICE_CHANGE_CONFIG);
  // An empty path is refused before any change is made.
  if (!service || path.empty()) return false;
  const std::wstring widePath = wideFromUtf8(path);
  return ::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                widePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != FALSE;
}

std::string ServiceController::getAccountName(const std::string& name) const {
  const std::vector<unsigned char> block = configOf(name);
  const QUERY_SERVICE_CONFIGW* read = config(block);
  // Unlike listedAccountLabel in describe, this gives the empty text for any account other than
  // the three built-in ones.
  return read ? accountLabel(gbkText(read->lpServiceStartName)) : std::string();
}

int ServiceController::listActiveServices(std::vector<ServiceInfo>& list) const {
  list.clear();
  ServiceHandle manager = openManager(SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
  std::vector<Enumerated> services;
  // An enumeration failure returns 0 with an empty list, just as no services would.
  if (!enumerate(manager, SERVICE_ACTIVE, services)) return 0;
  for (const Enumerated& entry : services) {
    list.push_back(describe<ServiceInfo>(manager, entry.keyName, entry.displayName, entry.status.dwCurrentState,
                                         entry.status.dwServiceType));
    // Called once per service, after each describe, while the list is being built.
    handlePendingEvents();
  }
  return countOf(list.size());
}

int ServiceController::countServices(int filter) const {
  ServiceHandle manager = openManager(GENERIC_READ);
  std::vector<Enumerated> services;
  // 0 both for a failed enumeration and for no matching services.
  return enumerate(manager, stateFilter(filter), services) ? countOf(services.size()) : 0;
}

int ServiceController::listServices(int filter, std::vector<ServiceProcessInfo>& list) const {
  list.clear();
  ServiceHandle manager = openManager(GENERIC_READ);
  std::vector<Enumerated> services;
  if (!enumerate(manager, stateFilter(filter), services)) return 0;
  for (const Enumerated& entry : services) {
    ServiceProcessInfo info = describe<ServiceProcessInfo>(manager, entry.keyName, entry.displayName,
                                                           entry.status.dwCurrentState, entry.status.dwServiceType);
    // The process id comes from the enumeration's status, not from the configuration read by
    // describe.
    info.processId = static_cast<int32_t>(entry.status.dwProcessId);
    list.push_back(info);
    handlePendingEvents();
  }
  return countOf(list.size());
}

int ServiceController::listDependentServices(const std::string& name, std::vector<ServiceInfo>& list) const {
  list.clear();
  std::vector<Enumerated> found;
  // Dependents are taken in every state, and dependents opens and closes its own manager.
  if (!dependents(name, SC_MANAGER_CONNECT, SERVICE_STATE_ALL, found)) return 0;
  // A fresh manager for describe, since the one dependents used is already closed.
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  for (const Enumerated& entry : found) {
    list.push_back(describe<ServiceInfo>(manager, entry.keyName, entry.displayName, entry.status.dwCurrentState,
                                         entry.status.dwServiceType));
    handlePendingEvents();
  }
  return countOf(list.size());
}

void ServiceController::stopDependentServices(const std::string& name) const {
  // The clock starts before the enumeration, so kDependentsStopLimit bounds the whole call, shared
  // by all dependents.
  const auto start = std::chrono::steady_clock::now();
  std::vector<Enumerated> found;
  // Only active dependents are enumerated.
  if (!dependents(name, GENERIC_READ, SERVICE_ACTIVE, found)) return;
  ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
  for (const Enumerated& entry : found) {
    ServiceHandle service = openService(manager, entry.keyName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service) continue;
    SERVICE_STATUS status{};
    // A dependent that cannot be opened or refuses the stop is skipped, and the loop moves on to
    // the next.
    if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) continue;
    // The status ControlService returns may already be SERVICE_STOPPED, in which case there is no
    // wait at all.
    while (status.dwCurrentState != SERVICE_STOPPED) {
      // A wait hint of 3000 ms gives 300 ms, a hint of 0 gives 100 ms, and 20000 ms gives 2000,
      // capped to 1000.
      const DWORD pause = std::min(std::max(status.dwWaitHint / 10, kShortestStopPoll), kLongestStopPoll);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      // If the status can no longer be queried, the loop moves on to the next dependent.
      if (!::QueryServiceStatus(service.get(), &status)) break;
      if (status.dwCurrentState == SERVICE_STOPPED) break;
      // Once the shared limit has passed, the call returns and the remaining dependents are not
      // stopped.
      if (std::chrono::steady_clock::now() - start > kDependentsStopLimit) return;
      handlePendingEvents();
    }
  }
}

std::string ServiceController::stateName(int state) const { return serviceStateName(state); }

bool ServiceController::restartService(const std::string& name) const {
  // The start is asked for only when the stop control succeeded; a false from either call gives
  // false.
  return stopService(name) && startService(name);
}

}  // namespace tavrin
