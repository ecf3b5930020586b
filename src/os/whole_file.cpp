#include "os/whole_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tavrin {

std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
  const std::filesystem::path file = std::filesystem::u8path(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than allowed tells a longer file from one of the limit.
  std::string bytes(maxBytes + 1, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  const auto got = static_cast<size_t>(in.gcount());
  if (got > maxBytes) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace tavrin
