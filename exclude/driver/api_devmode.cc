#include "exclude/driver/api_devmode.h"

#include <cstring>
#include <iterator>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/queries.h"
#include "common/env/api_bridges.h"
#include "common/env/bidi.h"
#include "common/env/bidi_items.h"
#include "common/env/bidi_store.h"
#include "common/env/font_tables.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_store.h"
#include "common/env/quality_sets.h"
#include "common/env/sys_services.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_quality.h"
#include "exclude/driver/api_resolution.h"
#include "exclude/driver/api_support.h"
#include "platform/spool/spooler.h"

static_assert(kApiDevmodeBytes == kStgDevmodeSize);

namespace {

// Pending flag of a devmode request (cleared before each).
constexpr uint32_t kPendingDevmodeRequest = 0x4000000;
// Quality sets 32-39 are the printer's eight user sets.
constexpr uint64_t kFirstUserQualitySet = 32;
constexpr uint64_t kLastUserQualitySet = 39;
// Below this level a default-mode request takes the planes of the user's
// quality set.
constexpr int32_t kQualityPlanesBelowLevel = 6;
constexpr uint32_t kPlaneSettings[] = {kStgIdPlaneUseCMYKCyan, kStgIdPlaneUseCMYKMagenta,
                                       kStgIdPlaneUseCMYKYellow, kStgIdPlaneUseCMYKBlack};

// The finishing choices a grayed switch keeps through a re-import.
struct KeptChoice {
  uint32_t switch_id;
  uint32_t choice_id;
};
constexpr KeptChoice kKeptWhileGrayed[] = {
    {kStgIdFuncSelectDuplex, kStgIdTdmDuplexType},
    {kStgIdFuncSelectStaple, kStgIdTdmStapleType},
    {kStgIdFuncSelectPunch, kStgIdTdmPunchType},
    {kStgIdFuncSelectFold, kStgIdTdmFoldType},
};

constexpr DWORD kCustomSizeFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
// dmPaperSize of a size the user gives by its sides.
constexpr uint64_t kUserPaperSize = 256;
// The refresh mode of a set's follow-up.
constexpr int kSettleRefreshMode = 3;

DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// The last error of the context's driver handle, stored as the handle's
// own would be (from level 9, with a state record).
void SetError(StgContext* ctx, int32_t code) {
  if (ApiGetActiveLevel() < kApiLastErrorLevel || ctx->ws->api_driver_state == nullptr) return;
  ctx->ws->api_driver_state->last_error = static_cast<uint32_t>(code);
}

bool IsGrayed(StgContext* ctx, uint32_t switch_id) {
  const DscNode* node = DscFindNode(switch_id, ctx);
  return node != nullptr && DscIsOptionGrayed(node, 0, ctx) != 0;
}

// The source's custom size, when it carries one: both field bits and both
// sides nonzero, inside the public part it declares.
bool CustomSizeOf(const DEVMODEW* dm, short* width, short* length) {
  constexpr size_t kNeeded = offsetof(DEVMODEW, dmPaperWidth) + sizeof(dm->dmPaperWidth);
  if (dm->dmSize < kNeeded) return false;
  if ((dm->dmFields & kCustomSizeFields) != kCustomSizeFields) return false;
  if (dm->dmPaperWidth == 0 || dm->dmPaperLength == 0) return false;
  *width = dm->dmPaperWidth;
  *length = dm->dmPaperLength;
  return true;
}

// The steps the modifier bits add, in their order. False when the preset
// refresh was due and its list could not be written: a store that refuses
// a write fails the request, as it fails a status set.
bool ApplyModifiers(StgContext* ctx, int32_t flags, bool with_bidi) {
  if (with_bidi && (flags & kApiDevmodeBidi) != 0) {
    if (EnvGetBidiIniFlag(ctx)) EnvApplyBidiIni(ctx);
    if (EnvBidiQueryDevice(ctx) != 0) EnvBidiApplyDefaultTrays(ctx);
  }
  const int32_t level = ApiGetActiveLevel();
  if (level >= kApiNotificationLevel && (flags & kApiDevmodeNotification) != 0)
    ApiQueryPrintNotification(ctx, 1);
  if (level >= kApiPresetsLevel && (flags & kApiDevmodePresets) != 0) {
    bool failed = false;
    EnvInstallDefaultPresets(ctx, &failed);
    if (failed) return false;
  }
  return true;
}

// The shift settings and job-control fields a default or merged devmode
// gets before its final import.
void RefreshShiftAndJobFields(StgContext* ctx) {
  ApiSyncShiftDefaults(ctx);
  if (StgGetValue(ctx, kStgIdFuncSelectMargin) == 0) ApiResetShiftSettings(ctx);
  ApiJcLoadFields(ctx, kApiDevmodeJobFields);
}

// Each mode answers the handle's last error: kApiErrorNone when done.

// Printer mode: built-in defaults with the printer's stored settings, or,
// under the master default lock, the live settings as they are with the
// stored-defaults image refreshed.
int32_t RunPrinterMode(StgContext* ctx, int32_t flags) {
  SetError(ctx, kApiErrorNone);
  const bool locked = StgIsDefaultLocked(ctx) != 0;
  if (locked) {
    StgSyncDefaultSettings(ctx);
  } else {
    StgFillBuiltinDefaults(ctx);
    ApiSetPlatformCode(ctx);
    ApiPrepareDevmodeRequest(ctx, flags);
    EnvFreeFontBuffers(ctx);
    EnvLoadPrinterSettings(ctx);
  }
  if (!ApplyModifiers(ctx, flags, true)) return kApiErrorRefused;
  if (locked) return kApiErrorNone;
  EnvReadPrinterSettings(ctx->printer, 1, ctx);
  ApiJcLoadFields(ctx, kApiDevmodeJobFields);
  StgApplyLocaleCountry(ctx);
  // Models whose paper follows the region take the locale's paper.
  if (ctx->model != nullptr && ctx->model->driver_type == 1)
    StgSetValue(ctx, kStgIdPaperSize, ctx->ws->default_paper_size);
  return ApiReimportDevmode(ctx, nullptr) != 0 ? kApiErrorNone : kApiErrorInternal;
}

// Default mode: a fresh block of defaults replaces the live settings.
int32_t RunDefaultMode(StgContext* ctx, int32_t flags) {
  SetError(ctx, kApiErrorNone);
  EnvFreeFontBuffers(ctx);
  StgSettingsBlock* fresh = StgCreateDefaultSettings(ctx, 0);
  if (fresh == nullptr) return kApiErrorInternal;
  StgCopyBlockKeepPointers(ctx->block, fresh);
  ApiWipeSecrets(ctx, fresh);
  StgFreeMem(fresh);
  EnvLoadPrinterSettings(ctx);
  ApiPrepareDevmodeRequest(ctx, flags);
  if (!ApplyModifiers(ctx, flags, true)) return kApiErrorRefused;
  RefreshShiftAndJobFields(ctx);
  StgSetTerminalServerFlag(ctx, EnvIsTerminalServer(ctx->printer) ? 1 : 0);
  StgSetAdminFlag(ctx, EnvIsUserAdmin() ? 1 : 0);
  return ApiReimportDevmode(ctx, nullptr) != 0 ? kApiErrorNone : kApiErrorInternal;
}

// Current mode: the handle's settings brought up to date.
int32_t RunCurrentMode(StgContext* ctx, int32_t flags) {
  ApiPrepareDevmodeRequest(ctx, flags);
  if (!ApplyModifiers(ctx, flags, false)) return kApiErrorRefused;
  if (ApiGetResolutionForm(ctx) == 1) ApiApplyResolutionActions(ctx);
  if (ApiNeedsFineResolutionFallback(ctx) != 0) ApiApplyFineResolutionFallback(ctx);
  if (ApiReimportDevmode(ctx, nullptr) == 0) return kApiErrorInternal;
  // A read that writes: the quality entry of the driver interface follows
  // the user-macro quality (its INI entry names the file).
  if (ApiIsUserMacroQuality(ctx)) {
    WCHAR key[kEnvListKeyChars];
    if (EnvFormatQualityKey(key, kEnvListKeyChars, kApiQualityEntry)) EnvSaveQualityByKey(ctx, key);
  }
  return kApiErrorNone;
}

int32_t CopyOut(StgContext* ctx, void* buffer) {
  if (buffer != nullptr) std::memcpy(buffer, ctx->block->bytes, kApiDevmodeBytes);
  return static_cast<int32_t>(kApiDevmodeBytes);
}

}  // namespace

void ApiPrepareDevmodeRequest(StgContext* ctx, int32_t flags) {
  if (!Usable(ctx)) return;
  StgSetValue(ctx, kStgIdUIModeChange, 0);
  StgSetUiModeChangeFlag(ctx, 0);
  StgClearPendingFlags(ctx, kPendingDevmodeRequest);
  if ((flags & kApiDevmodeCurrent) != 0) return;
  if ((flags & kApiDevmodePrinter) != 0) {
    StgSetValue(ctx, kStgIdUseUserMacro, 0);
    StgSetValue(ctx, kStgIdUserPrintMacro, 0);
  } else if ((flags & kApiDevmodeDefaults) != 0 && ApiGetActiveLevel() < kQualityPlanesBelowLevel) {
    ApiApplyQualityPlanes(ctx);
  }
  StgApplyPaperChange(ctx, 1);
}

void ApiApplyQualityPlanes(StgContext* ctx) {
  if (!Usable(ctx) || StgGetValue(ctx, kStgIdUseUserMacro) != 1) return;
  const uint64_t set = StgGetValue(ctx, kStgIdUserPrintMacro);
  if (set < kFirstUserQualitySet || set > kLastUserQualitySet) return;
  if (StgBeginChange(ctx) < 0) return;
  EnvApplyQualitySlot(ctx, static_cast<int>(set - kFirstUserQualitySet));
  uint64_t planes[std::size(kPlaneSettings)];
  for (size_t i = 0; i < std::size(kPlaneSettings); ++i)
    planes[i] = StgGetValue(ctx, kPlaneSettings[i]);
  StgEndChange(ctx, TRUE);
  for (size_t i = 0; i < std::size(kPlaneSettings); ++i)
    StgSetValue(ctx, kPlaneSettings[i], planes[i]);
}

int ApiImportKeepingCustomSize(StgContext* ctx, const DEVMODEW* dm) {
  if (!Usable(ctx)) return 0;
  BYTE* copy = nullptr;
  const DEVMODEW* source = dm;
  size_t size = 0;
  uint32_t flags = kApiImportToolDevmode;
  if (dm == nullptr) {
    copy = static_cast<BYTE*>(StgAllocZero(kApiDevmodeBytes));
    if (copy == nullptr) return 0;
    std::memcpy(copy, ctx->block->bytes, kApiDevmodeBytes);
    source = reinterpret_cast<const DEVMODEW*>(copy);
    size = kApiDevmodeBytes;
    flags = kApiImportOwnDevmode;
  } else {
    size = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
  }
  short width = 0, length = 0;
  const bool custom = CustomSizeOf(source, &width, &length);
  // Sides without DM_PAPERSIZE say the code is not meant: only such a
  // source makes a standard sheet's code a user size.
  const bool sides_only = custom && (source->dmFields & DM_PAPERSIZE) == 0;
  const int imported = StgImportDevmode(ctx, source, size, flags);
  if (copy != nullptr) {
    ApiWipeSecretBytes(ctx, copy, kApiDevmodeBytes);
    StgFreeMem(copy);
  }
  if (imported == 0) return 0;
  if (custom) {
    StgSetValue(ctx, kStgIdPaperWidth, static_cast<uint16_t>(width));
    StgSetValue(ctx, kStgIdPaperLength, static_cast<uint16_t>(length));
    DEVMODEW* live = Live(ctx);
    live->dmFields = (live->dmFields | kCustomSizeFields) & ~static_cast<DWORD>(DM_PAPERSIZE);
    // The sides decide, not a paper code left behind: under a standard
    // sheet's code the next paper step would derive that sheet again.
    const auto code = static_cast<uint32_t>(static_cast<uint16_t>(live->dmPaperSize));
    if (sides_only && StgIsListedFreeSize(code, ctx) == 0) {
      StgSetValue(ctx, kStgIdPaperSize, kUserPaperSize);
      StgStoreFreeSizeDots(live, ctx);
    }
  }
  StgApplyNodeAction(ctx, kStgIdTdmMediaType);
  return 1;
}

int ApiReimportDevmode(StgContext* ctx, const DEVMODEW* dm) {
  if (!Usable(ctx)) return 0;
  bool kept[std::size(kKeptWhileGrayed)] = {};
  uint64_t choices[std::size(kKeptWhileGrayed)] = {};
  for (size_t i = 0; i < std::size(kKeptWhileGrayed); ++i) {
    kept[i] = IsGrayed(ctx, kKeptWhileGrayed[i].switch_id);
    if (kept[i]) choices[i] = StgGetValue(ctx, kKeptWhileGrayed[i].choice_id);
  }
  const bool adjust = StgGetValue(ctx, kStgIdAdjustMode) == 1;
  if (adjust) StgSetValue(ctx, kStgIdAdjustMode, 0);
  const int imported = ApiImportKeepingCustomSize(ctx, dm);
  if (adjust) StgSetValue(ctx, kStgIdAdjustMode, 1);
  if (imported == 0) return 0;
  for (size_t i = 0; i < std::size(kKeptWhileGrayed); ++i) {
    if (kept[i] && IsGrayed(ctx, kKeptWhileGrayed[i].switch_id))
      StgSetValue(ctx, kKeptWhileGrayed[i].choice_id, choices[i]);
  }
  StgSetValue(ctx, kStgIdCollate, StgGetValue(ctx, kStgIdFuncSelectSort) != 0 ? 1 : 0);
  return 1;
}

int32_t ApiFillDevmode(StgContext* ctx, int32_t flags, void* buffer) {
  if (!Usable(ctx)) return -1;
  const uint64_t ui_mode = StgGetValue(ctx, kStgIdUIModeChange);
  ctx->ws->chapter_limits_loaded = FALSE;
  int32_t error = kApiErrorDevmodeFlags;
  if ((flags & kApiDevmodePrinter) != 0) {
    error = RunPrinterMode(ctx, flags);
  } else if ((flags & kApiDevmodeDefaults) != 0) {
    error = RunDefaultMode(ctx, flags);
  } else if ((flags & kApiDevmodeCurrent) != 0) {
    error = RunCurrentMode(ctx, flags);
  }
  if (error != kApiErrorNone) {
    SetError(ctx, error);
    return -1;
  }
  StgSetValue(ctx, kStgIdUIModeChange, ui_mode);
  return CopyOut(ctx, buffer);
}

int32_t ApiMergeDevmode(StgContext* ctx, const DEVMODEW* input, void* buffer) {
  if (!Usable(ctx) || input == nullptr) return -1;
  if (ApiReimportDevmode(ctx, input) == 0) {
    SetError(ctx, kApiErrorInternal);
    return -1;
  }
  const uint64_t ui_mode = StgGetValue(ctx, kStgIdUIModeChange);
  ApiPrepareDevmodeRequest(ctx, kApiDevmodeMerge);
  RefreshShiftAndJobFields(ctx);
  const int again = ApiReimportDevmode(ctx, nullptr);
  StgSetValue(ctx, kStgIdUIModeChange, ui_mode);
  if (again == 0) {
    SetError(ctx, kApiErrorInternal);
    return -1;
  }
  return CopyOut(ctx, buffer);
}

void ApiSettleHandleSettings(StgContext* ctx) {
  if (!Usable(ctx)) return;
  DEVMODEW* dm = Live(ctx);
  const bool user_size = dm->dmPaperSize == static_cast<short>(kUserPaperSize);
  const short width = dm->dmPaperWidth;
  const short length = dm->dmPaperLength;
  StgRefreshPublicFields(dm, ctx, kSettleRefreshMode);
  if (user_size && dm->dmPaperSize == static_cast<short>(kUserPaperSize)) {
    dm->dmPaperWidth = width;
    dm->dmPaperLength = length;
    dm->dmFields = (dm->dmFields | kCustomSizeFields) & ~static_cast<DWORD>(DM_PAPERSIZE);
  }
  ApiReimportDevmode(ctx, nullptr);
}

namespace {

// Runs `fill` on the handle's context with its printer open for the call;
// -1 when the handle has no context or its printer cannot be opened.
template <typename Fill>
int32_t WithHandlePrinter(uint32_t handle, Fill fill) {
  StgContext* ctx = ApiHandleContext(handle);
  if (ctx == nullptr) return -1;
  ApiHandlePrinter printer(handle);
  if (!printer.ok()) {
    ApiSetLastError(handle, kApiErrorInternal);
    return -1;
  }
  return fill(ctx);
}

}  // namespace

int32_t ApiGetDevmode(uint32_t handle, int32_t flags, void* buffer) {
  return WithHandlePrinter(handle,
                           [&](StgContext* ctx) { return ApiFillDevmode(ctx, flags, buffer); });
}

int32_t ApiGetDevmodeEx(uint32_t handle, int32_t flags, void* buffer, const DEVMODEW* input) {
  if ((flags & (kApiDevmodePrinter | kApiDevmodeDefaults | kApiDevmodeCurrent)) != 0)
    return ApiGetDevmode(handle, flags, buffer);
  return WithHandlePrinter(handle, [&](StgContext* ctx) -> int32_t {
    if (ctx->ws != nullptr) ctx->ws->chapter_limits_loaded = FALSE;
    if (flags != kApiDevmodeMerge) {
      ApiSetLastError(handle, kApiErrorDevmodeFlags);
      return -1;
    }
    if (input == nullptr) {
      ApiSetLastError(handle, kApiErrorMissingArgument);
      return -1;
    }
    return ApiMergeDevmode(ctx, input, buffer);
  });
}
