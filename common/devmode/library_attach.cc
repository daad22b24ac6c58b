#include "common/devmode/library_attach.h"

#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_answers.h"
#include "common/devmode/private_devmode.h"
#include "common/devmode/resolution_limit.h"
#include "common/devmode/validation.h"
#include "common/dsc/image_cache.h"
#include "common/dsc/upper_floor.h"
#include "common/env/font_tables.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/resource_strings.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context_cache.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/sys_locks.h"
#include "common/stg/upper_floor.h"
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

// An older settings file of the same major version: the devmode's
// conversion steps bring the settings to the driver's version.
void ConvertSettingsVersion(StgContext* ctx, uint32_t from, uint32_t to) {
  if (StgCompareVersions(from, to) == 1) StgRunConvertDevmodeSteps(from, to, ctx);
}

void ReimportOwnDevmode(StgContext* ctx, uint32_t import_flags) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  // The import writes the block it would read: it reads a copy.
  std::vector<BYTE> copy(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  StgImportDevmode(ctx, reinterpret_cast<const DEVMODEW*>(copy.data()), copy.size(), import_flags);
}

void LoadFreeSizeSlot(StgContext* ctx, uint32_t n) {
  EnvLoadFreeSizeSlot(ctx, static_cast<int>(n));
}

void RefreshPublicFields(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgRefreshPublicFields(reinterpret_cast<DEVMODEW*>(ctx->block->bytes), ctx, 0);
}

// What the core asks of the floors above it.
StgUpperFloor CoreUpperFloor() {
  StgUpperFloor floor{};
  floor.get_image = DscContextGetImage;
  floor.create_default_settings = StgCreateDefaultSettingsHook;
  floor.cache_printer_info = CachePrinterInfo;
  floor.normalize_name = NormalizeName;
  floor.store_help_language = StoreHelpLanguage;
  floor.apply_paper = StgApplyPaperCode;
  floor.load_printer_settings = EnvLoadPrinterSettings;
  floor.group_handler_rows = StgGetGroupAnswerRows();
  floor.release_job_control = EnvJobControlRelease;
  floor.free_font_buffers = EnvFreeFontBuffers;
  floor.convert_settings_version = ConvertSettingsVersion;
  floor.apply_locale_country = StgApplyLocaleCountry;
  floor.reimport_own_devmode = ReimportOwnDevmode;
  floor.refresh_public_fields = RefreshPublicFields;
  floor.load_free_size_slot = LoadFreeSizeSlot;
  return floor;
}

// What the description floor asks of the stores and the devmode floor.
DscUpperFloor DescriptionUpperFloor() {
  DscUpperFloor floor{};
  floor.set_setting_from_string_id = StgSetSettingFromStringId;
  floor.load_string = EnvLoadString;
  floor.free_size_code_to_slot = EnvFreeSizeCodeToSlot;
  floor.cache_fixed_free_size = EnvCacheFixedFreeSize;
  floor.load_all_free_sizes = EnvLoadAllFreeSizes;
  floor.is_value_allowed = StgIsValueAllowed;
  floor.check_resolution_limit = DscCheckResolutionPaperLimit;
  floor.cmm_list_condition = StgColorMatchingCondition;
  return floor;
}

}  // namespace

BOOL StgLibraryAttach(HMODULE module, const StgModuleOps* ops) {
  EnvInitCacheLocks();
  const StgUpperFloor core = CoreUpperFloor();
  if (!StgInstallUpperFloor(&core)) return FALSE;
  const DscUpperFloor description = DescriptionUpperFloor();
  DscInstallUpperFloor(&description);
  // The value lists of the settings core come from the companion
  // interface's PJL command table, in every module.
  ApiSetCommandTable(ApiGetBuiltinCommandTable());
  return StgModuleAttach(module, ops);
}

void StgLibraryDetach() {
  StgPurgeContextCache(TRUE);
  DscPurgeImageCache();
  EnvFreeCacheLocks();
  // A copy of the library that is attached again starts from the same state.
  StgInstallUpperFloor(nullptr);
  DscInstallUpperFloor(nullptr);
  ApiSetCommandTable(nullptr);
  StgModuleDetach();
}
