// libFuzzer target: "file_records", the machine root's store of attributes,
// owners and access lists, as the file calls read it and as a change
// rewrites it. Every diagnostic names the store; a path's own record and
// what it reads with are the same after another path's change rewrote the
// store.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/base/wstr.h"
#include "platform/files/file_records.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"

namespace {

using fuzz_scratch::Fail;

const std::string& Root() {
  static const std::string root = [] {
    std::string pattern = fuzz_scratch::MakeFolder("file-records");
    platform::SetMachineRoot(pattern);
    return pattern;
  }();
  return root;
}

bool Same(const platform::FileSecurity& a, const platform::FileSecurity& b) {
  return a.owner == b.owner && a.owner_defaulted == b.owner_defaulted &&
         a.null_dacl == b.null_dacl && a.dacl == b.dacl;
}

bool Same(const std::optional<platform::FileRecord>& a,
          const std::optional<platform::FileRecord>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->attributes == b->attributes && a->owner == b->owner && a->has_dacl == b->has_dacl &&
         a->null_dacl == b->null_dacl && a->dacl == b->dacl;
}

struct Seen {
  std::optional<platform::FileRecord> own;
  platform::FileSecurity file, folder;
  DWORD access = 0;
};

Seen Look(const std::u16string& path) {
  return {platform::OwnRecord(path), platform::EffectiveSecurity(path, false),
          platform::EffectiveSecurity(path, true),
          platform::EffectiveAccess(path, {u"user", false})};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& root = Root();
  std::remove((root + "/file_records.corrupt").c_str());
  if (!platform::WriteStateFile(root + "/file_records", text)) Fail("cannot write", root);
  // The paths the lines name, and one above each.
  std::vector<std::u16string> paths;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    const std::u16string path = Utf8ToUtf16(line.substr(0, line.find('\t')));
    if (path.empty() || paths.size() >= 64) continue;
    paths.push_back(path);
    paths.push_back(path + u"\\below");
  }
  std::map<std::u16string, Seen> before;
  for (const std::u16string& path : paths) before.emplace(path, Look(path));
  for (const std::string& p : platform::FileRecordDiagnostics())
    if (p.rfind(root + "/file_records", 0) != 0) Fail("a problem without the store", p);

  // A change elsewhere rewrites the store from what was read.
  DWORD error = 0;
  const bool rewritten = platform::UpdateRecord(
      u"Q:\\fuzz-written", [](platform::FileRecord& r) { r.attributes ^= 0x2; }, &error);
  if (!rewritten) return 0;
  for (const auto& [path, seen] : before) {
    if (path.rfind(u"Q:\\fuzz-written", 0) == 0 || path.rfind(u"q:\\fuzz-written", 0) == 0)
      continue;
    const Seen now = Look(path);
    const char* what = !Same(seen.own, now.own)         ? "its own record"
                       : !Same(seen.file, now.file)     ? "its security as a file"
                       : !Same(seen.folder, now.folder) ? "its security as a folder"
                       : seen.access != now.access      ? "a user's access"
                                                        : nullptr;
    if (what != nullptr)
      Fail("a record reads otherwise after the store was rewritten",
           Utf16ToUtf8(path) + ": " + what);
  }
  return 0;
}
