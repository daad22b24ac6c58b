// Restore, save and copy of settings files, the printer default section,
// the header queries and the path builders.
#include <cstring>
#include <string>
#include <string_view>

#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_refusals.h"
#include "common/env/printer_names.h"
#include "common/env/quality_sets.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/settings_file_text.h"
#include "common/env/stamps.h"
#include "common/env/store_undo.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/upper_floor.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/temporary_file.h"
#include "platform/system/sysinfo.h"

using env_settings_file::ChooseSection;
using env_settings_file::kCustomMediaFeatureBit;
using env_settings_file::kPrinterWideFirst;
using env_settings_file::kPrinterWideLast;
using env_settings_file::MutexScope;
using env_settings_file::PrinterNameSlot;

namespace {

constexpr uint32_t kSpecialFirst = kStgIdSpecial1;  // 1169
constexpr uint32_t kSpecialCount = 16;
constexpr uint32_t kFullFlags = kEnvFileRead | kEnvFileWhole;
constexpr uint32_t kPlainSaveFlags = kEnvFileWrite | kEnvFileWhole;
constexpr uint32_t kPresetNone = 255;
// The re-import of a restored adjust mode: merge, without the stores.
constexpr uint32_t kAdjustReimportFlags = 0x10000008;
// Copy sections are read into 30720 characters, as the files have always
// been written.
constexpr DWORD kCopySectionChars = 30720;
constexpr DWORD kReadonlyChars = 261;
// Custom-media mode: the media settings whose custom paper-type codes a
// plain save writes as the plain paper type.
constexpr uint32_t kCustomTypeFirst = 1025;
constexpr uint32_t kCustomTypeLast = 1040;
constexpr uint32_t kCustomMediaIds[] = {kStgIdDmMediaType,          kStgIdTdmMediaType,
                                        kStgIdCoverMediaType,       kStgIdBackCoverMediaType,
                                        kStgIdMPInputMediaType,     kStgIdChapterMediaType,
                                        kStgIdReverseCoverMediaType};
// The custom-media switch of the settings: 0 lets the save step run.
constexpr uint32_t kCustomMediaSwitchId = kStgIdHidden2Func21;  // 468

bool IsDrivePath(LPCWSTR path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }

// The full-restore steps for the kept OS kind.
void ApplyOsKind(StgContext* ctx, uint64_t os_kind) {
  uint64_t fields = StgGetValue(ctx, kStgIdFields);
  if (os_kind == 0 || os_kind == 1) {
    StgSetValue(ctx, kStgIdICMMethod, 1);
    StgSetValue(ctx, kStgIdDmICMIntent, 1);
    fields &= ~static_cast<uint64_t>(DM_ICMMETHOD | DM_ICMINTENT);
    StgSetValue(ctx, kStgIdColorMatching, 0);
    for (uint32_t id : {kStgIdICMType, kStgIdTdmICMIntent}) {
      const int32_t code = DscGetNodeCurrentValue(id, ctx);
      if (code >= 0) StgSetOptionCode(ctx, id, static_cast<uint64_t>(code));
    }
  }
  if (os_kind == 0 || os_kind == 3) {
    fields |= DM_MEDIATYPE;
  } else {
    fields &= ~static_cast<uint64_t>(DM_MEDIATYPE);
  }
  StgSetValue(ctx, kStgIdFields, fields);
  StgSetValue(ctx, kStgIdOSKind, os_kind);
}

// The closing steps of a full restore: preset, locale, adjust mode,
// chapters.
void FinishFullRestore(StgContext* ctx, uint32_t flags) {
  StgSetValue(ctx, kStgIdPresetNo, kPresetNone);
  const bool ui_mode = StgGetValue(ctx, kStgIdUIModeChange) == 1;
  if (ui_mode) StgSetValue(ctx, kStgIdUIModeChange, 0);
  const StgUpperFloor* floor = StgGetUpperFloor();
  if (floor != nullptr) floor->apply_locale_country(ctx);
  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.settings_file_job_control != nullptr) ops.settings_file_job_control(ctx);
  if (ops.settings_file_merge != nullptr) {
    ops.settings_file_merge(ctx, flags);
  } else if (StgGetValue(ctx, kStgIdAdjustMode) == 1) {
    StgSetValue(ctx, kStgIdAdjustMode, 0);
    if (floor != nullptr) floor->reimport_own_devmode(ctx, kAdjustReimportFlags);
    StgSetValue(ctx, kStgIdAdjustMode, 1);
  }
  StgBroadcastGroupEvent(ctx, kStgEventManyChanged, nullptr);
  if (ui_mode) StgSetValue(ctx, kStgIdUIModeChange, 1);
}

// The file's [<driver name>] section holds a header.
bool HasDriverSection(LPCWSTR file, LPCWSTR driver) {
  WCHAR value[16] = {};
  EnvIniReadString(driver, kEnvVersionKey, u"*", value, 16, file);
  return WStrCmp(value, u"*") != 0;
}

// The custom paper-type codes a save in custom-media mode writes as plain
// paper, and puts back afterwards.
class CustomMediaSave {
 public:
  CustomMediaSave(StgContext* ctx, uint32_t flags) : ctx_(ctx) {
    if (!StgTestFeatureBit(kCustomMediaFeatureBit) || StgTestWorkspaceFlags(ctx, 1) == 0 ||
        StgGetValue(ctx, kCustomMediaSwitchId) != 0 ||
        (flags != 0 && flags != kEnvFileLanguageSection))
      return;
    for (size_t i = 0; i < std::size(kCustomMediaIds); ++i) {
      const uint64_t code = StgGetOptionCode(ctx, kCustomMediaIds[i]);
      if (code < kCustomTypeFirst || code > kCustomTypeLast) continue;
      kept_[i] = StgGetValue(ctx, kCustomMediaIds[i]);
      changed_[i] = true;
      StgSetOptionCode(ctx, kCustomMediaIds[i], 1);
    }
  }
  ~CustomMediaSave() {
    for (size_t i = 0; i < std::size(kCustomMediaIds); ++i)
      if (changed_[i]) StgSetValue(ctx_, kCustomMediaIds[i], kept_[i]);
  }
  CustomMediaSave(const CustomMediaSave&) = delete;
  CustomMediaSave& operator=(const CustomMediaSave&) = delete;

 private:
  StgContext* ctx_;
  uint64_t kept_[std::size(kCustomMediaIds)] = {};
  bool changed_[std::size(kCustomMediaIds)] = {};
};

// A settings file saved whole: the save writes a temporary beside it (a
// copy of the file when there is one), which then replaces it in one
// rename. A save cut short or refused leaves the file as it was; a
// temporary that cannot be made refuses the save.
class WholeFileSave {
 public:
  explicit WholeFileSave(LPCWSTR file) : temporary_(file) {
    if (temporary_.path() == nullptr) return;
    // An open undo record keeps the file, not the temporary it is made in.
    EnvStoreUndoNoteReplacedFile(file, temporary_.path());
    if (!CopyFileW(file, temporary_.path(), FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND)
      temporary_.Remove();
  }

  // Where the save writes; null when no temporary could be made.
  LPCWSTR path() const { return temporary_.path(); }
  // Puts the temporary in the file's place when the save went whole.
  BOOL Finish(BOOL saved) { return saved && temporary_.Replace(); }

 private:
  platform::TemporaryFile temporary_;
};

bool DropEveryKey(std::u16string_view) { return true; }

// Copies a section of `source` into `target` when it is not empty; the
// target's section of that name is deleted first. A section longer than
// the copy buffer is not copied cut: FALSE (ERROR_MORE_DATA, the refusal
// noted), the target untouched.
BOOL CopySection(LPCWSTR section, LPCWSTR source, LPCWSTR target) {
  std::u16string body;
  if (!EnvIniReadSection(section, source, &body)) return FALSE;
  // The lines, each with its NUL, and the NUL that ends the list.
  if (body.size() + 1 > kCopySectionChars) {
    SetLastError(ERROR_MORE_DATA);
    EnvNoteIniRefusal({source, 0,
                       "section [" + Utf16ToUtf8(section) + "] is longer than " +
                           std::to_string(kCopySectionChars) + " characters",
                       "not copied", ERROR_MORE_DATA});
    return FALSE;
  }
  if (!EnvIniWriteString(section, nullptr, nullptr, target)) return FALSE;
  if (body.empty()) return TRUE;
  return EnvIniReplaceSectionKeys(section, DropEveryKey, body, target);
}

// "<printer>.DefaultSection", mapped.
void DefaultSectionName(StgContext* ctx, LPWSTR out, size_t capacity) {
  std::u16string name = EnvGetPrinterName(ctx);
  name += kEnvDefaultSectionSuffix;
  WStrCopy(out, capacity, name);
  EnvMapSectionName(out);
}

// The data directory (or the per-user folder), "\" and the base name of
// `file` with `extension` (null: kept).
BOOL BuildPath(LPWSTR target, size_t size, LPCWSTR folder, LPCWSTR file, LPCWSTR extension) {
  if (target == nullptr || size == 0) return FALSE;
  target[0] = 0;
  LPCWSTR base = EnvGetBaseName(file);
  // A name from a file path must stay inside the folder.
  if (folder == nullptr || folder[0] == 0 || base == nullptr || base[0] == 0 ||
      !EnvIsSafeRelativeName(base))
    return FALSE;
  std::u16string path = folder;
  path += u'\\';
  path += base;
  if (extension == nullptr) {
    if (path.size() + 1 > size) return FALSE;
    return WStrCopy(target, size, path) ? TRUE : FALSE;
  }
  return EnvReplaceExtension(target, size, path.c_str(), extension);
}

}  // namespace

// --- Restore ---------------------------------------------------------------------

BOOL EnvRestoreSettingsFromFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  MutexScope lock(ctx);
  PrinterNameSlot slot(ctx);
  WCHAR driver[kStgNameChars];
  WStrCopy(driver, kStgNameChars, EnvGetDriverName(ctx));
  const bool full = (flags & ~kFullFlags) == 0;

  // A file that is not there or cannot be taken changes nothing; only a
  // quality file may be repaired from the data directory's copy.
  EnvSettingsFileFault fault;
  const EnvSettingsFileLoad load = IsDrivePath(file) ? EnvLoadSettingsFile(file, nullptr, &fault)
                                                     : EnvSettingsFileLoad::kMissing;
  if (load != EnvSettingsFileLoad::kLoaded) {
    StgSetTransferResult(ctx, kEnvTransferUnreadable);
    if (load != EnvSettingsFileLoad::kMissing || (flags & kEnvFileQuality) == 0 ||
        !IsDrivePath(file))
      return FALSE;
    WCHAR copy[kStgPathChars];
    const BOOL repaired = EnvGetDataKsqPath(copy, file, kStgPathChars, ctx) &&
                          EnvCopySettingsFile(file, copy, kEnvFileQuality, ctx);
    StgSetTransferResult(ctx, kEnvTransferUnreadable);
    return repaired;
  }

  if ((full || (flags & kEnvFileDriverSection) != 0) && HasDriverSection(file, driver))
    slot.Set(driver);
  uint64_t os_kind = 0;
  uint64_t special[kSpecialCount] = {};
  if (full) {
    os_kind = StgGetValue(ctx, kStgIdOSKind);
    for (uint32_t i = 0; i < kSpecialCount; ++i) special[i] = StgGetValue(ctx, kSpecialFirst + i);
  }

  EnvTransferSettingsFile(printer, file, flags | kEnvFileRead, ctx);
  const uint32_t result = StgGetTransferResult(ctx);
  BOOL ok = TRUE;
  if (result == kEnvTransferUnreadable) return FALSE;
  if (result == kEnvTransferLocked) {
    ok = FALSE;
  } else {
    ok = EnvTransferPrinterWideSection(file, flags | kEnvFileRead, ctx, kPrinterWideFirst,
                                       kPrinterWideLast);
  }
  if (result == kEnvTransferHeaderRefused && (flags & kEnvFileQuality) != 0) {
    WCHAR copy[kStgPathChars];
    if (EnvGetDataKsqPath(copy, file, kStgPathChars, ctx))
      EnvCopySettingsFile(file, copy, kEnvFileQuality, ctx);
    ok = TRUE;
  }

  if (full && result != kEnvTransferLocked) {
    for (uint32_t i = 0; i < kSpecialCount; ++i) StgSetValue(ctx, kSpecialFirst + i, special[i]);
    EnvStoreFileFreeSizes(ctx);
    EnvStoreFileStamp(ctx);
    ApplyOsKind(ctx, os_kind);
    slot.Restore();
    EnvStoreFileQualitySet(ctx);
    FinishFullRestore(ctx, flags);
  }
  StgSetTransferResult(ctx, result);
  return ok;
}

// --- Save --------------------------------------------------------------------------

BOOL EnvSaveSettingsFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  CustomMediaSave custom_media(ctx, flags);
  PrinterNameSlot slot(ctx);
  if ((flags & kEnvFileLanguageSection) != 0) {
    WCHAR language[kStgNameChars];
    WStrCopy(language, kStgNameChars, EnvGetLanguageSectionName(ctx));
    slot.Set(language);
    flags &= ~kEnvFileLanguageSection;
  } else if ((flags & ~kPlainSaveFlags) == 0) {
    WCHAR driver[kStgNameChars];
    WStrCopy(driver, kStgNameChars, EnvGetDriverName(ctx));
    slot.Set(driver);
  }
  MutexScope lock(ctx);
  if ((flags & ~(kPlainSaveFlags | kEnvFilePreset)) != 0) {
    const BOOL moved = EnvTransferSettingsFile(printer, file, flags | kEnvFileWrite, ctx);
    const BOOL wide = EnvTransferPrinterWideSection(file, flags | kEnvFileWrite, ctx,
                                                    kPrinterWideFirst, kPrinterWideLast);
    return moved && wide;
  }

  // A plain or preset save writes what the file must carry from a copy of
  // the settings; the context is put back whole afterwards.
  auto* kept = StgAllocZeroT<StgSettingsBlock>();
  if (kept == nullptr) return FALSE;
  StgCopyBlockKeepPointers(kept, ctx->block);
  StgItemSnapshot* states = StgSaveItemTable(ctx);
  const BOOL modified = ctx->ws->modified;
  const uint32_t pending = StgGetPendingFlags(ctx);

  EnvLoadFileFreeSizes(ctx);
  EnvLoadFileStamp(ctx);
  {
    WCHAR section_key[kStgNameChars];
    WStrCopy(section_key, kStgNameChars, ctx->ws->printer_name);
    slot.Restore();
    EnvLoadFileQualitySet(ctx);
    slot.Set(section_key);
  }
  StgLoadGroupDataOnce(ctx);
  if (const StgUpperFloor* floor = StgGetUpperFloor()) floor->refresh_public_fields(ctx);
  // The section, the group handlers' keys and the printer-wide keys are
  // several writes: made to a temporary, so the file takes all or none.
  WholeFileSave whole(file);
  BOOL saved = FALSE;
  // The reason of the first step that fails is the one the caller sees:
  // the reads of the steps after it set errors of their own.
  DWORD error = GetLastError();
  if (LPCWSTR target = whole.path(); target != nullptr) {
    const BOOL moved = EnvTransferSettingsFile(printer, target, flags | kEnvFileWrite, ctx);
    if (!moved) error = GetLastError();
    const BOOL wide = EnvTransferPrinterWideSection(target, flags | kEnvFileWrite, ctx,
                                                    kPrinterWideFirst, kPrinterWideLast);
    if (moved && !wide) error = GetLastError();
    saved = whole.Finish(moved && wide);
    if (moved && wide && !saved) error = GetLastError();
  }

  StgCopyBlockKeepPointers(ctx->block, kept);
  StgFreeMem(kept);
  StgRestoreItemTable(ctx, states);
  ctx->ws->modified = modified;
  StgClearPendingFlags(ctx, ~0u);
  StgAddPendingFlags(ctx, pending);
  if (!saved) SetLastError(error);
  return saved;
}

// --- Copy ----------------------------------------------------------------------------

BOOL EnvCopySettingsFile(LPCWSTR target, LPCWSTR source, uint32_t flags, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || !IsDrivePath(target)) return FALSE;
  if (EnvLoadSettingsFile(source, nullptr, nullptr) != EnvSettingsFileLoad::kLoaded) return FALSE;
  BOOL ok = CopySection(kEnvConditionSection, source, target) &&
            CopySection(kEnvDisableSection, source, target);
  StgBeginChange(ctx);
  ok = EnvRestoreSettingsFromFile(ctx->printer, source, flags | kEnvFileCopy, ctx) && ok;
  ok = EnvSaveSettingsFile(ctx->printer, target, flags | kEnvFileCopy, ctx) && ok;
  WCHAR readonly[kReadonlyChars] = {};
  EnvIniReadString(EnvGetLanguageSectionName(ctx), kEnvReadonlyKey, u"", readonly, kReadonlyChars,
                   source);
  if (readonly[0] != 0) {
    WCHAR section[kEnvSectionChars];
    ChooseSection(ctx, kEnvFileWrite | kEnvFileCopy, section, kEnvSectionChars);
    ok = EnvIniWriteString(section, kEnvReadonlyKey, readonly, target) && ok;
  }
  StgEndChange(ctx, 1);
  return ok;
}

// --- Header queries ---------------------------------------------------------------

BOOL EnvHasPrinterSectionHeader(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || !IsDrivePath(file)) return FALSE;
  WCHAR value[16] = {};
  EnvIniReadString(EnvGetPrinterSectionName(ctx), kEnvVersionKey, u"", value, 16, file);
  return value[0] != 0;
}

uint32_t EnvGetFileOsKind(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || !IsDrivePath(file)) return 0xffff;
  return static_cast<uint32_t>(
      EnvIniReadInt(EnvGetPrinterSectionName(ctx), kEnvOsKindKey, 0xffff, file));
}

// --- Printer default section ---------------------------------------------------------

BOOL EnvLoadPrinterDefaultSection(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  WCHAR section[kEnvSectionChars];
  DefaultSectionName(ctx, section, kEnvSectionChars);
  WCHAR machine[16] = {};
  LPCWSTR key = StgGetMemberName(&ctx->tables, kStgIdMachineID);
  if (key == nullptr) return FALSE;
  EnvIniReadString(section, key, u"", machine, 16, ini.c_str());
  if (machine[0] == 0) return FALSE;
  MutexScope lock(ctx);
  {
    PrinterNameSlot slot(ctx);
    slot.Set(section);
    EnvTransferSettingsFile(ctx->printer, ini.c_str(), kEnvFileRead, ctx);
  }
  const uint32_t ranges = kEnvFileRead | kEnvFileText;
  EnvTransferSettingRange(ini.c_str(), ranges, ctx, section, kPrinterWideFirst, kPrinterWideLast);
  EnvTransferSettingRange(ini.c_str(), ranges, ctx, section, kStgIdPrintPostTray1Name,
                          kStgIdMedia16NameCharSet);
  return TRUE;
}

BOOL EnvSavePrinterDefaultSection(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  WCHAR section[kEnvSectionChars];
  DefaultSectionName(ctx, section, kEnvSectionChars);
  MutexScope lock(ctx);
  // The first failure's reason is the one the caller sees: the reads of
  // the steps after it set errors of their own.
  DWORD first_error = ERROR_SUCCESS;
  const auto step = [&first_error](BOOL done) {
    if (!done && first_error == ERROR_SUCCESS) {
      first_error = GetLastError();
      if (first_error == ERROR_SUCCESS) first_error = ERROR_WRITE_FAULT;
    }
    return done != FALSE;
  };
  bool ok = false;
  {
    PrinterNameSlot slot(ctx);
    slot.Set(section);
    ok = step(EnvTransferSettingsFile(ctx->printer, ini.c_str(), kEnvFileWrite, ctx));
  }
  const uint32_t ranges = kEnvFileWrite | kEnvFileText;
  ok = step(EnvTransferSettingRange(ini.c_str(), ranges, ctx, section, kPrinterWideFirst,
                                    kPrinterWideLast)) &&
       ok;
  ok = step(EnvTransferSettingRange(ini.c_str(), ranges, ctx, section, kStgIdPrintPostTray1Name,
                                    kStgIdMedia16NameCharSet)) &&
       ok;
  if (!ok) SetLastError(first_error);
  return ok ? TRUE : FALSE;
}

// --- Paths -----------------------------------------------------------------------------

BOOL EnvBuildDataSettingsPath(LPWSTR target, LPCWSTR file, size_t size, uint32_t flags,
                              StgContext* ctx) {
  WCHAR folder[kStgPathChars] = {};
  if (target != nullptr && size > 0) target[0] = 0;
  if (EnvGetDataDirectory(folder, kStgPathChars, ctx) == 0) return FALSE;
  LPCWSTR extension = (flags & kEnvFilePreset) != 0    ? u"ksd"
                      : (flags & kEnvFileQuality) != 0 ? u"ksq"
                                                       : nullptr;
  return BuildPath(target, size, folder, file, extension);
}

BOOL EnvGetDataKsqPath(LPWSTR target, LPCWSTR file, size_t size, StgContext* ctx) {
  return EnvBuildDataSettingsPath(target, file, size, kEnvFileQuality, ctx);
}

BOOL EnvBuildUserKsrPath(LPWSTR target, LPCWSTR file, size_t size, StgContext* ctx) {
  if (target != nullptr && size > 0) target[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  WCHAR folder[kStgPathChars] = {};
  const bool per_user =
      EnvIsTerminalServer(ctx->printer) && (ctx->ws->mode & kEnvModeEventBit) == 0;
  const DWORD got = per_user ? EnvGetUserDataDir(folder, kStgPathChars, ctx)
                             : EnvGetDataDirectory(folder, kStgPathChars, ctx);
  if (got == 0) return FALSE;
  return BuildPath(target, size, folder, file, u"ksr");
}

BOOL EnvSetExtensionKsd(LPWSTR target, LPCWSTR file, size_t size) {
  return EnvReplaceExtension(target, size, file, u"ksd");
}

BOOL EnvSetExtensionKsq(LPWSTR target, LPCWSTR file, size_t size) {
  return EnvReplaceExtension(target, size, file, u"ksq");
}
