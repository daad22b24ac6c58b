// `tavo sizes list|add|remove --printer NAME`: the ten user custom paper
// sizes of the printer's display language, kept in the private INI. Each
// command prints slot lines "N CODE WIDTH LENGTH TRAY ORIENTATION NAME"
// (tab-separated, 0.1 mm), NAME the user's name or else the default name.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "common/env/free_sizes.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "ui64/setup/inst_lists.h"

namespace tavo_cli {
namespace {

constexpr uint32_t kDotsPerInch = 1200;
constexpr uint32_t kUnitMm10 = 1;
// wdmFreeSizeName holds 32 bytes and a terminator.
constexpr size_t kNameBytes = 32;

void PrintSlot(StgContext* ctx, int n) {
  const EnvFreeSizeSlot& r = ctx->ws->free_sizes[n];
  const char* name = r.user_name[0] != 0 ? r.user_name : r.default_name;
  const auto mm10 = [](int32_t dots) {
    return StgDotsToUnits(kUnitMm10, static_cast<uint32_t>(dots < 0 ? 0 : dots), kDotsPerInch);
  };
  std::printf("%d\t%u\t%u\t%u\t%d\t%d\t%.*s\n", n, EnvFreeSizeSlotToCode(n, 12, ctx), mm10(r.width),
              mm10(r.length), r.tray, r.orientation,
              static_cast<int>(strnlen(name, sizeof(r.name))), name);
}

// Opens the printer and fills the size cache; an error text or empty.
std::string OpenSizes(PrinterSession* session, const Args& args) {
  if (std::string error = session->Open(*args.Get("printer")); !error.empty()) return error;
  EnvLoadAllFreeSizes(session->ctx());
  return {};
}

// The slot a word names, or the exit status after its error line.
std::optional<int> Slot(const char* path, const std::string& word, int* code) {
  int64_t n = 0;
  *code = ReadNumberWord(path, "SLOT", word, 0, 9, &n);
  return *code == kExitOk ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
}

// A side in 0.1 mm inside the custom range the dialogs hold it to: the
// range of its tray and orientation, or the model's limits for a pair the
// range table does not list (compared in display units, as the driver
// clamps it). Its dots, or an error text naming that range as `tavo sizes
// range` prints it.
std::string CheckSide(StgContext* ctx, int64_t tray, int64_t orientation, bool length,
                      uint32_t mm10, int32_t* dots) {
  *dots = static_cast<int32_t>(StgUnitsToDots(kUnitMm10, mm10, kDotsPerInch));
  const char* what = length ? "length" : "width";
  int32_t minimum = 0, maximum = 0, high = 0, low = 0;
  std::string whose;
  if (StgGetFreeSizeRange(ctx, static_cast<int32_t>(tray), static_cast<int32_t>(orientation), &high,
                          &low, length ? 1 : 0)) {
    minimum = StgGetLengthInDisplayUnits(ctx, 0, low);
    maximum = StgGetLengthInDisplayUnits(ctx, 0, high);
    whose = "the custom range of tray " + std::to_string(tray) + " orientation " +
            std::to_string(orientation);
  } else if (StgGetFreeSizeLimits(ctx, length ? kStgIdFreeSizeLength : kStgIdFreeSizeWidth,
                                  &minimum, &maximum) == 1) {
    whose = "the printer's custom range";
  } else {
    return {};
  }
  const int32_t shown = StgGetLengthInDisplayUnits(ctx, 0, *dots);
  if (shown >= minimum && shown <= maximum) return {};
  return std::string(what) + " " + std::to_string(mm10) + " is outside " + whose + ": unit " +
         (StgIsMetricDisplay(ctx) ? "mm10" : "in100") + ", " + what + " " +
         std::to_string(minimum) + " " + std::to_string(maximum);
}

}  // namespace

int CmdSizesList(const Args& args) {
  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  for (int n = 0; n < EnvGetFreeSizeSlotCount(session.ctx()); ++n) PrintSlot(session.ctx(), n);
  return kExitOk;
}

int CmdSizesAdd(const Args& args) {
  int code = kExitOk;
  const auto slot = Slot("sizes add", args.positional[0], &code);
  if (!slot) return code;
  const std::string name = *args.Get("name");
  if (name.size() > kNameBytes) return UsageError("sizes add", "--name holds at most 32 bytes");
  int64_t width = 0, length = 0, tray = 0, orientation = 0;
  // Without --tray the size is fed from the tray an empty slot holds.
  const std::string default_tray = std::to_string(kInstFreeSizeDefaultTray);
  for (auto [what, word, low, high, out] :
       {std::tuple{"--width", *args.Get("width"), 1, 100000, &width},
        std::tuple{"--length", *args.Get("length"), 1, 100000, &length},
        std::tuple{"--tray", args.Get("tray").value_or(default_tray), 0, 32767, &tray},
        std::tuple{"--orientation", args.Get("orientation").value_or("0"), 0, 32767, &orientation}})
    if (int rc = ReadNumberWord("sizes add", what, word, low, high, out); rc != kExitOk) return rc;

  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  int32_t width_dots = 0, length_dots = 0;
  for (const std::string& error :
       {CheckSide(ctx, tray, orientation, false, static_cast<uint32_t>(width), &width_dots),
        CheckSide(ctx, tray, orientation, true, static_cast<uint32_t>(length), &length_dots)})
    if (!error.empty()) return Fail(error);

  const std::u16string wide = Utf8ToUtf16(name);
  if (StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), wide.c_str()) ==
          nullptr ||
      !StgSetValue(ctx, kStgIdFreeSizeWidth, static_cast<uint32_t>(width_dots)) ||
      !StgSetValue(ctx, kStgIdFreeSizeLength, static_cast<uint32_t>(length_dots)) ||
      !StgSetValue(ctx, kStgIdFreeSizeTray, static_cast<uint64_t>(tray)) ||
      !StgSetValue(ctx, kStgIdFreeSizeOrient, static_cast<uint64_t>(orientation)))
    return Fail("the printer's settings have no custom-size fields");
  if (!EnvSaveFreeSizeSlot(ctx, *slot)) return Fail(WriteFailure("the private INI"));
  EnvEditToFreeSizeSlot(ctx, *slot);
  PrintSlot(ctx, *slot);
  return kExitOk;
}

int CmdSizesRemove(const Args& args) {
  int code = kExitOk;
  const auto slot = Slot("sizes remove", args.positional[0], &code);
  if (!slot) return code;
  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  // An unused slot is unnamed and holds the default size, as the demo's
  // slots are shipped: A4 standing, fed from the tray a custom size takes by
  // default.
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), u"");
  StgSetValue(ctx, kStgIdFreeSizeWidth, static_cast<uint64_t>(kInstFreeSizeDefaultWidth));
  StgSetValue(ctx, kStgIdFreeSizeLength, static_cast<uint64_t>(kInstFreeSizeDefaultLength));
  StgSetValue(ctx, kStgIdFreeSizeOrient, static_cast<uint64_t>(kInstFreeSizeDefaultOrient));
  StgSetValue(ctx, kStgIdFreeSizeTray, static_cast<uint64_t>(kInstFreeSizeDefaultTray));
  if (!EnvSaveFreeSizeSlot(ctx, *slot)) return Fail(WriteFailure("the private INI"));
  EnvEditToFreeSizeSlot(ctx, *slot);
  PrintSlot(ctx, *slot);
  return kExitOk;
}

}  // namespace tavo_cli
