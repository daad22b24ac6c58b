/*
 * Answers the commands and notifications of several setting groups: saving a stamp, keeping the
 * inch entry of the custom paper size in step with the devmode and the free-size sides, passing on
 * the administrator's locks, and the print-type events. A handler first sorts out the event
 * number, then casts the untyped argument to the record that event carries. StgCustomSizeNotify
 * hands its events to the small helpers above it, which meet in the two inch settings stored in
 * the context. An answer of 1 means the event was recognised, not that a setting changed: a null
 * record or an inactive inch entry also gives 1.
 */
#include "common/devmode/group_rows.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/bidi.h"
#include "common/env/free_sizes.h"
#include "common/env/lock_propagation.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// --- Custom paper size ----------------------------------------------------------

bool InchEntryActive(const StgContext* ctx) {
  // Gate of the event helpers that read or write the inch settings: unless both conditions hold,
  // they return without touching the settings or the record.
  return EnvIsCustomSizeWithUnit(ctx) && StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
}

// Devmode sides are signed: a negative side counts as none.
uint32_t Side(SHORT value) { return static_cast<uint32_t>(std::max<int32_t>(value, 0)); }
// Caps at 32767, the largest SHORT. Without the cap a side of 40000 would come out as -25536,
// which Side would later read as no side at all.
SHORT ToSide(uint32_t value) { return static_cast<SHORT>(std::min<uint32_t>(value, 0x7fff)); }

bool Holds(const uint32_t (&ids)[3], uint32_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// The inch setting of a field of the input dialog (edit or spin), 0 for
// any other control.
uint32_t InchSetting(const StgControlDef* control, bool spins_only) {
  // The answer 0 doubles as "not an inch field", so InchField can drop controls that do not belong
  // to the entry, a null control included.
  if (control == nullptr) return 0;
  const uint32_t id = control->control_id;
  // Spin controls match in both modes, edit fields only when spins_only is false. A spin-write
  // event for an edit field therefore ends in 0 and writes nothing.
  if (Holds(kStgFreeLengthSpins, id) || (!spins_only && Holds(kStgFreeLengthFields, id)))
    return kStgIdPaperINCHLength;
  if (Holds(kStgFreeWidthSpins, id) || (!spins_only && Holds(kStgFreeWidthFields, id)))
    return kStgIdPaperINCHWidth;
  return 0;
}

// Control IDs for which kStgEventSizeOwnValue sets the record's value to 1. For another control
// the record keeps the value it came with.
constexpr uint32_t kOwnValueFields[] = {2220, 2224, 2392, 2394, 2398, 2400,
                                        2682, 2683, 2684, 2689, 2690, 2691};
// The controls whose choice runs a paper change after the custom-size
// dialog: the paper size (kind 3) and the print size (kind 4).
constexpr uint32_t kPaperSizeChoice = 2017;
constexpr uint32_t kPrintSizeChoices[] = {2023, 2053};

void DevmodeToInches(StgContext* ctx, const StgMergePaperRecord* record) {
  if (record == nullptr || record->devmode == nullptr || !InchEntryActive(ctx)) return;
  // The devmode counts in 0.1 mm and the setting in 0.01 inch, so a length of 2794 corresponds to
  // 1100, that is 11 inches.
  StgSetValue(ctx, kStgIdPaperINCHLength, EnvMmToInch(Side(record->devmode->dmPaperLength)));
  StgSetValue(ctx, kStgIdPaperINCHWidth, EnvMmToInch(Side(record->devmode->dmPaperWidth)));
}

void InchesToDevmode(StgContext* ctx, StgCustomPaperDimsEvent* record) {
  if (record == nullptr || record->devmode == nullptr || !InchEntryActive(ctx)) return;
  const auto inches = [&](uint32_t id) {
    // The stored value is read as signed before clamping: a negative one becomes 0 and one above
    // the 32-bit range stays at its top, where a plain cast would wrap both.
    const auto v = static_cast<int64_t>(StgGetValue(ctx, id));
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
  };
  record->devmode->dmPaperLength = ToSide(EnvInchToMm(inches(kStgIdPaperINCHLength)));
  record->devmode->dmPaperWidth = ToSide(EnvInchToMm(inches(kStgIdPaperINCHWidth)));
  // Set only on the path that has just written both sides; a record that was turned away above
  // keeps its flag unchanged.
  record->keep_devmode_dims = 1;
}

// Events 38-43 and 55: the inch entry's fields.
void InchField(StgContext* ctx, uint32_t event, StgSizeFieldEvent* record) {
  // This event carries no record, so it has to be handled before the null check below, which would
  // otherwise swallow it.
  if (event == kStgEventSizeChanged) {
    if (InchEntryActive(ctx)) StgUpdateInchPaperSize(ctx);
    return;
  }
  if (record == nullptr || !InchEntryActive(ctx)) return;
  // Only the spin-write event limits the lookup to spin controls; the other events accept edit
  // fields as well.
  const uint32_t id = InchSetting(record->control, event == kStgEventSizeSpinWrite);
  if (id == 0) return;
  switch (event) {
    case kStgEventSizeFieldRead:
    case kStgEventSizeFieldShow:
      record->value = static_cast<int32_t>(StgGetValue(ctx, id));
      break;
    case kStgEventSizeFieldWrite:
    case kStgEventSizeSpinWrite:
      StgSetValue(ctx, id, static_cast<uint64_t>(static_cast<int64_t>(record->value)));
      break;
    case kStgEventSizeFieldDots:
    case kStgEventSizeFieldDotsLate:
      // The record brings dots here, not display units, so the value is converted first; the two
      // write cases above store it as it comes.
      StgSetValue(ctx, id,
                  static_cast<uint64_t>(StgGetLengthInDisplayUnits(ctx, 0, record->value)));
      break;
    default:
      break;
  }
}

void SizeDialog(StgContext* ctx, const StgSizeDialogEvent* record) {
  if (!StgGetModuleOps().apply_custom_size_dialog || record == nullptr ||
      record->dialog == nullptr || record->dialog->id != kStgDialogFreeSize)
    return;
  // The slots are applied before the control is looked at, so a dialog event without a control
  // still applies them. A capability count of 0 skips this step but not the paper change below.
  if (ctx->ws != nullptr && ctx->ws->capability_count != 0)
    for (int n = 0; n < EnvGetFreeSizeSlotCount(ctx); ++n) EnvApplyFreeSizeSlot(ctx, n);
  if (record->control == nullptr) return;
  // The event's control only supplies a key. The control found under that key in the context's own
  // tables decides which paper change runs, and a key without a match runs none.
  const StgControlDef* named = StgFindControlByKey(&ctx->tables, nullptr, record->control->key);
  if (named == nullptr) return;
  if (named->control_id == kPaperSizeChoice) {
    StgApplyPaperChange(ctx, 3);
  } else if (std::find(std::begin(kPrintSizeChoices), std::end(kPrintSizeChoices),
                       named->control_id) != std::end(kPrintSizeChoices)) {
    StgApplyPaperChange(ctx, 4);
  }
}

// The range of a control's description node, when it is a numeric one.
StgSizeControl SizeControl(StgContext* ctx, const StgControlDef* control) {
  // Starts out without a range, and each early return below keeps it so; InchSide then uses the
  // converted side without limits.
  StgSizeControl out{control->control_id, FALSE, 0, 0};
  const DscNode* node = DscFindNodeByKey(control->key, ctx);
  if (node == nullptr) return out;
  const DscNode record = DscLoad<DscNode>(node);
  if ((record.kind & kDscKindMask) != kDscKindNumeric) return out;
  const void* block = DscRefAddress(record.options);
  if (block == nullptr) return out;
  const auto numbers = DscLoad<DscNumericValue>(block);
  // The range fields are unsigned, so a negative minimum is turned away here: -1 would become
  // 4294967295. A maximum below the minimum counts as no range too.
  if (numbers.minimum < 0 || numbers.maximum < numbers.minimum) return out;
  out.has_node_range = TRUE;
  out.node_minimum = static_cast<uint32_t>(numbers.minimum);
  out.node_maximum = static_cast<uint32_t>(numbers.maximum);
  return out;
}

// One side of the inch entry: the side in display units, kept inside the
// field's limits where the field's node allows the side at all.
int32_t InchSide(StgContext* ctx, const StgControlDef* field, int32_t side_dots) {
  const int32_t converted = StgGetLengthInDisplayUnits(ctx, 0, side_dots);
  const StgSizeControl control = SizeControl(ctx, field);
  int32_t lo = 0, hi = 0;
  if (!control.has_node_range || !StgGetNodeSizeLimits(ctx, &control, &lo, &hi)) return converted;
  const auto side = static_cast<int64_t>(side_dots);
  // A limit applies only if the side in dots is itself within the node's bound on that end, which
  // catches overshoot from the conversion. With a node maximum of 12000 and hi = 1000, a side of
  // 12000 converted to 1001 gives 1000, while a side of 12001 keeps its converted value, because
  // it really is too large.
  if (static_cast<int64_t>(control.node_maximum) >= side && hi < converted) return hi;
  if (side >= static_cast<int64_t>(control.node_minimum) && converted < lo) return lo;
  return converted;
}

}  // namespace

int StgStampsCommand(StgContext* ctx, uint16_t code, void* /*data*/, size_t /*row*/) {
  if (code != kStgCommandSaveStamp) return 0;
  if (ctx == nullptr || ctx->block == nullptr) return 1;
  if (StgGetOptionCode(ctx, kStgIdFuncSelectWaterMark) == 0) return 1;
  const uint64_t stamp = StgGetOptionCode(ctx, kStgIdWmID);
  // The stamp number is compared in 64 bits before it is narrowed, so a large value cannot wrap
  // into a valid index. A number at or past the count saves nothing, yet the command still counts
  // as handled.
  if (stamp < EnvGetStampCount(ctx)) EnvSaveStamp(ctx, static_cast<uint32_t>(stamp));
  return 1;
}

int StgCustomSizeNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  // The first range also takes in the merge, dimension, range and dialog events, which have their
  // own cases below. A new event needs both a place in this test and a case, or it falls to
  // InchField.
  const bool known = (event >= kStgEventSizeFieldRead && event <= kStgEventSizeDialog) ||
                     event == kStgEventSizeOwnValue || event == kStgEventSizeFieldDotsLate;
  if (!known) return 0;
  if (ctx == nullptr || ctx->block == nullptr) return 1;
  switch (event) {
    case kStgEventMergePaper:
      DevmodeToInches(ctx, static_cast<StgMergePaperRecord*>(arg));
      break;
    case kStgEventCustomPaperDims:
      InchesToDevmode(ctx, static_cast<StgCustomPaperDimsEvent*>(arg));
      break;
    case kStgEventSizeRange: {
      auto* record = static_cast<StgSizeFieldEvent*>(arg);
      // StgGetControlFreeSizeRange takes the maximum first, whereas StgGetNodeSizeLimits in
      // InchSide takes the minimum first. Swapping the two would still compile.
      int32_t hi = 0, lo = 0;
      if (record != nullptr && record->control != nullptr &&
          StgGetControlFreeSizeRange(ctx, record->control->control_id, &hi, &lo)) {
        record->value = hi;
        record->minimum = lo;
        record->valid = 1;
      }
      break;
    }
    case kStgEventSizeDialog:
      SizeDialog(ctx, static_cast<StgSizeDialogEvent*>(arg));
      break;
    case kStgEventSizeOwnValue: {
      auto* record = static_cast<StgSizeFieldEvent*>(arg);
      if (record != nullptr && record->control != nullptr &&
          std::find(std::begin(kOwnValueFields), std::end(kOwnValueFields),
                    record->control->control_id) != std::end(kOwnValueFields))
        record->value = 1;
      break;
    }
    default:
      // The argument may be null here, since kStgEventSizeChanged carries none; InchField tests it
      // where it needs it.
      InchField(ctx, event, static_cast<StgSizeFieldEvent*>(arg));
      break;
  }
  return 1;
}

// Does not test InchEntryActive itself: InchField does that before calling, and any other caller
// decides for itself.
void StgUpdateInchPaperSize(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  const StgControlDef* length = StgFindFreeSizeRangeItem(ctx, kStgDialogFreeSizeInput, 1);
  const StgControlDef* width = StgFindFreeSizeRangeItem(ctx, kStgDialogFreeSizeInput, 0);
  if (length == nullptr || width == nullptr) return;
  const auto side = [&](uint32_t id) { return static_cast<int32_t>(StgGetValue(ctx, id)); };
  // Both sides are worked out before either setting is written, so a write to the length cannot
  // influence the width.
  const int32_t inch_length = InchSide(ctx, length, side(kStgIdPaperFreeSizeLength));
  const int32_t inch_width = InchSide(ctx, width, side(kStgIdPaperFreeSizeWidth));
  if (side(kStgIdPaperINCHLength) != inch_length)
    StgSetValue(ctx, kStgIdPaperINCHLength, static_cast<uint64_t>(inch_length));
  if (side(kStgIdPaperINCHWidth) != inch_width)
    StgSetValue(ctx, kStgIdPaperINCHWidth, static_cast<uint64_t>(inch_width));
}

int StgLocksNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  if (event != kStgEventPresetLocks && event != kStgEventQualityLocks) return 0;
  auto* record = static_cast<EnvLockEventRecord*>(arg);
  // A record that already carries a failure stops the pass. When the same record travels through
  // both lock events, a failed preset pass keeps the quality pass from running and its failure
  // details from being overwritten.
  if (record != nullptr && record->failed) return 1;
  std::vector<EnvLockChange>* changes = record != nullptr ? &record->changes : nullptr;
  EnvLockFailure* failure = record != nullptr ? &record->failure : nullptr;
  const bool ok = event == kStgEventPresetLocks ? StgPropagatePresetLocks(ctx, changes, failure)
                                                : StgPropagateQualityLocks(ctx, changes, failure);
  if (record != nullptr && !ok) record->failed = true;
  return 1;
}

int StgPrintTypeNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  switch (event) {
    case kStgEventMergeQuality:
      return StgAnswerMergeQualityEvent(ctx, event, arg, data);
    case kStgEventCmmRestore:
      StgRestoreColorMatchingSubMode(ctx, static_cast<const StgCmmChangeRecord*>(arg));
      return 1;
    case kStgEventBidiDeviceQuery: {
      // Answers 0 rather than 1, so the fan-out treats the event as unknown in a module without
      // this operation and goes on to the next row.
      if (!StgGetModuleOps().answer_bidi_group_events) return 0;
      auto* record = static_cast<StgBidiDeviceQueryEvent*>(arg);
      if (record == nullptr) return 1;
      record->value = EnvBidiQueryDeviceForState(ctx, record->state);
      return 1;
    }
    case kStgEventCmmClear: {
      const auto* holder = static_cast<const StgCmmChangeHolder*>(arg);
      // A missing holder is passed on as a null change, so the clear is still requested.
      StgClearColorMatchingSubMode(ctx, holder != nullptr ? holder->change : nullptr);
      return 1;
    }
    default:
      return StgPrintTypeCoreNotify(ctx, event, arg);
  }
}
