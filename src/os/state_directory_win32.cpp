/*
 * Builds the path under LOCALAPPDATA; 0 means the variable is unset, and MAX_PATH or more means it
 * did not fit.
 */
#include "os/state_directory.h"

#include <windows.h>

#include "text/wide_text.h"

namespace tavrin {

std::string userStateFilePath(const std::string& name) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return utf8FromWide(std::wstring_view(folder, length)) + "\\Tavrin\\" + name;
}

}  // namespace tavrin
