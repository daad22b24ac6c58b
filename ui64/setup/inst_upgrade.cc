/*
 * Decides whether a printer's setup is older than the installed driver and brings it up to date,
 * in place or by running setup again. The check finishes pending setup first, then the CSR
 * sections, then a connection's own upgrade, and ends with either the client folder or, on a
 * terminal server, the user's copy; a step that answers FALSE after the pending setup ends it.
 * What is current is judged from install stamps, version texts and version numbers kept in a
 * common and a per-user INI file. The machine-wide mutex is taken in short scopes around that INI
 * work and let go before setup is run from here. Stamps and versions are written after the work
 * they vouch for, so a run that stops early can be asked for again.
 */
#include "ui64/setup/inst_upgrade.h"

#include <cstdio>
#include <string>

#include "common/devmode/private_devmode.h"
#include "common/env/api_bridges.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/system/sysinfo.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_migrate.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_printer_ini.h"
#include "ui64/setup/inst_setup.h"

namespace {

// Four digits of year and two each for month, day, hour, minute and second: 4 + 5 * 2 = 14.
constexpr size_t kStampChars = 14;
constexpr size_t kValueChars = 64;
// In the creation word 0x200 means as administrator and 0x100 means without the mutex. The upgrade
// context leaves 0x100 out, so it is built while no hold of this module is open; the refresh
// context sets both bits.
constexpr uint32_t kCreateForUpgrade = 0x200;
constexpr uint32_t kCreateForRefresh = 0x300;
constexpr DWORD kBundleFilesRefresh = 0x1000;
// Passed as the default of the INI read, so an absent version is told apart from a stored 0. A
// stored 65535 would read as absent too.
constexpr INT kKstVersionMissing = 65535;
constexpr DWORD kCheckConnectionUpgrade = 1;
// Used both as the type written into a stamp and as a refresh kind; as a kind, 1 skips the version
// comparison and goes straight to a new setup.
constexpr DWORD kRefreshKind = 1;
// Roads of a refresh: in place, none, re-setup.
constexpr int kRoadNone = 0;
// The road numbers must stay equal to the answers of StgCompareVersions, because its result is
// used as the road without translation.
constexpr int kRoadInPlace = 1;
constexpr int kRoadResetup = 2;

// A context of this module released to the cache at the end.
class Context {
 public:
  // Creation can fail and leave a null pointer, so get() has to be tested before use; the
  // destructor then releases nothing.
  Context(HANDLE printer, uint32_t flags, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3,
          uint32_t release = kStgReleaseToCache2)
      : ctx_(UiCreateContextWithDriverInfo(printer, printer, 0, flags, kStgModeUi, info2, info3)),
        release_(release) {}
  ~Context() {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, release_);
  }
  // A copy would release the same context twice.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  StgContext* get() const { return ctx_; }

 private:
  StgContext* ctx_;
  uint32_t release_;
};

bool SectionOf(HANDLE printer, const PRINTER_INFO_2W* info2, WCHAR (&section)[kEnvSectionChars]) {
  return InstGetSectionFor(printer, info2, section, kEnvSectionChars) != FALSE;
}

// A missing key reads as empty text, which InstParseStamp turns into "no stamp".
std::u16string ReadText(LPCWSTR path, LPCWSTR section, LPCWSTR key) {
  WCHAR value[kValueChars] = {};
  EnvIniReadString(section, key, u"", value, kValueChars, path);
  return value;
}

// A failed write is logged here with its key and path, so callers need only pass the answer on.
bool Write(LPCWSTR path, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (EnvIniWriteString(section, key, value, path)) return true;
  EnvLogUnwritten(key, path);
  return false;
}

bool WriteVersion(LPCWSTR path, LPCWSTR section) {
  return Write(path, section, kInstDrvInstVersionKey, InstDriverVersionText().c_str());
}

// Whether the stored defaults follow a master lock.
bool DefaultsLocked(StgContext* ctx) {
  return StgGetValue(ctx, kStgIdLockInfoLockInfo) != 0 && StgIsDefaultLocked(ctx) != 0;
}

// The refresh of a connection's setup after its versions: roads 1 and 0 in
// place, road 2 a new setup (the caller runs it).
void RefreshInPlace(HANDLE printer, StgContext* ctx, int road, const PRINTER_INFO_2W* info2,
                    const DRIVER_INFO_3W* info3) {
  InstInstallBundleFiles(ctx, kBundleFilesRefresh);
  // List files are saved again and locked defaults synchronised on road 1 alone. Road 0, reached
  // when the version numbers agree but the refresh is still wanted, stops at the bundle files and
  // the INI carry-over.
  if (road == kRoadInPlace) InstResaveListFiles(printer, ctx);
  InstCarryOverPrinterIni(printer, 0, TRUE, ctx, info2, info3);
  if (road == kRoadInPlace && DefaultsLocked(ctx)) StgSyncDefaultSettings(ctx);
}

int ReadKstVersion(LPCWSTR path, LPCWSTR section) {
  return EnvIniReadInt(section, kEnvVersionKey, kKstVersionMissing, path);
}

// The connection upgrade of the check's second step; 0 ends the check.
BOOL UpgradeConnection(HANDLE printer, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  // Works on the common copy only. A printer whose batch install is done needs at most new bundle
  // and list files; a terminal server just gets its marks; otherwise the full upgrade setup runs.
  WCHAR common[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, info2, kInstIniCommon, common, nullptr) ||
      !SectionOf(printer, info2, section))
    return FALSE;
  int batch_done = 0;
  std::u16string installed;
  {
    // Both values are read under one hold so that they belong together, and the hold ends before a
    // context is built or setup runs.
    const EnvGlobalMutexHold hold(nullptr);
    batch_done = EnvIniReadInt(section, kInstBatchInstallDoneValue, 0, common);
    installed = ReadText(common, section, kInstDrvInstVersionKey);
  }
  if (batch_done != 0) {
    // Same version text as the driver: nothing to do. This is also where the next check ends after
    // the terminal-server branch below has written both marks.
    if (WStrIEqual(installed, InstDriverVersionText())) return TRUE;
    const Context ctx(printer, kCreateForUpgrade, info2, info3);
    if (ctx.get() == nullptr) return FALSE;
    InstInstallBundleFiles(ctx.get(), kBundleFilesRefresh);
    InstResaveListFiles(printer, ctx.get());
    InstSecureDataDirectory(ctx.get());
    const EnvGlobalMutexHold hold(nullptr);
    return WriteVersion(common, section) ? TRUE : FALSE;
  }
  // No setup is run here: the batch install is marked done and the version recorded. The per-user
  // work is left to CheckUserCopy, which the check reaches afterwards.
  if (EnvIsTerminalServerForDriverCached(printer, info3)) {
    const EnvGlobalMutexHold hold(nullptr);
    const bool ok =
        Write(common, section, kInstBatchInstallDoneValue, u"1") && WriteVersion(common, section);
    return ok ? TRUE : FALSE;
  }
  {
    const UiSetupInProgressScope setup;
    InstSetupPrinter(printer, nullptr, kInstModeUpgrade, info2, info3);
  }
  InstWriteInstallStamp(printer, kRefreshKind, kInstStampCommon, info2, info3);
  {
    const EnvGlobalMutexHold hold(nullptr);
    WriteVersion(common, section);
  }
  BOOL result = InstCopyListFilesToPrinterFolder(printer);
  // The refresh needs the list files in the printer's folder, so it is skipped when the copy
  // fails. The migration runs whatever the refresh answered, and its answer 1 turns the result to
  // FALSE.
  if (result) {
    result = InstRefreshConnectionSetup(printer, kRefreshKind, info2, info3);
    if (InstMigratePrinterIniEntries(printer, info2, info3) == 1) result = FALSE;
  }
  return result;
}

// The CSR fix-up of one copy; false ends the check.
bool FixCsrSections(HANDLE printer, const PRINTER_INFO_2W* info2, int variant) {
  // One hold spans the test and the removal, so no other holder of the mutex can change the file
  // between them. State 1 is a failure, 2 asks for the sections to be dropped, and other states
  // need nothing.
  const EnvGlobalMutexHold hold(nullptr);
  const int state = InstCheckCsrIniCorrection(printer, info2, variant);
  if (state == 1) return false;
  if (state == 2 && InstDropCsrSectionsFromPrinterFiles(printer, info2, variant, TRUE) == 1)
    return false;
  return true;
}

// Refresh of kind `kind` and the migration after it: its answer.
BOOL RefreshAndMigrate(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                       const DRIVER_INFO_3W* info3) {
  BOOL result = InstRefreshConnectionSetup(printer, kind, info2, info3);
  if (InstMigratePrinterIniEntries(printer, info2, info3) == 1) result = FALSE;
  return result;
}

// The terminal-server road of the check.
BOOL CheckUserCopy(HANDLE printer, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  WCHAR profile[kEnvPathChars] = {};
  // Without a profile folder there is no user copy to check, which counts as success.
  if (!InstGetUserProfileDirNoFallback(profile, kEnvPathChars, printer, info2)) return TRUE;
  if (EnvIsVistaOrLater()) {
    if (info2 != nullptr && !FixCsrSections(printer, info2, kInstIniPerUser)) return FALSE;
    const EnvGlobalMutexHold hold(nullptr);
    if (!InstCorrectLocalLowData(printer, info2)) return FALSE;
  }
  int state = 0;
  {
    const EnvGlobalMutexHold hold(nullptr);
    state = InstCheckTsIniState(printer, info2);
    if (state == 2) {
      const int corrected = InstCorrectTsIni(printer, info2);
      // Failure (1) and "copy still needed" (3) are kept for the tests below; another answer means
      // the correction settled it. So state 2 corrected with answer 3 goes on to copy the list
      // files, and with answer 1 ends the check.
      state = corrected == 1 || corrected == 3 ? corrected : 0;
    }
  }
  uint16_t stamps = 0;
  const BOOL compared = InstCompareInstallStamps(printer, &stamps, info2);
  if (state == 1 || !compared) return FALSE;
  // A user copy that is absent or has neither terminal-server key is built from the start: list
  // files first, then a refresh of kind 1, which runs setup.
  if (stamps == kInstStampsUserMissing || state == 3) {
    if (!InstCopyListFilesToPrinterFolder(printer)) return FALSE;
    return RefreshAndMigrate(printer, kRefreshKind, info2, info3);
  }
  // The comparison's answer is handed on as the refresh kind, so its number decides whether the
  // refresh compares versions or goes straight to setup. Changing these constants changes that
  // choice.
  if (stamps == kInstStampsNewerSetup || stamps == kInstStampsAdminChange)
    return RefreshAndMigrate(printer, stamps, info2, info3);
  return TRUE;
}

BOOL CheckUpgrade(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* info2,
                  const DRIVER_INFO_3W* info3) {
  // A setup that was left undone is done first; its failure is its own
  // (logged) and the check goes on.
  InstCompleteSetup(printer, info2, info3);
  if (EnvIsVistaOrLater() && info2 != nullptr && !FixCsrSections(printer, info2, kInstIniCommon))
    return FALSE;
  if ((flags & kCheckConnectionUpgrade) != 0 && info2 != nullptr &&
      EnvIsServerConnectionInfo(info2) && !UpgradeConnection(printer, info2, info3))
    return FALSE;
  // The two roads exclude each other: a machine that is not a terminal server keeps no stamps to
  // compare and is checked by its client folder.
  if (!EnvIsTerminalServerForDriverCached(printer, info3))
    return InstCheckClientFolder(printer, info2, info3);
  return CheckUserCopy(printer, info2, info3);
}

}  // namespace

// Takes the first 14 characters if all are digits and ignores the rest: 14 digits followed by
// letters give the 14 digits, while 13 digits give nothing. The fixed width makes plain string
// comparison follow the order of time.
std::optional<std::u16string> InstParseStamp(std::u16string_view text) {
  if (text.size() < kStampChars) return std::nullopt;
  for (size_t i = 0; i < kStampChars; ++i)
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  return std::u16string(text.substr(0, kStampChars));
}

std::u16string InstDriverVersionText() {
  const char* text = StgGetBuiltinModelInfo().file_version;
  return Utf8ToUtf16(text != nullptr ? text : "");
}

// Off a terminal server nothing is written and the answer is TRUE, so callers may call it without
// testing the machine. A recorded answer, when there is one, replaces the whole work.
BOOL InstWriteInstallStamp(HANDLE printer, DWORD kind, DWORD variant, const PRINTER_INFO_2W* info2,
                           const DRIVER_INFO_3W* info3) {
  const std::optional<BOOL> recorded = UiRecordedAnswer(&UiCallRecord::write_install_stamp);
  BOOL answer = TRUE;
  if (recorded) {
    answer = *recorded;
  } else if (EnvIsTerminalServerForDriverCached(printer, info3)) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    const std::u16string time = Utf8ToUtf16(stamp);
    // Only the low 16 bits of the kind are stored: 1 gives "1", and 65537 would give "1" as well.
    const std::u16string type = Utf8ToUtf16(std::to_string(static_cast<uint16_t>(kind)));
    // The first-install variant goes to the common copy like the plain common one; it differs by
    // the extra first-install time.
    const int copy = variant == kInstStampPerUser ? kInstIniPerUser : kInstIniCommon;
    const EnvGlobalMutexHold hold(nullptr);
    WCHAR path[kEnvPathChars] = {};
    WCHAR section[kEnvSectionChars] = {};
    if (!InstGetPrinterPrivateIniPath(printer, info2, copy, path, nullptr) ||
        !SectionOf(printer, info2, section)) {
      answer = FALSE;
    } else {
      bool ok = Write(path, section, kInstDrvInstTimeKey, time.c_str());
      // The write stands before "&& ok" so that it is still tried after an earlier one failed; the
      // answer is TRUE only when each write succeeded.
      if (variant == kInstStampFirst)
        ok = Write(path, section, kInstDrvFirstInstTimeKey, time.c_str()) && ok;
      ok = Write(path, section, kInstDrvInstTypeKey, type.c_str()) && ok;
      ok = WriteVersion(path, section) && ok;
      answer = ok ? TRUE : FALSE;
    }
  }
  UiNoteCall("InstWriteInstallStamp kind=%u variant=%u -> %d", kind, variant, answer);
  return answer;
}

// The return value says whether the comparison could be made, and the finding goes to *result. A
// missing user file is therefore TRUE with kInstStampsUserMissing, while FALSE means a path or
// section could not be had.
BOOL InstCompareInstallStamps(HANDLE printer, uint16_t* result, const PRINTER_INFO_2W* info2) {
  if (result == nullptr) return FALSE;
  *result = 0;
  WCHAR user[kEnvPathChars] = {};
  WCHAR common[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, info2, kInstIniPerUser, user, nullptr)) return FALSE;
  if (!EnvFileExists(user)) {
    *result = kInstStampsUserMissing;
    return TRUE;
  }
  if (!InstGetPrinterPrivateIniPath(printer, info2, kInstIniCommon, common, nullptr) ||
      !SectionOf(printer, info2, section))
    return FALSE;
  const EnvGlobalMutexHold hold(nullptr);
  const auto user_time = InstParseStamp(ReadText(user, section, kInstDrvInstTimeKey));
  const auto first_time = InstParseStamp(ReadText(common, section, kInstDrvFirstInstTimeKey));
  // A user stamp older than the first install belongs to an earlier installation of the printer
  // section, so it counts as missing. With a first stamp at 09:00:00 and a user stamp at 08:00:00
  // of the same day, the copy is rebuilt.
  if (!user_time || (first_time && *user_time < *first_time)) {
    *result = kInstStampsUserMissing;
    return TRUE;
  }
  const auto common_time = InstParseStamp(ReadText(common, section, kInstDrvInstTimeKey));
  // Equal stamps count as current, and so does a common copy without a readable stamp, since
  // nothing then shows a newer setup.
  if (!common_time || *common_time <= *user_time) {
    *result = kInstStampsCurrent;
    return TRUE;
  }
  // Asked only once the common copy is known to be newer; it tells an administrator's change from
  // a newer setup.
  const bool changed = InstReadAdminChange(printer, nullptr) != FALSE;
  *result = changed ? kInstStampsAdminChange : kInstStampsNewerSetup;
  return TRUE;
}

// Answers 0 for nothing to correct, 1 for a path or section that cannot be had, 2 for a copy to
// correct and 3 for a copy to build.
int InstCheckTsIniState(HANDLE printer, const PRINTER_INFO_2W* info2) {
  if (info2 == nullptr) return 0;
  WCHAR user[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, info2, kInstIniPerUser, user, nullptr) ||
      !SectionOf(printer, info2, section))
    return 1;
  if (!EnvFileExists(user)) return 3;
  // Tested before the preset count: a file with both keys is finished and must answer 0, not 2.
  if (InstIniHasKey(user, section, kInstTsIniDoneKey)) return 0;
  if (InstIniHasKey(user, section, kEnvPresetCountKey)) return 2;
  return 3;
}

BOOL InstCheckUpgrade(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                      const DRIVER_INFO_3W* info3) {
  // Noted from the caller's own pointers, because the check below runs on those of the records
  // object and the call line should tell what was passed in.
  const bool given2 = info2 != nullptr;
  const bool given3 = info3 != nullptr;
  BOOL answer = TRUE;
  if (const std::optional<BOOL> recorded = UiRecordedAnswer(&UiCallRecord::check_upgrade)) {
    answer = *recorded;
  } else {
    const InstPrinterRecords records(printer, info2, info3, true);
    answer = CheckUpgrade(printer, kind, records.info2(), records.info3());
  }
  UiNoteCall("InstCheckUpgrade kind=%u info2=%s info3=%s -> %d", kind, given2 ? "yes" : "no",
             given3 ? "yes" : "no", answer);
  return answer;
}

BOOL InstRefreshConnectionSetup(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                                const DRIVER_INFO_3W* info3) {
  const std::optional<BOOL> recorded = UiRecordedAnswer(&UiCallRecord::refresh_connection);
  BOOL answer = recorded.value_or(FALSE);
  if (!recorded)
    [&] {
      const Context ctx(printer, kCreateForRefresh, info2, info3);
      if (ctx.get() == nullptr) return;
      int road = kRoadResetup;
      if (kind != 1 && kind != 3 && kind != 4) {
        WCHAR user[kEnvPathChars] = {};
        WCHAR common[kEnvPathChars] = {};
        const bool paths =
            InstGetPrinterPrivateIniPath(printer, info2, kInstIniPerUser, user, nullptr) &&
            InstGetPrinterPrivateIniPath(printer, info2, kInstIniCommon, common, nullptr);
        const EnvGlobalMutexHold hold(nullptr);
        LPCWSTR language = EnvStoreUiLanguageCode(ctx.get());
        const int user_version = paths ? ReadKstVersion(user, language) : kKstVersionMissing;
        const int common_version = paths ? ReadKstVersion(common, language) : kKstVersionMissing;
        if (user_version == kKstVersionMissing || common_version == kKstVersionMissing) {
          answer = paths ? TRUE : FALSE;
          return;
        }
        road = StgCompareVersions(static_cast<uint32_t>(user_version),
                                  static_cast<uint32_t>(common_version));
      }
      InstJobControlSyncOnConvert(ctx.get());
      ApiQueryPrintNotification(ctx.get(), 1);
      if (road == kRoadResetup) {
        if (!InstSetupPrinter(printer, nullptr, kInstModeRefresh, info2, info3)) return;
        InstCarryOverPrinterIniLocked(printer, 0, FALSE, ctx.get(), kInstIniPerUser, info2, info3);
      } else {
        RefreshInPlace(printer, ctx.get(), road, info2, info3);
      }
      InstWriteDefaultFolders(printer);
      if (!InstWriteInstallStamp(ctx.get()->printer, kRefreshKind, kInstStampPerUser, info2, info3))
        return;
      InstSecureDataDirectory(ctx.get());
      answer = TRUE;
    }();
  UiNoteCall("InstRefreshConnectionSetup kind=%u -> %d", kind, answer);
  return answer;
}

BOOL InstCheckClientFolder(HANDLE printer, const PRINTER_INFO_2W* info2,
                           const DRIVER_INFO_3W* info3) {
  if (!EnvIsNt5OrLater() || info2 == nullptr || !EnvIsServerConnectionInfo(info2)) return TRUE;
  WCHAR folder[kEnvPathChars] = {};
  // The resolver answers 0 for a missing, refused or unresolved value:
  // nothing is touched then.
  if (EnvResolveDataFolderEx(printer, kEnvDataFolderClientValue, folder, kEnvPathChars, info2) != 1)
    return TRUE;
  return InstRefreshClientFolderSetup(printer, nullptr, nullptr, info2, info3);
}

BOOL InstRefreshClientFolderSetup(HANDLE printer, LPCWSTR path, LPCWSTR section,
                                  const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  WCHAR ini[kEnvPathChars] = {};
  WCHAR name[kEnvSectionChars] = {};
  if (path == nullptr) {
    if (!EnvGetPrivateIniPathForPrinter(ini, FALSE, printer)) return FALSE;
    path = ini;
  }
  if (section == nullptr) {
    InstGetPrinterNameForSection(printer, name, kEnvSectionChars);
    if (name[0] == 0) return FALSE;
    section = name;
  }
  const uint32_t model_version = static_cast<uint32_t>(StgGetBuiltinModelInfo().version);
  const int stored = ReadKstVersion(path, section);
  const int road = stored == kKstVersionMissing
                       ? kRoadResetup
                       : StgCompareVersions(static_cast<uint32_t>(stored), model_version);
  if (road == kRoadNone &&
      WStrIEqual(ReadText(path, section, kInstDrvInstVersionKey), InstDriverVersionText()))
    return TRUE;
  if (road == kRoadResetup) InstSetupPrinter(printer, nullptr, kInstModeConnection, info2, info3);
  const Context ctx(printer, kCreateForRefresh, info2, info3);
  if (ctx.get() == nullptr) return FALSE;
  InstJobControlSyncOnConvert(ctx.get());
  if (road != kRoadResetup) RefreshInPlace(printer, ctx.get(), road, info2, info3);
  const std::u16string version = Utf8ToUtf16(std::to_string(model_version));
  {
    const EnvGlobalMutexHold hold(nullptr);
    Write(path, section, kEnvVersionKey, version.c_str());
    WriteVersion(path, section);
  }
  InstSecureDataDirectory(ctx.get());
  return TRUE;
}
