#include "tests/support/whole_file.h"

#include "platform/base/last_error.h"
#include "platform/files/file.h"

namespace tavo_test {

std::optional<std::string> TryReadWholeFile(const std::filesystem::path& path) {
  // The platform's reader: sized by the file, one read, only a regular file.
  const DWORD kept = GetLastError();
  std::optional<std::string> bytes = platform::ReadWholeFile(path.string());
  SetLastError(kept);
  return bytes;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  return TryReadWholeFile(path).value_or(std::string());
}

std::vector<uint8_t> ReadWholeFileBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadWholeFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tavo_test
