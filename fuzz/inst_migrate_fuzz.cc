// libFuzzer target: the moves of a user's printer data on a terminal
// server - the first fill of the per-user copy from the common copy of the
// private INI with its list entries and bundle names, the copy of the list
// files, the one-time correction of lists that still point into the common
// folder and the move out of the older LocalAppDataLow folder - with the
// copies of any content. Counts and names of any shape end in bounded work.
//
// The first byte chooses what the rest becomes: the common copy, the
// per-user copy or the private INI of the LocalAppDataLow folder; the other
// files are the ones setup left.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/env/directories.h"
#include "common/env/printer_names.h"
#include "common/stg/memory.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_migrate.h"
#include "ui64/setup/inst_services.h"

namespace {

// The copies as setup left them, and the user's LocalLow copy.
struct Copies : fuzz_ui::PrivateIniCopiesAsFound {
  std::u16string low;
};

const fuzz_ui::Demo& TheDemo() {
  return fuzz_ui::TheTerminalServerDemo("tavo-fuzz-migrate", u"6");
}

const Copies& TheCopies() {
  static const Copies copies = [] {
    Copies c;
    static_cast<fuzz_ui::PrivateIniCopiesAsFound&>(c) =
        fuzz_ui::TakePrivateIniCopies(TheDemo().printer);
    const std::u16string name = c.user.substr(c.user.rfind(u'\\') + 1);
    c.low = platform::MachineFact("LocalAppDataLow") + u"\\" + kEnvTavoFolder + u"\\" + name;
    return c;
  }();
  return copies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (TheDemo().ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const Copies& c = TheCopies();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int which = data[0] % 3;
  fuzz_ui::Put(c.common, which == 0 ? rest : std::string_view(c.common_bytes));
  fuzz_ui::Put(c.user, which == 1 ? rest : std::string_view(c.user_bytes));
  fuzz_ui::Put(c.low, which == 2 ? rest : std::string_view());
  HANDLE printer = TheDemo().printer;
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2));
  InstMigratePrinterIniEntries(printer, info2, nullptr);
  InstCopyListFilesToPrinterFolder(printer);
  const int corrected = InstCorrectTsIni(printer, info2);
  if (corrected != 0 && corrected != 1 && corrected != 3)
    fuzz_ui::Abort("a correction answer outside its range");
  InstCorrectLocalLowData(printer, info2);
  StgFreeMem(info2);
  return 0;
}
