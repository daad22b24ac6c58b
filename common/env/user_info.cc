/*
 * Fills sixteen consecutive settings with integers from an INI file that another INI file names.
 * EnvLoadUserInformation walks the settings and, at the first whose feature bit is on, calls
 * FindUserSection, which checks and expands the file reference and picks the section. That file
 * and section then serve the rest of the loop.
 */
#include "common/env/user_info.h"

#include <cstdio>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/sysinfo.h"

namespace {

constexpr int kSpecialCount = 16;
constexpr DWORD kNameChars = 257;

// A reference from outside may name a drive path or a root macro, but
// never climb out of the folder it names.
bool StaysInItsFolder(LPCWSTR path) {
  size_t n = WStrLen(path);
  // Starts at 2 so that the colon of a drive, as in C:, passes at index 1.
  for (size_t i = 2; i < n; ++i)
    if (path[i] == u':') return false;
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    // The end of the string closes a component too, so a trailing .. is caught. In a\..\b start is
    // 2 and i is 4, a refusal; a..b passes.
    if (i == n || path[i] == u'\\' || path[i] == u'/') {
      if (i - start == 2 && path[start] == u'.' && path[start + 1] == u'.') return false;
      start = i + 1;
    }
  }
  return true;
}

// The file and section of the user's values; false when either is missing.
bool FindUserSection(StgContext* ctx, WCHAR* file, WCHAR* section) {
  LPWSTR model_ini = EnvGetModelIniPath(ctx);
  if (model_ini == nullptr || model_ini[0] == 0) return false;
  file[0] = 0;
  EnvIniReadString(EnvGetPrinterSectionName(ctx), u"UserInfomationFile", u"", file, kEnvPathChars,
                   model_ini);
  if (file[0] == 0 || !StaysInItsFolder(file)) return false;
  if (!EnvExpandRootMacros(file, kEnvPathChars, ctx) || file[0] == 0) return false;
  WCHAR kind[kEnvPathChars] = {};
  EnvIniReadString(u"Common", u"SectionName", u"", kind, kEnvPathChars, file);
  if (WStrICmp(kind, u"User") == 0) {
    DWORD cch = kNameChars;
    return GetUserNameW(section, &cch) != FALSE && section[0] != 0;
  }
  LPCWSTR name = nullptr;
  if (WStrICmp(kind, u"Driver") == 0) name = EnvGetDriverName(ctx);
  if (WStrICmp(kind, u"Printer") == 0) name = EnvGetPrinterName(ctx);
  // An unknown or empty kind leaves the name null and fails here.
  if (name == nullptr || name[0] == 0) return false;
  WStrCopy(section, kEnvPathChars, name);
  return true;
}

}  // namespace

void EnvLoadUserInformation(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  WCHAR file[kEnvPathChars] = {};
  WCHAR section[kEnvPathChars] = {};
  bool looked = false;
  bool failed = false;
  for (int i = 0; i < kSpecialCount; ++i) {
    const auto id = static_cast<uint32_t>(kStgIdSpecial1 + i);
    if (failed || !StgTestFeatureBit(i)) {
      // Stores 0 instead of skipping, so no earlier value survives.
      StgSetValue(ctx, id, 0);
      continue;
    }
    // With every bit off, neither INI file is read.
    if (!looked) {
      looked = true;
      if (!FindUserSection(ctx, file, section)) {
        failed = true;
        StgSetValue(ctx, id, 0);
        continue;
      }
    }
    char key_narrow[16];
    std::snprintf(key_narrow, sizeof key_narrow, "Function%d", i + 1);
    WCHAR key[16] = {};
    // The zeroed array supplies the terminator; the longest key, Function16, takes 11 of 16 units.
    for (size_t k = 0; key_narrow[k] != 0; ++k) key[k] = static_cast<WCHAR>(key_narrow[k]);
    StgSetValue(ctx, id, static_cast<uint32_t>(EnvIniReadInt(section, key, 0, file)));
  }
}
