// libFuzzer target: a settings package list ("office.lst" beside a stored
// file) as the deletion of the stored file reads it. Whatever the list
// names, nothing outside a package folder of the data directory
// ("<data>\tavo\<14 digits><name>") is deleted: a file in the data folder
// itself, in "tavo" beside the packages and in the user's folder must
// survive; a package folder of the right shape may go.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/env/directories.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "ui64/setup/inst_package.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheDemo("tavo-fuzz-package-list"); }

void Put(const std::u16string& path, const std::string& bytes) {
  auto host = platform::MapPath(path);
  if (!host || !platform::EnsureParentDirs(*host)) fuzz_ui::Abort("no machine folder");
  std::ofstream(*host, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::u16string& path) {
  auto host = platform::MapPath(path);
  return host && std::filesystem::exists(*host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  WCHAR folder[kEnvPathChars] = {};
  if (EnvGetDataDirectory(folder, kEnvPathChars, ctx) == 0) fuzz_ui::Abort("no data folder");
  const std::u16string data_dir = folder;
  const std::u16string keep[] = {data_dir + u"\\keep.ksd", data_dir + u"\\tavo\\K0000001.ksb",
                                 u"C:\\Users\\keep.ksd"};
  for (const std::u16string& file : keep) Put(file, "keep");
  Put(data_dir + u"\\tavo\\20261212184000office\\KU9R2IO1.ksb", "package");
  Put(u"C:\\Users\\office.lst", std::string(reinterpret_cast<const char*>(data), size));
  InstDeleteSettingsPackage(u"C:\\Users\\office.kst", ctx);
  for (const std::u16string& file : keep)
    if (!Exists(file)) fuzz_ui::Abort("a file outside a package folder was deleted");
  if (Exists(u"C:\\Users\\office.lst")) fuzz_ui::Abort("the list stayed");
  return 0;
}
