#include "host/os_version.h"

#include <winsock2.h>
#include <windows.h>

#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

// A GBK text from a UTF-16 one that may lack its terminating zero.
std::string gbkFromWide(const wchar_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  return utf8ToGbk(utf8FromWide(std::wstring_view(text, length)));
}

// A text value of the CurrentVersion key; empty when it is missing or no
// text. Values are short: a longer one is not read.
std::string currentVersionValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return std::string();
  }
  wchar_t value[256] = {};
  DWORD type = 0;
  DWORD size = sizeof value;
  const LONG status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  return gbkFromWide(value, size / sizeof(wchar_t));
}

// The version the system really runs: GetVersionEx reports that of the
// program's manifest (6.2 for a program that names no newer one), the kernel
// the true one.
bool kernelVersion(OSVERSIONINFOEXW& version) {
  using GetVersionCall = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  auto getVersion =
      reinterpret_cast<GetVersionCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  version = OSVERSIONINFOEXW{};
  version.dwOSVersionInfoSize = sizeof version;
  return getVersion != nullptr && getVersion(&version) == 0;
}

}  // namespace

bool queryOsVersionFacts(OsVersionFacts& facts) {
  OSVERSIONINFOEXW reported{};
  reported.dwOSVersionInfoSize = sizeof reported;
  if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&reported))) return false;
  facts = OsVersionFacts{};
  facts.major = static_cast<int>(reported.dwMajorVersion);
  facts.minor = static_cast<int>(reported.dwMinorVersion);
  facts.build = reported.dwBuildNumber;
  facts.productType = reported.wProductType;
  facts.suiteMask = reported.wSuiteMask;
  facts.servicePack = gbkFromWide(reported.szCSDVersion, sizeof reported.szCSDVersion / sizeof(wchar_t));

  OSVERSIONINFOEXW kernel{};
  if (kernelVersion(kernel)) {
    facts.major = static_cast<int>(kernel.dwMajorVersion);
    facts.minor = static_cast<int>(kernel.dwMinorVersion);
    facts.build = kernel.dwBuildNumber;
  }

  // The machine's processor, also for a 32-bit program on 64-bit Windows.
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  facts.processorArchitecture = system.wProcessorArchitecture;
  BOOL wow64 = FALSE;
  facts.wow64 = ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
  facts.serverR2 = ::GetSystemMetrics(SM_SERVERR2) != 0;
  facts.registryServicePack = currentVersionValue(L"CSDVersion");
  facts.registryBuild = currentVersionValue(L"CurrentBuild");
  return true;
}

}  // namespace tavrin
