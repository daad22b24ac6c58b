// `tavo sizes range --printer NAME --tray T --orientation O`: the custom
// paper size range of a tray and orientation, in the printer's display
// unit, as the custom-size dialogs limit what the user types.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/units.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

bool Code(const std::string& text, int32_t* out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end && *out >= 0 && *out <= 32767;
}

}  // namespace

int CmdSizesRange(const Args& args) {
  int32_t tray = 0, orientation = 0;
  if (!Code(*args.Get("tray"), &tray) || !Code(*args.Get("orientation"), &orientation))
    return UsageError("sizes range", "--tray and --orientation are numbers 0-32767");
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  int32_t length_max = 0, length_min = 0, width_max = 0, width_min = 0;
  if (!StgGetFreeSizeRange(ctx, tray, orientation, &length_max, &length_min, 1) ||
      !StgGetFreeSizeRange(ctx, tray, orientation, &width_max, &width_min, 0))
    return Fail("no custom-size range for tray " + std::to_string(tray) + " orientation " +
                std::to_string(orientation));
  const auto units = [&](int32_t dots) { return StgGetLengthInDisplayUnits(ctx, 0, dots); };
  std::printf("unit %s\n", StgIsMetricDisplay(ctx) ? "mm10" : "in100");
  std::printf("length %d %d\n", units(length_min), units(length_max));
  std::printf("width %d %d\n", units(width_min), units(width_max));
  return kExitOk;
}

}  // namespace tavo_cli
