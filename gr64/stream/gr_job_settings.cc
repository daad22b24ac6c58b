/*
 * Rebuilds a context's settings for a job from the settings store, the caller's DEVMODE and the
 * job-control library, then writes the resulting DEVMODE block to the output. On the way, the
 * output paper and scaling may be replaced by the regional paper, by one of two routes chosen by
 * bits of the front-function setting. The replaced values wait in two sets of the work area, each
 * with its own saved flag. The block writer puts them back while the block goes out and then
 * substitutes again, so the sets mean something only after a substitution has run.
 */
#include "gr64/stream/gr_job_settings.h"

#include <algorithm>
#include <cstring>

#include "common/devmode/derived_settings.h"
#include "common/env/bidi_store.h"
#include "common/env/printer_store.h"
#include "common/format/job_stream_format.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "gr64/base/gr_settings.h"
#include "gr64/stream/gr_job_control.h"
#include "gr64/stream/gr_record_chunks.h"

namespace {

constexpr uint32_t kFrontFuncFit = 0x8;
constexpr uint32_t kFrontFuncRegional = 0x20;
constexpr uint32_t kEventOutputSubstituted = 37;
constexpr uint32_t kScaleTypeFit = 2;
constexpr uint32_t kScaleTypeRegional = 1;
// Store classes of the refresh: all, then class 3 in the group-claimed mode.
constexpr int kAllClasses = -1;
constexpr int kClassThree = 3;
constexpr uint32_t kGroupClaimedMode = 2;

// A text setting kept across the refresh when its 8-bit length is at most
// `max_bytes`.
struct KeptText {
  uint32_t id;
  size_t max_bytes;
};
// The limits count 8-bit characters without the terminator. The telephone line is not listed
// because it is a number, which KeepTexts carries separately in tel_line.
constexpr KeptText kKeptTexts[] = {
    {kStgIdUserID, 8},        {kStgIdUserCode, 8},    {kStgIdOwnerName, 16},
    {kStgIdDocumentName, 16}, {kStgIdJOBPassword, 8}, {kStgIdStoredPassword, 8},
    {kStgIdTelNo, 64},
};
constexpr size_t kKeptCount = sizeof(kKeptTexts) / sizeof(kKeptTexts[0]);
// Wide copies of the kept texts: the longest kept text is 64 bytes.
constexpr size_t kKeptChars = 65;

bool HasWork(const StgContext* ctx) { return ctx != nullptr && ctx->ws != nullptr; }

uint32_t Get(const StgContext* ctx, uint32_t id) {
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}

// Needs a context whose block is set; HasWork does not test that.
DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

bool IsSubstitutable(const StgContext* ctx) {
  const uint32_t out = Get(ctx, kStgIdOutPaperSize);
  return out >= kStgPaperSameAsSource && out <= kStgPaperRegionalLast;
}

// Duplex on with a type outside 1-3 keeps the job's scaling.
bool DuplexKeepsScaling(const StgContext* ctx) {
  // With duplex on, types 0 and 4 give true and type 2 gives false; with duplex off the type does
  // not matter.
  const uint32_t type = Get(ctx, kStgIdTdmDuplexType);
  return Get(ctx, kStgIdFuncSelectDuplex) != 0 && (type < 1 || type > 3);
}

void PutRegionalPaper(StgContext* ctx) {
  const uint32_t regional = StgGetRegionalPaperSize(ctx);
  StgSetValue(ctx, kStgIdOutPaperSize, regional);
  StgSetOutputPaperUnrotated(regional, kStgIdOutPaperSize, ctx, nullptr);
}

// Must run before the paper or scaling is changed, or the replacement would be recorded as the
// original. Turning it off clears only the flag; the old values stay but Restore ignores them.
void Save(StgContext* ctx, StgPaperSubstitutionSet* set, int on) {
  if (on == 0) {
    set->saved = 0;
    return;
  }
  set->out_paper_size = Get(ctx, kStgIdOutPaperSize);
  set->scale = Get(ctx, kStgIdFuncSelectScale);
  set->scale_type = Get(ctx, kStgIdScaleType);
  set->saved = 1;
}

// Leaves the saved flag set, which is how GrWriteDevmodeBlock knows afterwards that it has to
// substitute again.
void Restore(StgContext* ctx, const StgPaperSubstitutionSet& set) {
  if (set.saved == 0) return;
  StgSetValue(ctx, kStgIdOutPaperSize, set.out_paper_size);
  StgSetValue(ctx, kStgIdFuncSelectScale, set.scale);
  StgSetValue(ctx, kStgIdScaleType, set.scale_type);
}

// The kept texts: their rows and wide copies, empty when not kept.
struct KeptTexts {
  const StgItemRow* rows[kKeptCount] = {};
  WCHAR texts[kKeptCount][kKeptChars] = {};
  uint64_t tel_line = 0;

  ~KeptTexts() {
    // Two of them are passwords.
    volatile WCHAR* p = &texts[0][0];
    // Runs through all 7 rows of 65 characters as one flat array. The volatile pointer keeps the
    // compiler from dropping writes to an object that is about to go.
    for (size_t i = 0; i < kKeptCount * kKeptChars; ++i) p[i] = 0;
  }
};

void KeepTexts(StgContext* ctx, KeptTexts* kept) {
  for (size_t i = 0; i < kKeptCount; ++i) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, kKeptTexts[i].id);
    const BYTE* member = row != nullptr ? StgMemberAddress(ctx, row) : nullptr;
    if (member == nullptr) continue;
    const size_t size = StgTypeSize(row->type);
    const size_t length = strnlen(reinterpret_cast<const char*>(member), size);
    // A text over its limit is given up whole, not cut: a user code of 8 bytes is kept, one of 9
    // is left to whatever the refresh brings.
    if (length > kKeptTexts[i].max_bytes) continue;
    if (StgGetStringValue(ctx, row, kept->texts[i], kKeptChars) != nullptr) kept->rows[i] = row;
  }
  kept->tel_line = StgGetValue(ctx, kStgIdTelLine);
}

// An empty kept text does not overwrite the refreshed one, but the telephone line is put back even
// when it is 0.
void PutKeptTexts(StgContext* ctx, const KeptTexts& kept) {
  for (size_t i = 0; i < kKeptCount; ++i)
    if (kept.rows[i] != nullptr && kept.texts[i][0] != 0)
      StgSetStringValue(ctx, kept.rows[i], kept.texts[i]);
  StgSetValue(ctx, kStgIdTelLine, kept.tel_line);
}

}  // namespace

BOOL GrRefreshJobSettings(StgContext* ctx, const DEVMODEW* devmode, size_t size, uint32_t flags,
                          HANDLE printer, DWORD job_id) {
  if (!HasWork(ctx)) return TRUE;
  KeptTexts kept;
  // Must come before the store reads and the merge, which can replace these texts.
  KeepTexts(ctx, &kept);
  EnvReadSettingsClass(printer, ctx, kAllClasses, 0);
  EnvReadSettingsClass(printer, ctx, kClassThree, kGroupClaimedMode);
  if (EnvGetBidiIniFlag(ctx)) EnvApplyBidiIni(ctx);
  GrMergeDevmode(ctx, devmode, devmode != nullptr ? size : 0, flags);
  GrApplyOutputSubstitutions(ctx);
  GrSetBidiActiveState(ctx);
  PutKeptTexts(ctx, kept);
  // Runs after the kept texts are back, so a value from the library wins over a kept one, while an
  // item without a value leaves the kept text in place.
  GrReadJobControlData(ctx, printer, job_id);
  StgSetValue(ctx, kStgIdFunc2SelectPreviewFlag, 1);
  return TRUE;
}

void GrApplyOutputSubstitutions(StgContext* ctx) {
  if (!HasWork(ctx)) return;
  const DEVMODEW* live = LiveDevmode(ctx);
  // Without the collate field sorting is turned off; with the field present but a value other than
  // 1, the sort setting stays as it was.
  if ((live->dmFields & DM_COLLATE) == 0) {
    StgSetValue(ctx, kStgIdFuncSelectSort, 0);
  } else if (live->dmCollate == 1) {
    StgSetValue(ctx, kStgIdFuncSelectSort, 1);
  }
  const uint32_t front = Get(ctx, kStgIdFrontFunc);
  if (front & kFrontFuncFit) GrSubstituteFitPaper(ctx);
  if (front & kFrontFuncRegional) GrSubstituteRegionalPaper(ctx);
  StgBroadcastGroupEvent(ctx, kEventOutputSubstituted, nullptr);
}

void GrSubstituteFitPaper(StgContext* ctx) {
  if (!HasWork(ctx) || !IsSubstitutable(ctx)) return;
  // GrSubstituteRegionalPaper acts on the opposite answer to this test, and each route clears its
  // own set when it does not apply.
  if (!StgIsA4FitOutputNeeded(ctx)) {
    GrSaveFitOriginals(ctx, 0);
    return;
  }
  GrSaveFitOriginals(ctx, 1);
  PutRegionalPaper(ctx);
  // With N-up on, or a duplex type that keeps the job's scaling, only the paper changes.
  if (Get(ctx, kStgIdFuncSelectNup) == 0 && !DuplexKeepsScaling(ctx)) {
    StgSetValue(ctx, kStgIdFuncSelectScale, 1);
    StgSetValue(ctx, kStgIdScaleType, kScaleTypeFit);
  }
}

void GrSubstituteRegionalPaper(StgContext* ctx) {
  if (!HasWork(ctx) || !IsSubstitutable(ctx)) return;
  if (StgIsA4FitOutputNeeded(ctx)) {
    GrSaveRegionalOriginals(ctx, 0);
    return;
  }
  GrSaveRegionalOriginals(ctx, 1);
  // The set is already marked saved here even if the source paper does not qualify; a restore then
  // writes back the values just recorded.
  if (StgIsRegionalFitPaper(ctx, Get(ctx, kStgIdPaperSize))) GrApplyRegionalPaper(ctx);
}

void GrApplyRegionalPaper(StgContext* ctx) {
  if (!HasWork(ctx)) return;
  PutRegionalPaper(ctx);
  // Scaling already on with type 2 is switched to type 1, while scaling on with another type is
  // left as the job set it.
  const bool scaled_otherwise =
      Get(ctx, kStgIdFuncSelectScale) != 0 && Get(ctx, kStgIdScaleType) != kScaleTypeFit;
  if (Get(ctx, kStgIdFuncSelectNup) != 0 || DuplexKeepsScaling(ctx) || scaled_otherwise) return;
  StgSetValue(ctx, kStgIdFuncSelectScale, 1);
  StgSetValue(ctx, kStgIdScaleType, kScaleTypeRegional);
}

void GrSaveFitOriginals(StgContext* ctx, int on) {
  if (HasWork(ctx)) Save(ctx, &ctx->ws->fit_set, on);
}
void GrSaveRegionalOriginals(StgContext* ctx, int on) {
  if (HasWork(ctx)) Save(ctx, &ctx->ws->regional_set, on);
}
void GrRestoreFitOriginals(StgContext* ctx) {
  if (HasWork(ctx)) Restore(ctx, ctx->ws->fit_set);
}
void GrRestoreRegionalOriginals(StgContext* ctx) {
  if (HasWork(ctx)) Restore(ctx, ctx->ws->regional_set);
}
uint32_t GrIsFitSaved(const StgContext* ctx) { return HasWork(ctx) ? ctx->ws->fit_set.saved : 0; }
uint32_t GrIsRegionalSaved(const StgContext* ctx) {
  return HasWork(ctx) ? ctx->ws->regional_set.saved : 0;
}
void GrSetFitSaved(StgContext* ctx, uint32_t value) {
  if (HasWork(ctx)) ctx->ws->fit_set.saved = value;
}
void GrSetRegionalSaved(StgContext* ctx, uint32_t value) {
  if (HasWork(ctx)) ctx->ws->regional_set.saved = value;
}

// The larger of the claimed size and StgGetDevmodeSize(), capped at the block. If 220 + 1000 is
// claimed and the minimum is 2000, the result is 2000, provided the block holds that much.
uint32_t GrDevmodeBlockSize(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  const auto* live = reinterpret_cast<const DEVMODEW*>(ctx->block->bytes);
  const size_t claimed = static_cast<size_t>(live->dmSize) + live->dmDriverExtra;
  // The live block's sizes are the merge's, but the block is never read
  // past its end whatever they say.
  return static_cast<uint32_t>(
      std::min(std::max(claimed, StgGetDevmodeSize()), sizeof(StgSettingsBlock)));
}

BOOL GrWriteDevmodeBlock(GrOutputContext* out, StgContext* ctx) {
  if (!HasWork(ctx) || ctx->block == nullptr) return FALSE;
  const uint32_t size = GrDevmodeBlockSize(ctx);
  BYTE header[kGrBlockHeaderSize] = {kGrBlockDevmode};
  std::memcpy(header + kGrBlockLengthOffset, &size, sizeof(size));
  // Failing here returns before any setting has been touched.
  if (!GrWriteOutput(out, header, sizeof(header))) return FALSE;
  const uint32_t front = Get(ctx, kStgIdFrontFunc);
  if (front & kFrontFuncFit) GrRestoreFitOriginals(ctx);
  if (front & kFrontFuncRegional) GrRestoreRegionalOriginals(ctx);
  // The result is held, not returned at once, so the substitutions come back even when the write
  // fails.
  const BOOL written = GrWriteOutput(out, ctx->block->bytes, size);
  if ((front & kFrontFuncFit) && GrIsFitSaved(ctx)) {
    GrSubstituteFitPaper(ctx);
    // The substitution has just marked the set saved again; clearing the flag makes later restores
    // do nothing until the next substitution.
    GrSetFitSaved(ctx, 0);
  }
  if ((front & kFrontFuncRegional) && GrIsRegionalSaved(ctx)) {
    GrSubstituteRegionalPaper(ctx);
    GrSetRegionalSaved(ctx, 0);
  }
  return written;
}
