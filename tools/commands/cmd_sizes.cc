// `tavo sizes list|add|remove --printer NAME`: the ten user custom paper
// sizes of the printer's display language, kept in the private INI. Each
// command prints slot lines "N CODE WIDTH LENGTH TRAY ORIENTATION NAME"
// (tab-separated, 0.1 mm), NAME the user's name or else the default name.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/env/free_sizes.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

constexpr uint32_t kDotsPerInch = 1200;
constexpr uint32_t kUnitMm10 = 1;
// wdmFreeSizeName holds 32 bytes and a terminator.
constexpr size_t kNameBytes = 32;

std::optional<long long> Number(const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || v < low || v > high) return std::nullopt;
  return v;
}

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

std::optional<int> Slot(const char* path, const std::string& word) {
  const auto n = Number(word, 0, 9);
  if (!n) UsageError(path, "SLOT must be 0-9, not '" + word + "'");
  return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

// A side in 0.1 mm inside the model's custom-size range of `limit_id`
// (compared in display units, as the driver clamps it); its dots, or an
// error text.
std::string CheckSide(StgContext* ctx, uint32_t limit_id, const char* what, uint32_t mm10,
                      int32_t* dots) {
  *dots = static_cast<int32_t>(StgUnitsToDots(kUnitMm10, mm10, kDotsPerInch));
  int32_t minimum = 0, maximum = 0;
  if (StgGetFreeSizeLimits(ctx, limit_id, &minimum, &maximum) != 1) return {};
  const int32_t shown = StgGetLengthInDisplayUnits(ctx, 0, *dots);
  if (shown < minimum || shown > maximum)
    return std::string(what) + " " + std::to_string(mm10) +
           " is outside the printer's custom range";
  return {};
}

}  // namespace

int CmdSizesList(const Args& args) {
  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  for (int n = 0; n < EnvGetFreeSizeSlotCount(session.ctx()); ++n) PrintSlot(session.ctx(), n);
  return kExitOk;
}

int CmdSizesAdd(const Args& args) {
  const auto slot = Slot("sizes add", args.positional[0]);
  if (!slot) return kExitUsage;
  const std::string name = *args.Get("name");
  if (name.size() > kNameBytes) return UsageError("sizes add", "--name holds at most 32 bytes");
  const auto width = Number(*args.Get("width"), 1, 100000);
  const auto length = Number(*args.Get("length"), 1, 100000);
  if (!width || !length)
    return UsageError("sizes add", "--width and --length are numbers in 0.1 mm (1-100000)");
  const auto tray = Number(args.Get("tray").value_or("0"), 0, 32767);
  const auto orientation = Number(args.Get("orientation").value_or("0"), 0, 32767);
  if (!tray || !orientation)
    return UsageError("sizes add", "--tray and --orientation are numbers 0-32767");

  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  int32_t width_dots = 0, length_dots = 0;
  for (const std::string& error :
       {CheckSide(ctx, kStgIdFreeSizeWidth, "width", static_cast<uint32_t>(*width), &width_dots),
        CheckSide(ctx, kStgIdFreeSizeLength, "length", static_cast<uint32_t>(*length),
                  &length_dots)})
    if (!error.empty()) return Fail(error);

  const std::u16string wide = Utf8ToUtf16(name);
  if (StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), wide.c_str()) ==
          nullptr ||
      !StgSetValue(ctx, kStgIdFreeSizeWidth, static_cast<uint32_t>(width_dots)) ||
      !StgSetValue(ctx, kStgIdFreeSizeLength, static_cast<uint32_t>(length_dots)) ||
      !StgSetValue(ctx, kStgIdFreeSizeTray, static_cast<uint64_t>(*tray)) ||
      !StgSetValue(ctx, kStgIdFreeSizeOrient, static_cast<uint64_t>(*orientation)))
    return Fail("the printer's settings have no custom-size fields");
  if (!EnvSaveFreeSizeSlot(ctx, *slot)) return Fail(WriteFailure("the private INI"));
  EnvEditToFreeSizeSlot(ctx, *slot);
  PrintSlot(ctx, *slot);
  return kExitOk;
}

int CmdSizesRemove(const Args& args) {
  const auto slot = Slot("sizes remove", args.positional[0]);
  if (!slot) return kExitUsage;
  PrinterSession session;
  if (std::string error = OpenSizes(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), u"");
  for (uint32_t id :
       {kStgIdFreeSizeWidth, kStgIdFreeSizeLength, kStgIdFreeSizeTray, kStgIdFreeSizeOrient})
    StgSetValue(ctx, id, 0);
  if (!EnvSaveFreeSizeSlot(ctx, *slot)) return Fail(WriteFailure("the private INI"));
  EnvEditToFreeSizeSlot(ctx, *slot);
  PrintSlot(ctx, *slot);
  return kExitOk;
}

}  // namespace tavo_cli
