#include "os/whole_file.h"

#include <windows.h>

#include "text/wide_text.h"

namespace tavrin {
namespace {

// The file at the wide path created or emptied and filled with the bytes;
// flushed to the disk when asked.
bool writeWideFile(const std::wstring& path, const std::string& bytes, bool flush) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size() && (!flush || FlushFileBuffers(file));
  return CloseHandle(file) && whole;
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  return writeWideFile(wideFromUtf8(path), bytes, false);
}

bool replaceWholeFile(const std::string& path, const std::string& bytes) {
  const std::wstring target = wideFromUtf8(path);
  const std::wstring next = wideFromUtf8(path + ".new");
  if (writeWideFile(next, bytes, true) &&
      MoveFileExW(next.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileW(next.c_str());
  return false;
}

}  // namespace tavrin
