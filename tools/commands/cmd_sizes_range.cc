// `tavo sizes range --printer NAME --tray T --orientation O`: the custom
// paper size range of a tray and orientation, in the printer's display
// unit, as the custom-size dialogs limit what the user types.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/units.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
int CmdSizesRange(const Args& args) {
  int64_t tray = 0, orientation = 0;
  if (int rc = ReadNumberWord("sizes range", "--tray", *args.Get("tray"), 0, 32767, &tray);
      rc != kExitOk)
    return rc;
  if (int rc = ReadNumberWord("sizes range", "--orientation", *args.Get("orientation"), 0, 32767,
                              &orientation);
      rc != kExitOk)
    return rc;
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
