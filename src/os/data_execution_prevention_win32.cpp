#include "os/data_execution_prevention.h"

#include <winsock2.h>
#include <windows.h>

namespace tavrin {

bool turnOffDataExecutionPrevention() {
#ifdef _WIN64
  // A 64-bit process always runs with the protection on.
  return false;
#else
  // Looked up at run time: the call exists from Windows XP SP3 on.
  using SetPolicy = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  auto setPolicy =
      reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessDEPPolicy")));
  return setPolicy != nullptr && setPolicy(0) != FALSE;
#endif
}

}  // namespace tavrin
