// libFuzzer target: the upgrade check every entry of the user-interface
// module runs first, on a terminal server, with a user's copy of the
// printer's private INI (or the machine's common copy) of any content: its
// install stamps, versions and markers. The check and the comparison end
// in bounded work with an answer in their range, whatever the copy holds.
//
// The first byte chooses the copy the rest becomes; the other copy is the
// one setup left.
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
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

// The copies as setup left them.
using Copies = fuzz_ui::PrivateIniCopiesAsFound;

const fuzz_ui::Demo& TheDemo() {
  static const fuzz_ui::Demo& demo = []() -> const fuzz_ui::Demo& {
    platform::test::OverrideFact("ProgramWaitMs", u"50");
    return fuzz_ui::TheTerminalServerDemo("tavo-fuzz-upgrade", u"5");
  }();
  return demo;
}

const Copies& TheCopies() {
  static const Copies copies = [] {
    HANDLE printer = TheDemo().printer;
    // One check makes both copies as an entry finds them.
    InstCheckUpgrade(printer, 0, nullptr, nullptr);
    return fuzz_ui::TakePrivateIniCopies(printer);
  }();
  return copies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (TheDemo().ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const Copies& c = TheCopies();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool user = (data[0] & 1) == 0;
  fuzz_ui::Put(c.user, user ? rest : std::string_view(c.user_bytes));
  fuzz_ui::Put(c.common, user ? std::string_view(c.common_bytes) : rest);
  HANDLE printer = TheDemo().printer;
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2));
  uint16_t result = 7;
  if (InstCompareInstallStamps(printer, &result, info2) && result > kInstStampsAdminChange)
    fuzz_ui::Abort("a comparison outside its range");
  const int state = InstCheckTsIniState(printer, info2);
  if (state < 0 || state > 3) fuzz_ui::Abort("a copy state outside its range");
  // Kind 0: an entry's check; bit 0 also a connection's driver upgrade.
  InstCheckUpgrade(printer, (data[0] >> 1) & 1, info2, nullptr);
  StgFreeMem(info2);
  return 0;
}
