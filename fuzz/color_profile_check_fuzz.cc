// Fuzz target: the colour-profile dialog's two readers of outside input.
// Input: a byte choosing the part, then its bytes. Part 0: the bytes are a
// profile file; the header check answers 0 or 1, and 1 only for a file of
// at least 52 bytes whose twenty checked bytes are the module's. Part 1:
// the rest is a typed name and folder items (UTF-16, little-endian,
// separated by U+0001), then a selection; a joined path is shorter than its
// limit, a name with a drive comes back as typed, any other starts with
// the first folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"
#include "ui64/dialogs/dlg_quality_module.h"

namespace {

constexpr char16_t kPath[] = u"C:\\proof.icc";

const std::string& HostPath() {
  static const std::string path = [] {
    std::string root;
    if (tavo_support::InstallDemoMachine("tavo-fuzz-profile", u"Office", &root) == nullptr)
      std::abort();
    auto host = platform::MapPath(std::u16string_view(kPath));
    if (!host) std::abort();
    return *host;
  }();
  return path;
}

bool Matches(const uint8_t* data, size_t size) {
  static const struct {
    size_t at;
    const char* bytes;
  } kFields[] = {{4, "KVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "HLVO"}};
  if (size < 52) return false;
  for (const auto& f : kFields)
    if (std::memcmp(data + f.at, f.bytes, 4) != 0) return false;
  return true;
}

void CheckFile(const uint8_t* data, size_t size) {
  {
    std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int valid = DlgIsValidColorProfile(kPath);
  if (valid != (Matches(data, size) ? 1 : 0)) std::abort();
}

void CheckJoin(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int selected = static_cast<int8_t>(data[0]);
  const size_t limit = 1 + data[1] * 4u;
  std::vector<std::u16string> parts(1);
  for (size_t i = 2; i + 1 < size; i += 2) {
    const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 1) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  const std::u16string name = parts.front();
  const std::vector<std::u16string> folders(parts.begin() + 1, parts.end());
  const auto path = DlgJoinProfilePath(name, folders, selected, limit);
  if (!path) return;
  if (path->size() >= limit) std::abort();
  if (name.size() >= 2 && name[1] == u':') {
    if (*path != name) std::abort();
  } else if (folders.empty() || path->compare(0, folders[0].size(), folders[0]) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  if (data[0] % 2 == 0) {
    CheckFile(data + 1, size - 1);
  } else {
    CheckJoin(data + 1, size - 1);
  }
  return 0;
}
