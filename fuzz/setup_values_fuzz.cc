// libFuzzer target: the printer-data values setup reads back (the stored
// printer name, the batch-install marker, the lock bits, the words and the
// default font tables) of any type and size, as another program or a
// damaged store may leave them. A text read must stay terminated inside
// its buffer, a refused value must leave the caller's buffer as it was,
// and a font count must not promise more entries than the table holds.
//
// The first byte chooses the value name, the second its type; the rest is
// the value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "fuzz/ui_demo.h"
#include "platform/spool/spooler.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_setup.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheDemo("tavo-fuzz-setup"); }

constexpr const char16_t* kNames[] = {
    kInstPrinterNameValue, u"BatchInstallDone", kInstLock000Value,
    kInstLock001Value,     kInstAuthModeValue,  kInstAdminChangeValue,
    u"DefFontTableNum",    u"TTFontDefTable1",  u"DevFontDefTable2",
};
constexpr DWORD kTypes[] = {REG_SZ, REG_BINARY, REG_DWORD, REG_EXPAND_SZ, REG_MULTI_SZ};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 2) return 0;
  const char16_t* name = kNames[data[0] % std::size(kNames)];
  const DWORD type = kTypes[data[1] % std::size(kTypes)];
  SetPrinterDataW(TheDemo().printer, name, type, data + 2, static_cast<DWORD>(size - 2));

  WCHAR buffer[kInstPrinterNameChars + 1];
  for (WCHAR& c : buffer) c = u'#';
  if (InstReadPrinterNameInto(TheDemo().printer, buffer)) {
    bool terminated = false;
    for (size_t i = 0; i < kInstPrinterNameChars && !terminated; ++i) terminated = buffer[i] == 0;
    if (!terminated) fuzz_ui::Abort("printer name left unterminated");
  } else if (buffer[0] != u'#') {
    fuzz_ui::Abort("a refused printer name changed the buffer");
  }
  if (buffer[kInstPrinterNameChars] != u'#') fuzz_ui::Abort("printer name written past its buffer");
  PRINTER_INFO_2W info2 = {};
  WCHAR office[] = u"Office";
  info2.pPrinterName = office;
  InstWasPrinterRenamed(TheDemo().printer, &info2);
  InstIsBatchInstallDone(TheDemo().printer);
  BYTE bits = 0xa5;
  if (!InstReadLockInfoBits(TheDemo().printer, &bits, kStgIdLock000InfoBitDefault) && bits != 0xa5)
    fuzz_ui::Abort("refused lock bits changed the byte");
  DWORD word = 0x5a5a5a5a;
  if (!InstReadAuthenticationModeValue(TheDemo().printer, &word) && word != 0x5a5a5a5a)
    fuzz_ui::Abort("a refused word changed the value");
  InstReadAdminChange(TheDemo().printer, &word);
  if (InstReadFontTablesFromPrinterData(TheDemo().printer, ctx)) {
    const uint64_t count = StgGetValue(ctx, kStgIdFontTableNum);
    if (count != 0 && StgGetBlockPointer(ctx->block, kStgSlotFontTable) == nullptr)
      fuzz_ui::Abort("a font count without its table");
  } else if (StgGetValue(ctx, kStgIdFontTableNum) != 0) {
    fuzz_ui::Abort("a failed font read left a count");
  }
  DeletePrinterDataW(TheDemo().printer, name);
  return 0;
}
