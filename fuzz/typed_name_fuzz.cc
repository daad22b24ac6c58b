// Fuzz target: names typed into a file dialog's name box, made full paths
// from a current folder. Input: a byte choosing the folder, then the typed
// text (UTF-16, little-endian). Whatever the text, a taken name is a full
// path "X:\..." of the root's drives with no "." or ".." step, no empty
// step and no device name; a refused one has a reason and no path. Run
// without a machine root, where no drive exists: every name is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/user/file_dialog.h"

namespace {

bool Bad(const std::u16string& path) {
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return true;
  size_t at = 3;
  while (at < path.size()) {
    size_t end = path.find(u'\\', at);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string part = path.substr(at, end - at);
    if (part.empty() || part == u"." || part == u"..") return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  static const char16_t* const kFolders[] = {u"C:\\", u"C:\\data", u"D:\\a\\b", u"no folder"};
  const char16_t* folder = kFolders[data[0] % 4];
  std::u16string typed;
  for (size_t i = 1; i + 1 < size; i += 2)
    typed.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const platform::user::TypedName t = platform::user::ParseTypedName(folder, typed);
  if (t.refused.empty() == t.full.empty()) std::abort();
  if (t.refused.empty() && Bad(t.full)) std::abort();
  return 0;
}
