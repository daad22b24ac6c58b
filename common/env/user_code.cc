#include "common/env/user_code.h"

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

constexpr DWORD kValueChars = 260;

void StoreCode(StgContext* ctx, uint32_t id, LPCWSTR code) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  if (row != nullptr) StgSetStringValue(ctx, row, code);
}

}  // namespace

BOOL EnvLoadUserCode(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  auto* path = static_cast<LPWSTR>(StgAllocZero(kEnvPathChars * sizeof(WCHAR)));
  auto* text = static_cast<LPWSTR>(StgAllocZero(kValueChars * sizeof(WCHAR)));
  auto* code = static_cast<LPWSTR>(StgAllocZero(kValueChars * sizeof(WCHAR)));
  auto* user_path = static_cast<LPWSTR>(StgAllocZero(kEnvPathChars * sizeof(WCHAR)));
  if (path == nullptr || text == nullptr || code == nullptr || user_path == nullptr) {
    StgFreeMem(user_path);
    StgFreeMem(path);
    StgFreeMem(text);
    StgFreeMem(code);
    return FALSE;
  }

  EnvGetDataFilePath(path, kEnvPathChars, EnvPreferencesIni, ctx);
  EnvGetUserPreferencesIniPath(ctx, user_path, kEnvPathChars);
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  INT use = 0;
  INT fix = 0;
  // Without a printer name there is no section of this printer to read or
  // write (a "[]" section would be shared by every such call).
  if (path[0] != 0 && section != nullptr && section[0] != 0) {
    // The preferences file is shared by every process of the machine: a
    // write replaces the whole file, so writers take turns.
    EnvLockGlobalMutex(ctx);
    if (EnvFileExists(path)) {
      EnvIniReadString(section, kEnvUserCodeKey, u"", text, kValueChars, path);
      // The code used last is the calling user's own; one left in the
      // common file would reach every user of the machine.
      if (user_path[0] != 0)
        EnvIniReadString(kEnvUserCodeSection, kEnvMruUserCodeKey, u"", code, kValueChars,
                         user_path);
      if (text[0] != 0) {
        use = EnvIniReadInt(section, kEnvUserCodeKey, 0, path);
        EnvIniReadString(section, kEnvUserCodeStringKey, u"", code, kValueChars, path);
      } else {
        // A printer without entries starts from the user's last code.
        EnvIniWriteString(section, kEnvUserCodeKey, u"0", path);
        EnvIniWriteString(section, kEnvUserCodeStringKey, code, path);
      }
    } else {
      EnvIniWriteString(section, kEnvUserCodeKey, u"0", path);
      EnvIniWriteString(section, kEnvUserCodeStringKey, u"", path);
    }
    fix = EnvIniReadInt(section, kEnvUserCodeFixKey, 0, path);
    EnvUnlockGlobalMutex(ctx);
  }

  StgSetValue(ctx, kStgIdLogCodeUse, static_cast<uint32_t>(use));
  // 9-byte members: the typed write keeps the first 8 characters.
  StoreCode(ctx, kStgIdLogCode, code);
  StoreCode(ctx, kStgIdTdmDllLogCode, code);
  StgSetStateByte(ctx, kStgIdUserCodeFIX, fix != 0 ? 1 : 0);

  StgFreeMem(user_path);
  StgFreeMem(path);
  StgFreeMem(text);
  StgFreeMem(code);
  return TRUE;
}

BOOL EnvGetUserPreferencesIniPath(StgContext* ctx, LPWSTR out, size_t chars) {
  if (out == nullptr || chars == 0) return FALSE;
  out[0] = 0;
  if (ctx == nullptr) return FALSE;
  WCHAR folder[kEnvPathChars] = {};
  const DWORD n = EnvGetUserDataDirByPrinter(folder, kEnvPathChars, ctx->printer);
  if (n == 0 || n + 1 + WStrLen(EnvPreferencesIni) >= chars) return FALSE;
  WStrCopy(out, chars, folder);
  WStrCat(out, chars, u"\\");
  WStrCat(out, chars, EnvPreferencesIni);
  return TRUE;
}

BOOL EnvApplyUserCode(StgContext*) { return TRUE; }
