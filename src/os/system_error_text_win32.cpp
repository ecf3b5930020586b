#include "os/system_error_text.h"

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "text/gbk_text.h"
#include "text/text_encoding.h"
#include "text/wide_text.h"

namespace tavrin {

std::string systemErrorText(int errorNumber) {
  wchar_t* buffer = nullptr;
  // Winsock codes (WSAGetLastError) are system message texts as well.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(errorNumber), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // As the C library says of a number it has no text for: the code at least.
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(errorNumber);
  std::wstring wide(buffer, length);
  ::LocalFree(buffer);
  // Every system text ends with a line break of its own.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n')) wide.pop_back();
  return trimText(utf8ToGbk(utf8FromWide(wide)));
}

}  // namespace tavrin
