#include "common/devmode/library_attach.h"

#include "common/stg/sys_locks.h"
#include "common/dsc/image_cache.h"
#include "common/dsc/paper_geometry.h"
#include "common/devmode/resolution_limit.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/units.h"
#include "common/devmode/validation.h"
#include "platform/base/wstr.h"

namespace {

void CachePrinterInfo(StgContext* ctx, const PRINTER_INFO_2W* info2) {
  EnvCachePrinterInfo(info2, ctx);
}

void NormalizeName(HANDLE printer, LPCWSTR name, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  WStrCopy(out, capacity, name);
  EnvNormalizeConnectionName(printer, out, capacity);
}

void StoreHelpLanguage(StgContext* ctx) { EnvStoreHelpLanguageCode(ctx); }

// The resource library the description names, else the model's.
LPCWSTR ResourceLibraryName(StgContext* ctx) {
  if (const WCHAR* name = DscGetUiResDllName(ctx)) return name;
  return ctx != nullptr && ctx->model != nullptr ? ctx->model->resource_library_name : nullptr;
}

}  // namespace

BOOL StgLibraryAttach(HMODULE module, const StgModuleOps* ops) {
  EnvInitCacheLocks();
  StgContextHooks hooks = StgGetContextHooks();
  hooks.get_image = DscContextGetImage;
  hooks.create_default_settings = StgCreateDefaultSettingsHook;
  hooks.cache_printer_info = CachePrinterInfo;
  hooks.normalize_name = NormalizeName;
  hooks.store_help_language = StoreHelpLanguage;
  hooks.enter_cache_lock = EnvEnterCacheLock;
  hooks.leave_cache_lock = EnvLeaveCacheLock;
  StgSetContextHooks(&hooks);
  EnvSetResourceNameSource(ResourceLibraryName);
  StgInstallValidationHooks();
  StgInstallDevmodeMergeHooks();
  StgMergeHooks merge = StgGetMergeHooks();
  merge.is_listed_free_size = StgIsListedFreeSize;
  merge.sync_resolution_from_quality = StgSyncResolutionFromQuality;
  merge.compute_source_paper_dots = StgComputeSourcePaperDots;
  merge.set_source_paper_unrotated = StgSetSourcePaperUnrotated;
  merge.set_output_paper_unrotated = StgSetOutputPaperUnrotated;
  merge.update_dm_duplex = StgUpdateDmDuplex;
  merge.sync_dm_media_type = StgSyncDmMediaType;
  merge.is_sort_available = StgIsSortAvailable;
  merge.free_size_slot = StgGetFreeSizeSlotDots;
  merge.apply_resolution_paper_limit = [](StgContext* ctx, int mode) -> uint32_t {
    return DscApplyResolutionPaperLimit(ctx, mode);
  };
  merge.reapply_user_quality_set = StgReapplyUserQualitySet;
  StgSetMergeHooks(&merge);
  StgInstallDerivedSettingsHooks();
  EnvInstallFreeSizeHooks();
  return StgModuleAttach(module, ops);
}

void StgLibraryDetach() {
  StgPurgeContextCache(TRUE);
  DscPurgeImageCache();
  EnvFreeCacheLocks();
  // Undo what attach installed, so a later attach starts from the same
  // state (and a copy of the library that is attached again is not left
  // with steps of a detached one).
  StgSetContextHooks(nullptr);
  StgSetDevmodeHooks(nullptr);
  StgSetMergeHooks(nullptr);
  StgSetUnitHooks(nullptr);
  StgSetReapplyNodeActions(nullptr);
  DscSetFreeSizeHooks(nullptr);
  EnvSetResourceNameSource(nullptr);
  StgModuleDetach();
}
