// libFuzzer target: the printer's private INI as setup makes it from the
// model INI (the model's keys and lists carried over, the default keys in
// their modes, the list repair) and as the rename follow-up rewrites it
// (the stored name, the bidi INI's section of the old name). The model INI,
// the private INI, the bidi INI and the stored name are of any content;
// every road ends in bounded work and a stored name read back fits its
// buffer.
//
// The first byte chooses what the rest becomes: 0 the model INI, 1 the
// private INI, 2 the bidi INI, 3 the stored printer name (printer data of
// any type and size).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/ui_demo.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_printer_ini.h"
#include "ui64/setup/inst_services.h"

namespace {

struct Files {
  std::u16string model, private_ini, bidi;
  std::string model_bytes, private_bytes;
};

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheSettledDemo("tavo-fuzz-printer-ini"); }

const Files& TheFiles() {
  static const Files files = [] {
    Files f;
    StgContext* ctx = TheDemo().ctx;
    f.model = EnvGetModelIniPath(ctx);
    f.private_ini = EnvGetPrivateIniPath(ctx);
    WCHAR bidi[kEnvPathChars] = {};
    if (!EnvGetBidiIniPath(bidi, ctx)) fuzz_ui::Abort("no bidi INI");
    f.bidi = bidi;
    f.model_bytes = fuzz_ui::Get(f.model);
    f.private_bytes = fuzz_ui::Get(f.private_ini);
    return f;
  }();
  return files;
}

// The printer's name, and the name it had: the bidi INI's section of the
// old name is carried over.
constexpr char16_t kName[] = u"Office";
constexpr char16_t kOldName[] = u"Old Office";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const Files& f = TheFiles();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int which = data[0] % 4;
  fuzz_ui::Put(f.model, which == 0 ? rest : std::string_view(f.model_bytes));
  fuzz_ui::Put(f.private_ini, which == 1 ? rest : std::string_view(f.private_bytes));
  fuzz_ui::Put(
      f.bidi, which == 2 ? rest : std::string_view("[Old Office]\r\nBidiFlag=1\r\nBidiFunc=3\r\n"));
  HANDLE printer = TheDemo().printer;
  // The rename follow-up runs for the bidi INI and the stored name only:
  // the other files are read with the name as setup stored it.
  if (which == 3) {
    SetPrinterDataW(printer, kInstPrinterNameValue, data[1 % size] % 8,
                    reinterpret_cast<const BYTE*>(rest.data()), static_cast<DWORD>(rest.size()));
  } else {
    const std::u16string_view name = which == 2 ? kOldName : kName;
    SetPrinterDataW(printer, kInstPrinterNameValue, REG_SZ,
                    reinterpret_cast<const BYTE*>(name.data()),
                    static_cast<DWORD>((name.size() + 1) * sizeof(char16_t)));
  }
  WCHAR stored[kInstPrinterNameChars + 2] = {};
  stored[kInstPrinterNameChars + 1] = u'!';
  InstReadPrinterNameInto(printer, stored);
  if (stored[kInstPrinterNameChars + 1] != u'!' || stored[kInstPrinterNameChars] != 0)
    fuzz_ui::Abort("a stored name past its buffer");
  switch (which) {
    case 0:
      InstWritePrinterIniDefaults(ctx, data[0] & 4 ? kInstIniFolderKeys : kInstIniModelKeys,
                                  nullptr);
      InstCarryOverPrinterIni(printer, 0, data[0] & 8 ? TRUE : FALSE, ctx, nullptr, nullptr);
      break;
    case 1:
      InstRepairListEntries(ctx);
      break;
    default:
      InstFollowPrinterRename(ctx);
      break;
  }
  return 0;
}
