/*
 * Answers commands and events for several setting groups by copying values between settings of the
 * context and by changing the run-time state of page controls. A handler tests the code first and
 * returns 0 for a foreign one, so that the walk over the rows goes on. A 1 claims the code but
 * does not promise a change, since a failed condition can leave everything as it was. The page and
 * control-change events write only while the context holds its own dialog rows; the availability
 * event writes to the record its sender passes.
 */
#include "common/stg/group_rows.h"

#include <cstdint>
#include <iterator>

#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// Commands 303-307 in order, and the media setting each takes.
constexpr uint16_t kFirstMediaCommand = 303;
constexpr uint32_t kInsertMedia[] = {kStgIdCoverMediaType, kStgIdBackCoverMediaType,
                                     kStgIdMPInputMediaType, kStgIdChapterMediaType,
                                     kStgIdReverseCoverMediaType};

// Only a context's own dialog copy may take run-time state: the template's
// rows are read-only data.
bool OwnsDialogs(const StgContext* ctx) {
  // Compares row pointers, so a context still pointing at the template's rows counts as not owning
  // them. `ctx` is dereferenced unchecked: callers test it for null first.
  const StgTableSet* template_tables = StgGetStaticContext();
  return ctx->tables.dialogs.rows != nullptr &&
         ctx->tables.dialogs.rows != template_tables->dialogs.rows;
}

void HideControls(StgContext* ctx, const StgDialogDef* page, const uint32_t* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The context owns the copy the lookup points into.
    auto* control = const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, ids[i]));
    // Only bits 0-1 are replaced, so availability survives: state 0x6 becomes 0x5. An id the page
    // lacks is skipped.
    if (control != nullptr) control->state = (control->state & ~kStgControlShownMask) | 1;
  }
}

}  // namespace

int StgChapterMediaCommand(StgContext* ctx, uint16_t code, void* /*data*/, size_t /*row*/) {
  if (code < kFirstMediaCommand || code >= kFirstMediaCommand + std::size(kInsertMedia)) return 0;
  if (ctx == nullptr || ctx->block == nullptr) return 1;
  const uint32_t source = kInsertMedia[code - kFirstMediaCommand];
  // The cast to 16 bits and the later widening keep the sign: a stored 0xffff is written to the
  // other settings as -1, not 65535. The source itself is not rewritten.
  const auto media = static_cast<int16_t>(StgGetValue(ctx, source));
  for (uint32_t id : kInsertMedia)
    if (id != source) StgSetValue(ctx, id, static_cast<uint64_t>(static_cast<int64_t>(media)));
  return 1;
}

int StgFontSubstNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  if (event != kStgEventControlAvailability || arg == nullptr) return 0;
  auto* record = static_cast<StgControlAvailabilityEvent*>(arg);
  if (record->control == nullptr || record->control->control_id != kStgControlDeviceFontList)
    return 0;
  const bool on_user_page = record->page != nullptr && *record->page == kStgDialogUserTtf;
  // When neither condition holds, the record stays untouched, yet the return of 1 still ends the
  // walk.
  if (StgGetValue(ctx, kStgIdCallSrc) == 0 || on_user_page) {
    record->control->state =
        (record->control->state & ~kStgControlAvailabilityMask) | kStgControlGreyed;
    record->answered = 1;
  }
  return 1;
}

int StgPrintTypeCommand(StgContext* ctx, uint16_t code, void* /*data*/, size_t /*row*/) {
  if (code != kStgCommandSeparationCycle) return 0;
  const auto copies = static_cast<int32_t>(StgGetValue(ctx, kStgIdCopies));
  // The count is taken as signed, so 0 or a negative number leaves the old cycle in place.
  if (copies > 0) StgSetValue(ctx, kStgIdSeparationSheetCycle, static_cast<uint64_t>(copies));
  return 1;
}

int StgPrintTypeCoreNotify(StgContext* ctx, uint32_t event, void* arg) {
  const bool bidi = StgGetModuleOps().answer_bidi_group_events != FALSE;
  switch (event) {
    case kStgEventBidiTrayRead:
      // Without the module's bidi answer the event counts as unknown and passes to the next row;
      // with it, it shares the DWORD result of 1 below.
      if (!bidi) return 0;
      [[fallthrough]];
    case kStgEventRegionalPaper:
      if (arg != nullptr) *static_cast<DWORD*>(arg) = 1;
      return 1;
    case kStgEventAllResolutionsFlag:
      // The sender's record is its 32-bit include-all flag: cleared in its
      // own width.
      if (arg != nullptr) *static_cast<DWORD*>(arg) = 0;
      return 1;
    case kStgEventPageControls: {
      auto* record = static_cast<StgPageEvent*>(arg);
      if (ctx == nullptr || record == nullptr || record->page == nullptr) return 1;
      if (record->page->id != kStgDialogEdit || !OwnsDialogs(ctx)) return 1;
      // The two settings are tested independently, so one event may hide both sets. A setting that
      // reads 0 does not show its controls again.
      if (StgGetValue(ctx, kStgIdFunc2SelectUICtrlCopyGuard) != 0)
        HideControls(ctx, record->page, kStgCopyGuardControls, std::size(kStgCopyGuardControls));
      if (StgGetValue(ctx, kStgIdFunc2SelectUICtrlWaterMark) != 0)
        HideControls(ctx, record->page, kStgWatermarkControls, std::size(kStgWatermarkControls));
      return 1;
    }
    case kStgEventControlChanged: {
      auto* record = static_cast<StgPageEvent*>(arg);
      if (ctx != nullptr && record != nullptr && record->control != nullptr && OwnsDialogs(ctx))
        record->control->flag_word |= kStgControlInitAgainFlag;
      return 1;
    }
    default:
      return 0;
  }
}
