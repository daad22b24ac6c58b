#include "gr64/base/gr_settings_file.h"

#include "common/env/directories.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

constexpr uint64_t kFirstQualityMacro = 32;
constexpr uint64_t kLastQualityMacro = 39;
// The module also takes the one quality macro beyond the printer's eight.
constexpr uint64_t kExtraQualityMacro = 160;
// Quality-marked area-3 settings only.
constexpr uint32_t kQualityRestoreFlags = 0x1010;

}  // namespace

BOOL EnvRestoreSettingsFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx) {
  return EnvRestoreSettingsFromFile(printer, file, flags, ctx);
}

void GrApplyUserQualityAtMerge(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  if (StgGetValue(ctx, kStgIdUseUserMacro) != 1) return;
  const uint64_t macro = StgGetValue(ctx, kStgIdUserPrintMacro);
  if ((macro < kFirstQualityMacro || macro > kLastQualityMacro) && macro != kExtraQualityMacro)
    return;
  WCHAR key[kEnvListKeyChars];
  if (!EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(macro - kFirstQualityMacro)))
    return;
  // The list names a file: one outside the driver's folders reads empty
  // and the restore refuses it.
  WCHAR path[kEnvPathChars] = {};
  EnvReadListFilePath(ctx, key, path, kEnvPathChars);
  EnvRestoreSettingsFile(ctx->printer, path, kQualityRestoreFlags, ctx);
}
