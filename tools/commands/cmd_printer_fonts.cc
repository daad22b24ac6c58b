// `tavo printer fonts`: the printer's font tables as printer data holds
// them after a context load (the first load seeds them from the
// description). Tab-separated lines:
//   device ID NAME              device fonts, in stored order
//   option ID NAME              option fonts (font cartridges)
//   subst TRUETYPE DEVICE       the current substitution table
//   default-subst TRUETYPE DEV  the default substitution table
// A table whose count is stored but whose data cannot be read is named on
// standard error after the lines that could be read (exit 1).
#include <cstdio>
#include <string>
#include <vector>

#include "common/env/font_tables.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// A stored 2-byte count; -1 when there is none.
int StoredCount(HANDLE printer, const WCHAR* name) {
  BYTE bytes[2] = {};
  DWORD type = 0, read = 0;
  if (GetPrinterDataW(printer, name, &type, bytes, sizeof(bytes), &read) != ERROR_SUCCESS ||
      type != REG_BINARY || read != sizeof(bytes))
    return -1;
  return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

int64_t Count(const StgContext* ctx, uint32_t id) {
  return static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx, id)));
}

// Prints a font list of the context; false when printer data counts fonts
// that the load could not read.
bool PrintFonts(HANDLE printer, const StgContext* ctx, const char* kind, uint32_t count_id,
                uint32_t table_id, const WCHAR* count_name) {
  const auto* records = reinterpret_cast<const EnvDeviceFontRecord*>(StgGetValue(ctx, table_id));
  const int64_t count = records != nullptr ? Count(ctx, count_id) : 0;
  for (int64_t i = 0; i < count; ++i)
    std::printf("%s\t%d\t%s\n", kind, records[i].font_id, FontNameField(records[i].name).c_str());
  return count > 0 || StoredCount(printer, count_name) <= 0;
}

void PrintPairs(const char* kind, const EnvFontSubstPair* pairs, int64_t count) {
  for (int64_t i = 0; pairs != nullptr && i < count; ++i)
    std::printf("%s\n", SubstitutionLine(kind, pairs[i]).c_str());
}

}  // namespace

int CmdPrinterFonts(const Args& args) {
  PrinterSession session;
  const std::string name = *args.Get("printer");
  if (std::string error = session.Open(name); !error.empty()) return Fail(error);
  const StgContext* ctx = session.ctx();
  HANDLE printer = session.handle();
  std::vector<std::string> unreadable;
  if (!PrintFonts(printer, ctx, "device", kStgIdDeviceFontNum, kStgIdDeviceFont, u"DeviceFontNum"))
    unreadable.push_back("device fonts");
  if (!PrintFonts(printer, ctx, "option", kStgIdOptionFontNum, kStgIdOptionFont, u"OptionFontNum"))
    unreadable.push_back("option fonts");

  const std::vector<std::string> pairs = SubstitutionLines(ctx, "subst");
  for (const std::string& line : pairs) std::printf("%s\n", line.c_str());
  if (pairs.empty() && StoredCount(printer, u"FontTableNum") > 0)
    unreadable.push_back("substitution table");

  // The default table is not part of a context: read as the installer
  // stores it.
  if (const int stored = StoredCount(printer, u"DefFontTableNum"); stored > 0) {
    std::vector<EnvFontSubstPair> defaults(static_cast<size_t>(stored));
    if (EnvReadFontSubstChunks(printer, defaults.data(), static_cast<uint32_t>(stored),
                               kEnvFontDefaultTable) == ERROR_SUCCESS) {
      PrintPairs("default-subst", defaults.data(), stored);
    } else {
      unreadable.push_back("default substitution table");
    }
  }
  if (unreadable.empty()) return kExitOk;
  std::string list;
  for (const std::string& u : unreadable) list += (list.empty() ? "" : ", ") + u;
  return Fail("the printer data of '" + name + "' holds font tables that cannot be read: " + list);
}

}  // namespace tavo_cli
