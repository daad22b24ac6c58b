/*
 * Builds the graphics module's operations table and carries out the settings steps it points to,
 * above all the merge of a caller's devmode into the context's live block. GrMergeDevmode prepares
 * a work copy, replaces the live private part with the copy's, puts back the values that belong to
 * this context, and then merges the public fields. Locks, user codes, group events and paper sizes
 * follow in that order, since the later steps work on what the earlier ones left in the live
 * block. The steps share the context's block pointer and import flags, so a context must not be
 * used by two calls at once.
 */
#include "gr64/base/gr_settings.h"

#include <cstring>

#include "common/devmode/chapter_row.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_convert.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/queries.h"
#include "common/env/bidi_store.h"
#include "common/env/free_sizes.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/user_code.h"
#include "common/stg/devmode_state.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "gr64/base/gr_paper.h"
#include "gr64/base/gr_settings_file.h"

namespace {

constexpr uint32_t kEventServerLocks1 = 60;
constexpr uint32_t kEventServerLocks2 = 59;
constexpr uint32_t kEventMerged = 52;
constexpr uint32_t kHidden2CustomFunc1 = 0x80;
constexpr uint32_t kPaperSameAsSource = 1024;

// The state bytes the merge keeps from the live block (705 and the
// companion-tool flags are not among them).
constexpr uint32_t kKeptStateIds[] = {
    kStgIdCallSrc,  kStgIdOSKind,       kStgIdBatchInst,        kStgIdJotwell,
    kStgIdBiDirect, kStgIdNoPermission, kStgIdServerClientMode, kStgIdPropertyType,
    kStgIdTSE,      kStgIdAdmin,        kStgIdBidiFunc};
// Sizes the saved array in Kept from the id list, 11 entries now, so a new id needs adding only to
// the list.
constexpr size_t kKeptCount = sizeof(kKeptStateIds) / sizeof(kKeptStateIds[0]);

// What SaveLive takes from the live block before its private part is overwritten, for PutBack to
// write again. Entry i of state belongs to entry i of kKeptStateIds. lock_prn_method holds a value
// only when lock_saved is set, and notify only when the merge flags contain kGrMergeKeepNotify.
struct Kept {
  BYTE state[kKeptCount];
  bool lock_saved;
  BYTE lock_prn_method;
  uint32_t front_func;
  uint32_t notify;
};

DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

// Must run before the private part is copied over, and with the same flags as PutBack: a notify
// value that was not read stays 0 and would clear both notify settings if it were written.
Kept SaveLive(StgContext* ctx, uint32_t flags) {
  const DEVMODEW* live = Live(ctx);
  Kept kept{};
  for (size_t i = 0; i < kKeptCount; ++i) kept.state[i] = StgDmGetStateByte(live, kKeptStateIds[i]);
  kept.lock_saved = StgIsFeatureKindSupported(ctx, 2) != 0;
  if (kept.lock_saved) kept.lock_prn_method = StgDmGetLockPrnMethod(live);
  kept.front_func = StgDmGetFrontFunc(live);
  if (flags & kGrMergeKeepNotify) kept.notify = StgDmGetSupportFunc2Bits(live);
  return kept;
}

void PutBack(StgContext* ctx, const Kept& kept, uint32_t flags) {
  DEVMODEW* live = Live(ctx);
  for (size_t i = 0; i < kKeptCount; ++i) StgDmSetStateByte(live, kKeptStateIds[i], kept.state[i]);
  StgDmSetFrontFunc(live, kept.front_func);
  // The saved lock method returns only if the print type is locked after the copy, the preview
  // flag is 0 and the caller did not ask to leave it off. The enable step's flags, 0x10008,
  // contain kGrMergeKeepLockOff (0x10000), so that merge leaves the incoming method in place.
  if (kept.lock_saved && StgIsPrintTypeLocked(ctx) &&
      StgGetValue(ctx, kStgIdFunc2SelectPreviewFlag) == 0 && (flags & kGrMergeKeepLockOff) == 0)
    StgDmSetLockPrnMethod(live, kept.lock_prn_method);
  if (flags & kGrMergeKeepNotify) {
    StgDmSetJobCompleteNotify(live, (kept.notify & kStgJobCompleteNotifyBit) != 0);
    StgDmSetJobErrorNotify(live, (kept.notify & kStgJobErrorNotifyBit) != 0);
  }
}

// The end of a full settings-file restore: the restored settings merged
// again by this module's own merge, without a devmode and without the
// shared restore's hold of the adjust mode.
void SettingsFileMerge(StgContext* ctx, uint32_t /*flags*/) {
  // The flags 0x10000008 pass the kGrMergeAny test through bit 0x8. Bit 0x10000000 leaves the work
  // prompt setting alone and also lies in kGrMergeNodeActions, so node actions run; no bit of
  // kGrMergeSettingsChange is set, so the administrator's locks are not applied.
  GrMergeDevmode(ctx, nullptr, 0, kGrRestoreMergeFlags);
}

}  // namespace

const StgModuleOps& GrModuleOps() {
  // Built once, on the first call, from a copy of the library's graphics table; entries not
  // assigned here keep the library's values.
  static const StgModuleOps ops = [] {
    StgModuleOps o = kStgGraphicsModuleOps;
    o.create_default_settings = GrCreateDefaultSettings;
    o.load_printer_settings = GrLoadPrinterSettings;
    o.settings_file_merge = SettingsFileMerge;
    o.apply_source_paper = GrApplySourcePaper;
    o.apply_output_paper = GrApplyOutputPaper;
    o.merge_devmode_public = GrMergeDevmodePublic;
    o.apply_user_quality_at_merge = GrApplyUserQualityAtMerge;
    o.chapter_list_event = GrChapterListEvent;
    return o;
  }();
  return ops;
}

StgContext* GrCreateContext(HANDLE printer, LPCWSTR printer_name) {
  return StgCreateContext(printer, printer, printer_name, kStgModeRenderingIn);
}

void GrDestroyContext(StgContext* ctx, uint32_t mode) { StgDestroyContext(ctx, mode); }

StgSettingsBlock* GrCreateDefaultSettings(StgContext* ctx, uint32_t kind) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  StgSettingsBlock* block = StgAllocZeroT<StgSettingsBlock>();
  if (block == nullptr) return nullptr;
  StgSettingsBlock* previous = ctx->block;
  // The fill steps take only the context, so the new block stands in as its block while they run.
  // Every path from here must reach the line that puts the previous one back, or the context would
  // keep a block the caller owns and frees.
  ctx->block = block;
  // A stored default devmode is taken as it is: its area 3 and its
  // driver-version text stay what the printer stored.
  if (kind != 3 && EnvLoadPrinterDefaultDevmode(ctx)) {
    if (kind == 1) StgRefreshDerivedSettings(ctx, 1);
  } else {
    StgFillBuiltinDefaults(ctx);
    StgTakePrinterDevmode(ctx);
  }
  ctx->block = previous;
  return block;
}

BOOL GrLoadPrinterSettings(StgContext* ctx) {
  if (ctx == nullptr) return TRUE;
  EnvReadPrinterSettings(ctx->printer, -1, ctx);
  // The rendering side only reads a pending bidirectional result; storing
  // it and clearing the INI is left to the modules that show settings.
  if (StgGetRemotePrinterFlag(ctx) != 1 && EnvGetBidiIniFlag(ctx)) EnvApplyBidiIni(ctx);
  return TRUE;
}

void GrSetBidiActiveState(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  bool active;
  // Tests that the INI has the flag, not its value, so a stored FALSE there still wins over the
  // printer data.
  if (StgGetRemotePrinterFlag(ctx) != 1 && EnvHasBidiIniFlag(ctx)) {
    active = EnvGetBidiIniFlag(ctx) != FALSE;
  } else {
    active = EnvIsBidiFlagSet(ctx->printer, ctx) != FALSE;
  }
  StgSetBidiActive(ctx, active ? 1 : 0);
}

BOOL GrMergeDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags) {
  // With neither bit of kGrMergeAny set there is nothing to merge; this counts as success even for
  // a null context.
  if ((flags & kGrMergeAny) == 0) return TRUE;
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  // The work copy first: without it nothing may change.
  auto* work = static_cast<DEVMODEW*>(StgAllocZero(StgGetDevmodeSize()));
  if (work == nullptr) return FALSE;
  ctx->ws->import_flags = flags;
  if ((flags & kGrMergeNoStore) == 0)
    StgSetValue(ctx, kStgIdCtrlWorkPrompt, (flags & kGrMergePrompt) ? 1 : 0);
  std::memcpy(work, ctx->block->bytes, kStgDevmodeSize);
  BYTE* work_private = reinterpret_cast<BYTE*>(work) + kStgPublicDevmodeSize;
  const BYTE* live_private = ctx->block->bytes + kStgPublicDevmodeSize;

  if (incoming != nullptr) {
    // Every read of the caller's devmode stays inside the `size` bytes it
    // gave; a devmode whose sizes do not hold together there counts as
    // another model's: its public fields only.
    const bool with_private = StgCopyIncomingDevmode(work, incoming, size);
    // Decides whose private part is used: 0 takes the incoming one as it is, 1 takes it after an
    // upgrade, 2 or more keeps the live one. It starts at 2, so a devmode without a usable private
    // part, or of another model, gives its public fields only.
    int verdict = 2;
    if (with_private) {
      if (StgIsDevmodeCurrent(work, kStgDevmodeSize)) {
        verdict = 0;
      } else if (StgIsDevmodeSameModel(work, kStgDevmodeSize)) {
        verdict = StgCompareDevmodeVersion(work, kStgDevmodeSize);
      }
    }
    if (verdict == 1 && !StgUpgradeDevmodeCopy(ctx, work)) {
      StgFreeMem(work);
      return FALSE;
    }
    if (verdict >= 2) std::memcpy(work_private, live_private, kStgPrivateDevmodeSize);
  }

  const Kept kept = SaveLive(ctx, flags);
  // Copies the private part alone; the public fields are left to GrMergeDevmodePublic below, which
  // needs live and work apart. Without an incoming devmode, work still holds the live block's own
  // bytes, so this copy changes nothing.
  std::memcpy(ctx->block->bytes + kStgPublicDevmodeSize, work_private, kStgPrivateDevmodeSize);
  StgSealLiveDevmode(ctx);
  PutBack(ctx, kept, flags);

  StgSetValue(ctx, kStgIdQualityFuncTextBitmapSupport,
              DscGetNodeCurrentValue(kStgIdQualityFuncTextBitmapSupport, ctx) != 0);
  if (DscGetNodeCurrentValue(kStgIdCustomFunc1, ctx) != 0) {
    DEVMODEW* live = Live(ctx);
    StgDmSetHidden2FuncBits(live, StgDmGetHidden2FuncBits(live) | kHidden2CustomFunc1);
  }
  // The bit 0x20000 is also part of kGrMergeSettingsChange, so a merge that asks for this counts
  // as a settings change as well. For an image form job, scaling and fitting are switched off and
  // the output paper follows the source.
  if ((flags & kGrMergeImageForm) && StgGetValue(ctx, kStgIdImageFormJob) != 0) {
    StgSetValue(ctx, kStgIdFuncSelectScale, 0);
    StgSetValue(ctx, kStgIdOutPaperSize, kPaperSameAsSource);
    StgSetValue(ctx, kStgIdExtOutput2A4Fit, 0);
  }
  const bool change = (flags & kGrMergeSettingsChange) != 0;
  if (change) {
    EnvApplyAdminLocks(ctx->printer, ctx);
    if (EnvIsServerConnection(ctx)) {
      StgBroadcastGroupEvent(ctx, kEventServerLocks1, nullptr);
      StgBroadcastGroupEvent(ctx, kEventServerLocks2, nullptr);
    }
  }
  GrMergeDevmodePublic(Live(ctx), work, ctx);
  if (change && (flags & kGrMergeNoStore) == 0) EnvReadSettingsClass(ctx->printer, ctx, 1, 0);
  EnvApplyUserCode(ctx);
  StgFinishDevmodeMerge(Live(ctx), work, ctx);
  // The public merge takes every field the devmode names, locked ones too:
  // a settings change puts the administrator's values back, and the public
  // fields that mirror them follow.
  if (change) {
    EnvApplyAdminLocks(ctx->printer, ctx);
    // With either bit set, the refresh is left to the test of import_flags further down.
    if ((flags & (kGrMergeRefresh | kGrMergePrompt)) == 0)
      StgRefreshPublicFields(Live(ctx), ctx, 2);
  }
  // Handlers get the address of a copy, so a write through it does not alter the tests on flags
  // that follow.
  uint32_t event_flags = flags;
  StgBroadcastGroupEvent(ctx, kEventMerged, &event_flags);
  StgSetValue(ctx, kStgIdExtOutputEMFSpool, 1);
  StgSetValue(ctx, kStgIdUIStart, 0);
  if (flags & kGrMergeNodeActions) StgApplyAllNodeActions(ctx);
  // Reads the context's copy of the flags, stored at the start of the merge, not the parameter.
  // Without a refresh or prompt bit the paper is settled here instead: a listed custom size is
  // looked up by code, and its slot is cached and applied to the source settings before the output
  // paper is set, which may refer to the source.
  if ((ctx->ws->import_flags & (kGrMergeRefresh | kGrMergePrompt)) != 0) {
    StgRefreshPublicFields(Live(ctx), ctx, 2);
  } else {
    const auto code = static_cast<uint32_t>(Live(ctx)->dmPaperSize);
    if (StgIsListedFreeSize(code, ctx)) {
      EnvLoadAllFreeSizes(ctx);
      const int slot = EnvFreeSizeCodeToSlot(code, ctx);
      EnvCacheFixedFreeSize(ctx, code, slot);
      EnvFreeSizeSlotToSource(ctx, slot);
    }
    StgSetOutputPaperUnrotated(static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize)),
                               kStgIdOutPaperSize, ctx, Live(ctx));
  }
  StgFreeMem(work);
  return TRUE;
}

// Handles two events itself and passes all others on unchanged, a null context included.
int GrChapterListEvent(StgContext* ctx, uint32_t event, void* arg, void* data) {
  switch (event) {
    case kStgEventChapterTrayReset:
      // The default chapter trays are the settings pages' business.
      return 0;
    case kStgEventManyChanged:
      if (ctx == nullptr) return 0;
      StgRevalidateChapterEntriesAs(ctx, false);
      return 1;
    default:
      return StgChapterNotify(ctx, event, arg, data);
  }
}
