#include "host/program_path.h"

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "text/wide_text.h"

namespace tavrin {

std::string programPath() {
  // The buffer grows until the whole path fits; long paths reach 32767 units.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return std::string();
    if (length < size) return utf8FromWide(std::wstring_view(buffer.data(), length));
  }
  return std::string();
}

}  // namespace tavrin
