/*
 * Answers which custom paper lengths and widths are allowed for a tray and orientation. A control
 * id is first sorted into length or width, the dialog the context shows then decides which
 * settings supply tray and orientation, and the row found for them gives the limits. Those limits
 * are narrowed to whole display units and handed back in dots. Outputs are written only when 1 is
 * returned. The tables are only read; dialog, settings and display unit come from the context.
 */
#include "common/stg/free_size_ranges.h"

#include <algorithm>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// Platform kinds of a range row: 1 belongs to a platform this driver does
// not run on.
bool InForce(const StgFreeSizeRange& row) { return row.kind == 2 || row.kind == 3; }

// The first matching row in force wins, so row order matters. A row of kind 0 ends the table,
// while a row not in force is merely skipped; a null table finds nothing.
const StgFreeSizeRange* FindRow(const StgFreeSizeRange* table, int32_t tray, int32_t orientation) {
  for (const StgFreeSizeRange* row = table; row != nullptr && row->kind != 0; ++row)
    if (InForce(*row) && row->tray == tray && row->orientation == orientation) return row;
  return nullptr;
}

// Limit pairs of a row: metric length, metric width, inch length, inch
// width; each (maximum, minimum).
size_t PairIndex(bool metric, bool length) { return (metric ? 0 : 2) + (length ? 0 : 1); }

// Clamps before the cast, so a limit above INT32_MAX, such as 4294967295, becomes 2147483647 and
// not a negative length.
int32_t Dots(uint32_t limit) { return static_cast<int32_t>(std::min<uint32_t>(limit, INT32_MAX)); }

// Holds both the edit fields (2682-2684) and the spins behind them (2685-2687), so either control
// of a pair gets the same range.
constexpr uint32_t kLengthControls[] = {2220, 2221, 2392, 2393, 2400, 2401,
                                        2682, 2683, 2684, 2685, 2686, 2687};
constexpr uint32_t kWidthControls[] = {2224, 2225, 2394, 2395, 2398, 2399,
                                       2689, 2690, 2691, 2692, 2693, 2694};

bool Holds(const uint32_t* first, const uint32_t* last, uint32_t id) {
  return std::find(first, last, id) != last;
}

}  // namespace

int StgGetFreeSizeRange(StgContext* ctx, int32_t tray, int32_t orientation, int32_t* maximum,
                        int32_t* minimum, int length) {
  if (maximum == nullptr || minimum == nullptr) return 0;
  const StgFreeSizeRange* row = FindRow(StgGetModelFreeSizeRangeTable(), tray, orientation);
  // The fallback is made per tray and orientation: a model table with rows for other trays still
  // leaves this one to the default table.
  if (row == nullptr) row = FindRow(StgGetFreeSizeRangeTable(), tray, orientation);
  if (row == nullptr) return 0;
  // An inch width, for example, takes pair 2 + 1 = 3.
  const uint32_t(&pair)[2] = row->limits[PairIndex(StgIsMetricDisplay(ctx) != 0, length != 0)];
  int32_t lo = 0, hi = 0;
  // The pair is stored maximum first but passed minimum first.
  StgRoundInwards(StgDisplayUnitKind(ctx), static_cast<uint32_t>(Dots(pair[1])),
                  static_cast<uint32_t>(Dots(pair[0])), &lo, &hi);
  *maximum = StgSetLengthFromDisplayUnits(ctx, 0, hi);
  *minimum = StgSetLengthFromDisplayUnits(ctx, 0, lo);
  return 1;
}

int StgFreeSizeControlKind(uint32_t control_id) {
  if (Holds(std::begin(kLengthControls), std::end(kLengthControls), control_id)) return 1;
  if (Holds(std::begin(kWidthControls), std::end(kWidthControls), control_id)) return 2;
  return 0;
}

int StgGetControlFreeSizeRange(StgContext* ctx, uint32_t control_id, int32_t* maximum,
                               int32_t* minimum) {
  if (ctx == nullptr) return 0;
  uint32_t tray_id = 0, orientation_id = 0;
  if (ctx->dialog_id == kStgDialogFreeSize) {
    tray_id = kStgIdFreeSizeTray;
    orientation_id = kStgIdFreeSizeOrient;
  } else if (ctx->dialog_id == kStgDialogFreeSizeInput) {
    const bool paper = StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
    tray_id = paper ? kStgIdPaperFreeSizeTray : kStgIdPrintFreeSizeTray;
    orientation_id = paper ? kStgIdPaperFreeSizeOrient : kStgIdPrintFreeSizeOrient;
  } else {
    return 0;
  }
  const int kind = StgFreeSizeControlKind(control_id);
  if (kind == 0) return 0;
  // Control 2690 on page 1041 with type 1 is kind 2, so it gets the width range for the tray in
  // 342 and the orientation in 343.
  return StgGetFreeSizeRange(ctx, static_cast<int32_t>(StgGetValue(ctx, tray_id)),
                             static_cast<int32_t>(StgGetValue(ctx, orientation_id)), maximum,
                             minimum, kind == 1 ? 1 : 0);
}

const StgControlDef* StgFindFreeSizeRangeItem(StgContext* ctx, uint32_t dialog_id, int length) {
  if (ctx == nullptr) return nullptr;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, dialog_id);
  if (dialog == nullptr) return nullptr;
  for (uint32_t id : length != 0 ? kStgFreeLengthFields : kStgFreeWidthFields) {
    const StgControlDef* control = StgFindControlById(&ctx->tables, dialog, id);
    if (control != nullptr && (control->state & kStgControlShownMask) == 0) return control;
  }
  return nullptr;
}

int StgIsFeatureKindSupported(const StgContext* /*ctx*/, int32_t kind) {
  return kind >= 0 && kind <= 5 ? 1 : 0;
}

int StgIsSpecialTextSetting(uint32_t setting_id) {
  return setting_id == kStgIdCopyProtectChar || setting_id == kStgIdAuthenticationUserName ? 1 : 0;
}
