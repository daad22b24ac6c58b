// libFuzzer target: the driver package's INI files as setup reads them -
// the model INI (model keys, "Expand File" with no program that may start,
// the install list, the model's bundle), the install INI and the bundle
// with its default quality list. Counts of any size and names of any shape
// must end in bounded work; a program name that leaves the driver
// directory must never be started (programs inside it may run); the model database gets only keys
// of at most 32 characters.
//
// The first byte chooses which file the rest becomes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_deploy.h"
#include "ui64/setup/inst_model_db.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheSettledDemo("tavo-fuzz-model-ini"); }

constexpr const char16_t* kFiles[] = {u"KV3FE172.ini", u"KVINSTPR.INI", u"FUZZ.KSB"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const std::u16string dir = EnvGetDriverDirectory(ctx);
  const std::u16string file = dir + kFiles[data[0] % std::size(kFiles)];
  {
    auto host = platform::MapPath(file);
    if (!host) fuzz_ui::Abort("no driver directory");
    // A new file in place of the old, so its stamp differs even at the same
    // size and clock tick.
    std::ofstream(*host + ".new", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (std::rename((*host + ".new").c_str(), host->c_str()) != 0) fuzz_ui::Abort("no rename");
  }
  // A started program was named inside the driver directory: its journal
  // line never climbs out of it.
  platform::test::OverrideFact("ProgramWaitMs", u"50");
  InstRunExpandFiles(ctx);
  std::ifstream in(TheDemo().root + "/processes.log");
  for (std::string line; std::getline(in, line);)
    if (line.find("..\\") != std::string::npos || line.find("../") != std::string::npos)
      fuzz_ui::Abort("a program outside the driver directory was started");
  bool list_form = false;
  for (const std::u16string& key : InstGetModelKeys(ctx, &list_form))
    if (key.size() >= kInstModelKeyChars) fuzz_ui::Abort("model key longer than its field");
  InstWriteModelDatabase(ctx);
  InstRefreshModelDatabase(ctx);
  const std::u16string model_ini = dir + kFiles[0];
  InstCopyInstallFiles(model_ini.c_str(), EnvGetLanguageSectionName(ctx), ctx);
  InstCopyDefaultListSections(ctx);
  const std::u16string bundle = dir + kFiles[2];
  InstImportQualityList(bundle.c_str(), EnvGetLanguageSectionName(ctx),
                        kInstQualityAdd | kInstQualityInstall, ctx);
  return 0;
}
