#include "ui64/setup/inst_deploy.h"

#include <algorithm>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/sync/process.h"
#include "platform/sync/sync.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_log.h"

namespace {

// Counts of the lists: 65535 (the "missing" default) or more is none.
constexpr INT kNoCount = 65535;
constexpr uint32_t kMaxEntries = 65534;
// The wait for a program when the fact gives no usable number.
constexpr DWORD kDefaultWaitMs = 600000;
// EnvSyncFileFromDriverDir: a file whose last-write time differs.
constexpr int kSyncWhenChanged = 2;
// InstSyncFileFromDriverDirEx's time comparison for installed files.
constexpr int kCompareNotOlder = 1;
// Group flag of a quality file copied into its restore copy.
constexpr uint32_t kQualityCopyFlags = 16;

constexpr WCHAR kSectionFileKeySuffix[] = u"0";
constexpr WCHAR kQualityCountKey[] = u"NumDefqualityfiles";
constexpr WCHAR kQualityFileKey[] = u"Defqualityfiles";

std::u16string Numbered(LPCWSTR prefix, uint32_t n) {
  return prefix + Utf8ToUtf16(std::to_string(n));
}

std::string Narrow(LPCWSTR text) { return Utf16ToUtf8(text != nullptr ? text : u""); }

// A list count read with 65535 for missing; 0 for none.
uint32_t ReadCount(LPCWSTR file, LPCWSTR section, LPCWSTR key, INT missing) {
  const INT count = EnvIniReadInt(section, key, missing, file);
  if (count <= 0 || count >= kNoCount) return 0;
  return static_cast<uint32_t>(count) < kMaxEntries ? static_cast<uint32_t>(count) : kMaxEntries;
}

DWORD WaitBound() {
  const int64_t fact = platform::MachineFactInt("ProgramWaitMs");
  return fact > 0 && fact < static_cast<int64_t>(INFINITE) ? static_cast<DWORD>(fact)
                                                           : kDefaultWaitMs;
}

// Starts one program of the driver directory with `folder` current, hidden,
// and waits for it within the bound.
void RunProgram(LPCWSTR driver_dir, LPCWSTR name, LPCWSTR folder) {
  if (!InstIsSafeProgramName(name)) {
    InstLogLine("program name '%s' leaves the driver directory; not started", Narrow(name).c_str());
    return;
  }
  const std::u16string program = std::u16string(driver_dir) + name;
  WCHAR command_line[1] = {};
  STARTUPINFOW startup = {};
  startup.cb = sizeof(STARTUPINFOW);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), command_line, nullptr, nullptr, FALSE, 0, nullptr, folder,
                      &startup, &process)) {
    InstLogLine("cannot start '%s' (error %u)", Narrow(program.c_str()).c_str(),
                static_cast<unsigned>(GetLastError()));
    return;
  }
  const DWORD bound = WaitBound();
  if (WaitForSingleObject(process.hProcess, bound) == WAIT_TIMEOUT)
    InstLogLine("'%s' still runs after %u ms; setup goes on", Narrow(program.c_str()).c_str(),
                static_cast<unsigned>(bound));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void RunList(LPCWSTR model_ini, LPCWSTR count_key, LPCWSTR name_prefix, LPCWSTR driver_dir,
             LPCWSTR folder) {
  const uint32_t count = ReadCount(model_ini, kInstExpandSection, count_key, 0);
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR name[kEnvPathChars] = {};
    EnvIniReadString(kInstExpandSection, Numbered(name_prefix, i).c_str(), u"", name, kEnvPathChars,
                     model_ini);
    if (name[0] != 0) RunProgram(driver_dir, name, folder);
  }
}

// A name of the bundle taken in the driver directory when relative.
std::u16string InDriverDir(LPCWSTR name, StgContext* ctx) {
  if (name == nullptr || name[0] == 0) return {};
  if (name[1] == u':') return name;
  LPCWSTR dir = EnvGetDriverDirectory(ctx);
  if (dir == nullptr || dir[0] == 0) return {};
  return std::u16string(dir) + name;
}

// The section "<prefix><base name of file>" of the section file copied
// whole into [<prefix>] of `file`.
void CopyPrefixedSection(LPCWSTR section_file, LPCWSTR prefix, LPCWSTR file) {
  const std::u16string source = std::u16string(prefix) + EnvGetBaseName(file);
  std::u16string body;
  if (!EnvIniReadSection(source.c_str(), section_file, &body)) {
    InstLogLine("cannot read [%s] of '%s'", Narrow(source.c_str()).c_str(),
                Narrow(section_file).c_str());
    return;
  }
  if (body.empty()) return;
  if (!EnvIniReplaceSectionKeys(
          prefix, [](std::u16string_view) { return true; }, body, file))
    InstLogLine("cannot write [%s] of '%s'", Narrow(prefix).c_str(), Narrow(file).c_str());
}

// The sections of one list ("Deficonfiles" or "Defqualityfiles").
void CopyListSections(LPCWSTR bundle, LPCWSTR language, LPCWSTR count_key, LPCWSTR file_key,
                      bool with_rules, StgContext* ctx) {
  WCHAR raw[kEnvPathChars] = {};
  if (!EnvReadFileKey(bundle, language, (std::u16string(file_key) + kSectionFileKeySuffix).c_str(),
                      raw))
    return;
  const std::u16string section_file = InDriverDir(raw, ctx);
  if (section_file.empty() || !EnvFileExists(section_file.c_str())) {
    InstLogLine("section file '%s' of the bundle is missing", Narrow(raw).c_str());
    return;
  }
  const uint32_t count = ReadCount(bundle, language, count_key, kNoCount);
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR file[kEnvPathChars] = {};
    if (!EnvReadDefaultFileReference(bundle, language, file_key, i, file, ctx)) continue;
    if (with_rules) {
      CopyPrefixedSection(section_file.c_str(), u"condition", file);
      CopyPrefixedSection(section_file.c_str(), u"disable", file);
    }
    CopyPrefixedSection(section_file.c_str(), language, file);
  }
}

// The model INI setup uses: an absolute name refreshed from the driver
// directory and used in place; a relative one in the driver directory
// (before NT 5 copied to the System directory and used there).
std::u16string PrepareModelIni(StgContext* ctx) {
  const WCHAR* name = ctx->model != nullptr ? ctx->model->model_ini_name : nullptr;
  if (name == nullptr || name[0] == 0) return {};
  if (name[1] == u':') {
    EnvSyncFileFromDriverDir(name, nullptr, kSyncWhenChanged, ctx);
    return name;
  }
  if (EnvIsNt5OrLater()) {
    LPCWSTR path = EnvGetModelIniPath(ctx);
    return path != nullptr ? path : u"";
  }
  EnvSyncSystemFileFromDriverDir(name, nullptr, kSyncWhenChanged, ctx);
  WCHAR path[kEnvPathChars] = {};
  EnvGetSystemFilePath(path, kEnvPathChars, name);
  return path;
}

// The model's bundle refreshed the same way; the path to read it from.
// `own_copy` tells that the path is the copy this road just made in the
// System directory (before NT 5), which the list folders do not hold.
std::u16string PrepareBundle(LPCWSTR name, StgContext* ctx, bool* own_copy) {
  *own_copy = false;
  if (name[1] == u':') {
    EnvSyncFileFromDriverDir(name, nullptr, kSyncWhenChanged, ctx);
    return name;
  }
  if (EnvIsNt5OrLater()) return InDriverDir(name, ctx);
  // Only a name that stays inside the System directory is copied there.
  if (!InstIsSafeProgramName(name)) return {};
  EnvSyncSystemFileFromDriverDir(name, nullptr, kSyncWhenChanged, ctx);
  WCHAR path[kEnvPathChars] = {};
  EnvGetSystemFilePath(path, kEnvPathChars, name);
  *own_copy = path[0] != 0 && EnvFileExists(path);
  return path;
}

// The sync answers FALSE for a target already up to date as well as for a
// failed copy: only the second is worth a line.
bool InstalledAndCurrent(LPCWSTR target, StgContext* ctx) {
  const std::u16string source = EnvGetDriverDirectoryFile(ctx, EnvGetBaseName(target));
  return !source.empty() && EnvFileExists(source.c_str()) &&
         EnvCompareFileTimes(source.c_str(), target, kCompareNotOlder);
}

}  // namespace

bool InstIsSafeProgramName(LPCWSTR name) {
  if (name == nullptr || name[0] == 0 || name[0] == u'\\' || name[0] == u'/') return false;
  const std::u16string_view text(name);
  if (text.find(u':') != std::u16string_view::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = text.size();
    if (text.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

void InstRunExpandFiles(StgContext* ctx) {
  if (ctx == nullptr) return;
  const std::u16string model_ini = EnvGetModelIniPath(ctx);
  if (model_ini.empty()) return;
  const std::u16string driver_dir = EnvGetDriverDirectory(ctx);
  if (driver_dir.empty()) {
    InstLogLine("no driver directory; no program of the model INI started");
    return;
  }
  WCHAR system_dir[kEnvPathChars] = {};
  const UINT n = EnvGetSystemDirectory(system_dir, kEnvPathChars);
  if (n == 0 || n >= kEnvPathChars) system_dir[0] = 0;
  RunList(model_ini.c_str(), u"SystemDirfiles", u"SystemDir", driver_dir.c_str(),
          system_dir[0] != 0 ? system_dir : nullptr);
  RunList(model_ini.c_str(), u"DriverDirfiles", u"DriverDir", driver_dir.c_str(),
          driver_dir.c_str());
}

BOOL InstCopyInstallFiles(LPCWSTR model_ini, LPCWSTR section, StgContext* ctx) {
  if (model_ini == nullptr || section == nullptr || ctx == nullptr) return FALSE;
  const uint32_t count = ReadCount(model_ini, section, u"NumInstallfiles", kNoCount);
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR target[kEnvPathChars] = {};
    EnvIniReadString(section, Numbered(u"Installfiles", i).c_str(), u"", target, kEnvPathChars,
                     model_ini);
    if (target[0] == 0) continue;
    const std::u16string reference = target;
    if (!InstExpandPathMacrosPlain(target, kEnvPathChars, ctx) || target[0] == 0) {
      InstLogLine("install file '%s' does not expand", Narrow(reference.c_str()).c_str());
      continue;
    }
    if (!InstSyncFileFromDriverDirEx(target, EnvGetBaseName(target), kSyncWhenChanged, ctx,
                                     kCompareNotOlder) &&
        !InstalledAndCurrent(target, ctx))
      InstLogLine("'%s' not installed (error %u)", Narrow(target).c_str(),
                  static_cast<unsigned>(GetLastError()));
  }
  return TRUE;
}

BOOL InstCopyDefaultListSections(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  WCHAR name[kEnvPathChars] = {};
  if (!InstGetModelDefaultKst(name, ctx)) return TRUE;
  const std::u16string bundle = InDriverDir(name, ctx);
  WCHAR checked[kEnvPathChars] = {};
  if (bundle.empty() || !EnvCheckListFilePath(ctx, bundle.c_str(), checked, kEnvPathChars)) {
    InstLogLine("bundle '%s' lies outside the driver's folders", Narrow(name).c_str());
    return TRUE;
  }
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  CopyListSections(checked, language.c_str(), kEnvDefaultCountKey, kEnvDefaultFileKey, true, ctx);
  CopyListSections(checked, language.c_str(), kQualityCountKey, kQualityFileKey, false, ctx);
  return TRUE;
}

BOOL InstImportQualityList(LPCWSTR file, LPCWSTR section, uint32_t flags, StgContext* ctx) {
  if (file == nullptr || section == nullptr || ctx == nullptr) return FALSE;
  // The list is cleared before the count is read: a bundle without quality
  // files leaves it empty.
  if ((flags & kInstQualityAdd) != 0) InstResetQualityCount(ctx);
  const uint32_t count = ReadCount(file, section, kQualityCountKey, kNoCount);
  if (count == 0) return TRUE;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  if (ini.size() < 2 || ini[1] != u':') return FALSE;
  // Without the install flag there is no install result: an import that
  // only adds entries has succeeded, as the preset import answers.
  int result = (flags & kInstQualityInstall) != 0 ? 0 : 1;
  bool listed = true;
  for (uint32_t i = 1; i <= count; ++i) {
    WCHAR quality[kEnvPathChars] = {};
    if (!EnvReadDefaultFileReference(file, section, kQualityFileKey, i, quality, ctx)) {
      InstLogLine("quality file %u of '%s' is missing or refused", i, Narrow(file).c_str());
      continue;
    }
    WCHAR copy[kEnvPathChars] = {};
    if (!EnvBuildUserKsrPath(copy, quality, kEnvPathChars, ctx)) continue;
    if ((flags & kInstQualityAdd) != 0) {
      WCHAR name[kEnvPathChars] = {};
      InstReadQualityName(quality, section, name);
      if (!InstAppendQualityEntry(ctx, copy, name)) {
        InstLogLine("quality set %u of '%s' not added to the list (error %u)", i,
                    Narrow(file).c_str(), static_cast<unsigned>(GetLastError()));
        listed = false;
      }
      if ((flags & kInstQualityRefreshCopy) != 0)
        EnvCopySettingsFile(copy, quality, kQualityCopyFlags, ctx);
    }
    if ((flags & kInstQualityInstall) != 0)
      result = EnvInstallDefaultFile(quality, copy, flags, kQualityCopyFlags, ctx, file);
    if ((flags & kInstQualityDeleteCopy) != 0) EnvDeleteFile(copy);
  }
  // An entry that could not be added fails the import, with no mark.
  if (!listed) return FALSE;
  if ((flags & kInstQualityFirstInstall) != 0 && result != 0)
    EnvIniWriteString(section, kInstQualityDoneKey, u"1", file);
  return result;
}

BOOL InstInstallBundleFiles(StgContext* ctx, DWORD flags) {
  if (ctx == nullptr) return FALSE;
  InstCopyDefaultListSections(ctx);
  const std::u16string model_ini = PrepareModelIni(ctx);
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  if (!model_ini.empty()) InstCopyInstallFiles(model_ini.c_str(), language.c_str(), ctx);
  WCHAR name[kEnvPathChars] = {};
  if (!InstGetModelDefaultKst(name, ctx)) return TRUE;
  bool own_copy = false;
  const std::u16string bundle = PrepareBundle(name, ctx, &own_copy);
  WCHAR checked[kEnvPathChars] = {};
  // The System directory's copy is this road's own: it is read there; any
  // other bundle must lie in the driver's folders.
  if (own_copy && bundle.size() < kEnvPathChars) {
    std::copy(bundle.begin(), bundle.end(), checked);
    checked[bundle.size()] = 0;
  } else if (bundle.empty() ||
             !EnvCheckListFilePath(ctx, bundle.c_str(), checked, kEnvPathChars)) {
    InstLogLine("bundle '%s' lies outside the driver's folders", Narrow(name).c_str());
    return TRUE;
  }
  if (!EnvImportPresetList(checked, language.c_str(), flags | kEnvImportInstall, ctx, 0, nullptr))
    InstLogLine("default presets of '%s' not installed", Narrow(checked).c_str());
  if (!InstImportQualityList(checked, language.c_str(), flags | kInstQualityInstall, ctx))
    InstLogLine("default qualities of '%s' not installed", Narrow(checked).c_str());
  return TRUE;
}
