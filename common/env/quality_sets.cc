// Quality sets: apply, save, the user's copy and the set's name.
#include "common/env/quality_sets.h"

#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

// The user's copy is read from the language section.
constexpr uint32_t kUserCopyFlags = kEnvFileCopy | kEnvFileQuality;
// tdmUserPrintMacro's option codes 135-142 choose the eight sets.
constexpr int kUserMacroOptionBase = 135;

// Every function below checks this first, directly or through the function it calls, so a null
// context or one without its block or workspace ends in FALSE, -1 or no action.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// On false the key buffer may be left unwritten, so callers use it only after a true result. The
// range test comes first, so no key is formatted for a number outside the list.
bool SlotKey(int n, WCHAR (&key)[kEnvListKeyChars]) {
  if (n < 0 || n >= static_cast<int>(kEnvQualityLimit)) return false;
  return EnvFormatQualityKey(key, kEnvListKeyChars, n) != 0;
}

}  // namespace

BOOL EnvApplyQualityByKey(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  WCHAR path[kEnvPathChars];
  EnvReadListFilePath(ctx, key, path, kEnvPathChars);
  // A refused path reaches the engine empty, which reads nothing from it.
  const BOOL ok = EnvRestoreSettingsFromFile(ctx->printer, path, kEnvFileQuality, ctx);
  // Runs after the restore and whatever its outcome, so the name follows the key even when the
  // settings were not restored; the returned value tells of the restore alone.
  EnvLoadQualityName(ctx, key);
  return ok;
}

BOOL EnvApplyQualitySlot(StgContext* ctx, int n) {
  WCHAR key[kEnvListKeyChars];
  return SlotKey(n, key) ? EnvApplyQualityByKey(ctx, key) : FALSE;
}

void EnvLoadQualityName(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return;
  const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdUserSetName);
  if (row == nullptr) return;
  const std::u16string name_key = std::u16string(key) + u"Name";
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  WCHAR name[kEnvListTextChars] = {};
  // With the key "QualityList3" this reads "QualityList3Name". The empty default makes a missing
  // entry clear the setting, so the name of an earlier set does not linger.
  EnvIniReadString(section.c_str(), name_key.c_str(), u"", name, kEnvListTextChars, ini.c_str());
  StgSetStringValue(ctx, row, name);
}

BOOL EnvSaveQualityByKey(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  WCHAR path[kEnvPathChars];
  // A save stops at a refused path, where the restore above goes on with an empty one.
  if (!EnvReadListFilePath(ctx, key, path, kEnvPathChars)) return FALSE;
  return EnvSaveSettingsFile(ctx->printer, path, kEnvFileQuality, ctx);
}

BOOL EnvSaveQualitySlot(StgContext* ctx, int n) {
  WCHAR key[kEnvListKeyChars];
  return SlotKey(n, key) ? EnvSaveQualityByKey(ctx, key) : FALSE;
}

BOOL EnvApplyUserQualityByKey(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  WCHAR path[kEnvPathChars];
  WCHAR ksr[kEnvPathChars] = {};
  WCHAR copy[kEnvPathChars] = {};
  // The copy's path is filled only when both steps succeed; otherwise it keeps its empty initial
  // value and the restore gets no file to read.
  if (EnvReadListFilePath(ctx, key, path, kEnvPathChars) &&
      EnvBuildUserKsrPath(ksr, path, kEnvPathChars, ctx))
    EnvSetExtensionKsq(copy, ksr, kEnvPathChars);
  const BOOL ok = EnvRestoreSettingsFromFile(ctx->printer, copy, kUserCopyFlags, ctx);
  EnvLoadQualityName(ctx, key);
  return ok;
}

BOOL EnvApplyUserQualitySlot(StgContext* ctx, int n) {
  WCHAR key[kEnvListKeyChars];
  return SlotKey(n, key) ? EnvApplyUserQualityByKey(ctx, key) : FALSE;
}

int EnvGetUserQualitySlot(StgContext* ctx) {
  if (!Usable(ctx) || StgGetValue(ctx, kStgIdUseUserMacro) != 1) return -1;
  // The code is made signed before the subtraction, so codes below 135 turn negative instead of
  // wrapping: 137 gives set 2, while 134 (-1) and 143 (8) both end as -1.
  const int n =
      static_cast<int>(StgGetOptionCode(ctx, kStgIdUserPrintMacro)) - kUserMacroOptionBase;
  return n >= 0 && n < static_cast<int>(kEnvQualityLimit) ? n : -1;
}

void EnvStoreFileQualitySet(StgContext* ctx) {
  const int n = EnvGetUserQualitySlot(ctx);
  WCHAR key[kEnvListKeyChars];
  // The order matters: the key is built before the save uses it, and a failed save returns before
  // the name is written.
  if (n < 0 || !SlotKey(n, key) || !EnvSaveQualityByKey(ctx, key)) return;
  if (StgGetModuleOps().name_restored_quality_set) EnvSaveQualityName(ctx, key);
}

BOOL EnvSaveQualityName(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdUserSetName);
  if (row == nullptr) return FALSE;
  WCHAR name[kEnvListTextChars] = {};
  StgGetStringValue(ctx, row, name, kEnvListTextChars);
  const std::u16string name_key = std::u16string(key) + u"Name";
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  // Section and key must match those EnvLoadQualityName reads, or a saved name would not be found
  // again.
  return EnvIniWriteString(EnvGetListSectionName(ctx), name_key.c_str(), name, ini.c_str());
}

void EnvLoadFileQualitySet(StgContext* ctx) {
  const int n = EnvGetUserQualitySlot(ctx);
  // Applying the set also replaces the name setting; a failed restore is not reported to the
  // caller.
  if (n >= 0) EnvApplyQualitySlot(ctx, n);
}
