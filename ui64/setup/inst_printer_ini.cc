/*
 * Brings a printer's INI files into line with the model's INI and bundle, and repeats that work
 * when a printer has been renamed. Carry-over copies counted lists of free sizes and stamps, then
 * the version that lets a later call skip the copying. InstRepairListEntries instead fills gaps in
 * an existing private INI by way of the context's settings. InstFollowPrinterRename chains default
 * keys, bundle, repair and user defaults, and stores the new name last, since that ends the
 * renamed state. Carry-over and rename hold the global mutex while they compare and write.
 */
#include "ui64/setup/inst_printer_ini.h"

#include <string>
#include <string_view>

#include "common/devmode/color_matching_list.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "platform/base/wstr.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_bundle.h"
#include "ui64/setup/inst_directives.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_user_ini.h"

namespace {

bool DropEveryKey(std::u16string_view) { return true; }

constexpr int kRollback = 1;
// A value no key of these files needs; a longer one reads as empty.
constexpr DWORD kValueChars = 2048;

// The printer's section uses these names as they stand; when the model INI is read, two of them
// get a system suffix.
constexpr const WCHAR* kModelKeys[] = {
    u"MergeKey",
    u"MergeSubKey",
    u"MergeFilePath",
    u"MergeFileName",
    u"DrvDefJobMergeFileName",
    u"DrvDefJobMergeFileExt",
    u"DrvDefJobMergePath",
    u"APIJobMergeFileName",
    u"APIJobMergePath",
    u"APIUseFlag",
    u"DriverJobMergeFileName",
    u"DriverJobMergePath",
    u"SAVEPrnMethod",
    u"SAVEACT_FILEMERGEPRINT",
    u"APIAPLName",
    u"APIAPLInfo",
    u"DrvDefPreviewPath",
};
// The model keys read under a system suffix.
constexpr WCHAR kJobMergePathKey[] = u"DrvDefJobMergePath";
constexpr WCHAR kPreviewPathKey[] = u"DrvDefPreviewPath";
constexpr WCHAR kPresetRefreshKey[] = u"PresetRefresh";

constexpr WCHAR kFreeSizeCountKey[] = u"FreeSizeCount";
constexpr WCHAR kStampCountKey[] = u"StampCount";
constexpr WCHAR kClientNameValue[] = u"ClientName";
constexpr DWORD kClientNameBytes = 520;

// The members carried and checked, by setting (their names come from the
// item table).
constexpr uint32_t kFreeSizeMembers[] = {kStgIdFreeSizeName, kStgIdFreeSizeWidth,
                                         kStgIdFreeSizeLength, kStgIdFreeSizeTray,
                                         kStgIdFreeSizeOrient};
// Used both for copying and for checking: a member added here is carried over and also becomes
// required by StampsIncomplete, where an empty value triggers a repair.
constexpr uint32_t kStampMembers[] = {
    kStgIdWmKind,
    kStgIdWmOpaque,
    kStgIdWmUnit,
    kStgIdWmDensity,
    kStgIdWmEffect,
    kStgIdWmPosi,
    kStgIdWmPosiTile,
    kStgIdWmPage,
    kStgIdWmStartPage,
    kStgIdWmEndPage,
    kStgIdWmAngle,
    kStgIdWmID,
    kStgIdWmFontName,
    kStgIdWmFontPoint,
    kStgIdWmColor,
    kStgIdWmColorR,
    kStgIdWmColorG,
    kStgIdWmColorB,
    kStgIdWmFontStyle,
    kStgIdWmFontScale,
    kStgIdWmChar,
    kStgIdWmImage,
    kStgIdWmCharName,
    kStgIdWmImageName,
    kStgIdWmFont,
    kStgIdWMPrinterStamp2PlanePrint,
    kStgIdWMFuncSelectOrder,
};
constexpr const WCHAR* kCarriedLanguageKeys[] = {kEnvVersionKey, u"bIsBIDISupportForTAVOModel",
                                                 u"bIsBIDISupportForTAVOFont",
                                                 u"bIsBIDISupportForTAVO"};

std::u16string Read(LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  std::u16string value(kValueChars, u'\0');
  const DWORD n = EnvIniReadString(section, key, u"", value.data(), kValueChars, file);
  // A count of 2047 fills the buffer and may stand for a cut text, so it reads as empty; 2046
  // characters is the longest value kept.
  value.resize(n < kValueChars - 1 ? n : 0);
  return value;
}

void CopyKey(LPCWSTR source, LPCWSTR target, LPCWSTR section, LPCWSTR key, bool non_empty_only) {
  const std::u16string value = Read(source, section, key);
  // With non_empty_only the target keeps its own value when the source has none. Without it, a
  // missing source key is written as an empty value over whatever the target held.
  if (non_empty_only && value.empty()) return;
  EnvIniWriteString(section, key, value.c_str(), target);
}

std::u16string Section(int (*format)(LPWSTR, size_t, int, StgContext*), int n, StgContext* ctx) {
  WCHAR section[kEnvSectionChars] = {};
  // A formatter that fails gives an empty name, which CarryList takes as a sign to skip the entry.
  return format(section, kEnvSectionChars, n, ctx) ? section : u"";
}

// This wrapper and the next give both formatters one signature, so Section and CarryList can take
// either.
int FreeSizeSection(LPWSTR buffer, size_t chars, int n, StgContext* ctx) {
  return EnvFormatFreeSizeSection(buffer, chars, n, ctx);
}
int StampSection(LPWSTR buffer, size_t chars, int n, StgContext* ctx) {
  return EnvFormatStampSection(buffer, chars, static_cast<uint32_t>(n), ctx);
}

// The member name of a setting; null when the table has none.
LPCWSTR Member(StgContext* ctx, uint32_t id) {
  LPCWSTR name = StgGetMemberName(&ctx->tables, id);
  // An empty name is turned into null so that callers need a single test.
  return name != nullptr && name[0] != 0 ? name : nullptr;
}

// With a limit of 10, -3 becomes 0 and 25 becomes 10.
int Bounded(INT value, int limit) { return value < 0 ? 0 : value > limit ? limit : value; }

// Copies a counted list of sections (their version and members) from the
// model INI into the target.
void CarryList(LPCWSTR source, LPCWSTR target, LPCWSTR language, LPCWSTR count_key, int limit,
               int (*format)(LPWSTR, size_t, int, StgContext*), const uint32_t* members,
               size_t member_count, StgContext* ctx) {
  CopyKey(source, target, language, count_key, false);
  // The count comes from a file, so it is clamped before it drives the loop; a missing or negative
  // one copies no sections.
  const int count = Bounded(EnvIniReadInt(language, count_key, 0, source), limit);
  for (int i = 0; i < count; ++i) {
    const std::u16string section = Section(format, i, ctx);
    if (section.empty()) continue;
    // The version is copied only when the source has one, whereas members are copied even when
    // empty, so that old target values do not survive.
    CopyKey(source, target, section.c_str(), kEnvVersionKey, true);
    for (size_t m = 0; m < member_count; ++m) {
      LPCWSTR key = Member(ctx, members[m]);
      if (key != nullptr) CopyKey(source, target, section.c_str(), key, false);
    }
  }
}

std::u16string PrivateIni(StgContext* ctx) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  // Failure to find a path is passed on as an empty string, which the callers test.
  return ini != nullptr ? ini : u"";
}

// The mode word raised for the duration of a scope.
class ModeBitScope {
 public:
  ModeBitScope(StgContext* ctx, uint32_t bit) : ctx_(ctx), saved_(ctx->ws->mode) {
    ctx_->ws->mode |= bit;
  }
  // Puts back the whole saved word, not just the raised bit, so any other change made to the mode
  // inside the scope is undone too. The context and its `ws` must exist for the whole scope.
  ~ModeBitScope() { ctx_->ws->mode = saved_; }
  ModeBitScope(const ModeBitScope&) = delete;
  ModeBitScope& operator=(const ModeBitScope&) = delete;

 private:
  StgContext* ctx_;
  uint32_t saved_;
};

bool FreeSizesIncomplete(LPCWSTR ini, StgContext* ctx) {
  // Looks at every slot up to kInstFreeSizeSlots, not only at the stored count, so one empty
  // member in an unused slot also calls for a repair.
  for (int i = 0; i < kInstFreeSizeSlots; ++i) {
    const std::u16string section = Section(FreeSizeSection, i, ctx);
    for (uint32_t id : kFreeSizeMembers) {
      LPCWSTR key = Member(ctx, id);
      // A size may be without a name; its other members must have a value.
      if (id == kStgIdFreeSizeName || key == nullptr) continue;
      if (Read(ini, section.c_str(), key).empty()) return true;
    }
  }
  return false;
}

// With a count of 0 there is nothing to look at and the answer is false, so the caller has to test
// for an empty list itself.
bool StampsIncomplete(LPCWSTR ini, int count, StgContext* ctx) {
  for (int i = 0; i < count; ++i) {
    const std::u16string section = Section(StampSection, i, ctx);
    LPCWSTR kind_key = Member(ctx, kStgIdWmKind);
    const INT kind = kind_key != nullptr ? EnvIniReadInt(section.c_str(), kind_key, 0, ini) : 0;
    for (uint32_t id : kStampMembers) {
      LPCWSTR key = Member(ctx, id);
      if (key == nullptr) continue;
      const bool text = id == kStgIdWmChar || id == kStgIdWmCharName;
      const bool image = id == kStgIdWmImage || id == kStgIdWmImageName;
      // Text members matter only for kind 1 and image members only for kind 2. A stamp of kind 2
      // without text is complete, but without its image it is not.
      if ((text && kind != 1) || (image && kind != 2)) continue;
      if (Read(ini, section.c_str(), key).empty()) return true;
    }
  }
  return false;
}

}  // namespace

// --- Default keys ------------------------------------------------------------------------

BOOL InstWritePrinterIniDefaults(StgContext* ctx, int mode, LPCWSTR file) {
  UiNoteCall("InstWritePrinterIniDefaults mode=%d", mode);
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  const std::u16string ini = PrivateIni(ctx);
  const std::u16string section = UiGetPrinterSectionName(nullptr, ctx);
  if (ini.empty() || section.empty()) return FALSE;
  // Every write counts: a key the file refused is a default not written,
  // told in the answer and in the debug log (not every caller looks).
  bool written = true;
  auto write = [&](LPCWSTR key, LPCWSTR value) {
    if (EnvIniWriteString(section.c_str(), key, value, ini.c_str())) return;
    EnvLogUnwritten(key, ini.c_str());
    written = false;
  };
  // The three bundle modes write one or two keys and return at once; only the model and folder
  // modes go on to the key list below.
  switch (mode) {
    case kInstIniDefaultKst:
      if (file == nullptr) return FALSE;
      write(kEnvDefaultKstKey, file);
      return written ? TRUE : FALSE;
    case kInstIniBatchBundle:
      write(kEnvDefaultKstKey, file);
      write(kEnvBatchInstKstKey, file);
      return written ? TRUE : FALSE;
    case kInstIniBatchKstOnly:
      write(kEnvBatchInstKstKey, file);
      return written ? TRUE : FALSE;
    case kInstIniModelKeys:
    case kInstIniFolderKeys:
      break;
    default:
      return FALSE;
  }
  const std::u16string model = EnvGetModelIniPath(ctx) != nullptr ? EnvGetModelIniPath(ctx) : u"";
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  const WCHAR* suffix = EnvIsNt5OrLater() ? u"2k" : u"nt";
  for (const WCHAR* key : kModelKeys) {
    std::u16string model_key = key;
    // From Windows 5.0 on, "DrvDefJobMergePath" is read as "DrvDefJobMergePath2k", and before that
    // with "nt". It is written under the plain name.
    if (WStrCmp(key, kJobMergePathKey) == 0 || WStrCmp(key, kPreviewPathKey) == 0)
      model_key += suffix;
    const std::u16string value =
        model.empty() ? u"" : Read(model.c_str(), language.c_str(), model_key.c_str());
    // Model mode writes every key, an empty value included, which clears what the section held
    // before. Folder mode leaves alone each key for which the model has a value.
    if (mode == kInstIniModelKeys || value.empty())
      write(key, value.c_str());
  }
  DWORD refresh = 0;
  // Folder mode turns the refresh on without asking the printer data. In model mode a missing or
  // zero word means off.
  const bool refresh_on =
      mode == kInstIniFolderKeys ||
      (EnvGetPrinterDataExact(ctx->printer, &refresh, sizeof refresh, kPresetRefreshKey) &&
       refresh != 0);
  write(kPresetRefreshKey, refresh_on ? u"1" : u"0");
  // The result of this step does not enter the answer, which covers only the INI keys.
  EnvWriteSettingsAll(ctx->printer, ctx);
  return written ? TRUE : FALSE;
}

BOOL InstWriteDefaultFolderKeys(StgContext* ctx) {
  return InstWritePrinterIniDefaults(ctx, kInstIniFolderKeys, nullptr);
}

// --- Carry-over ----------------------------------------------------------------------------

BOOL InstCarryOverPrinterIniLocked(HANDLE printer, DWORD, BOOL version_only, StgContext* ctx,
                                   int target, const PRINTER_INFO_2W* info2,
                                   const DRIVER_INFO_3W* info3) {
  // Having nothing to carry is no failure: a missing context or path answers 1, here and below.
  if (ctx == nullptr || ctx->ws == nullptr) return TRUE;
  // Held until the function returns, so the version test and the copying that follows from it form
  // one step for others that take this mutex.
  EnvGlobalMutexHold hold(ctx);
  LPCWSTR model_path = InstGetModelIniPathEx(ctx, info3);
  const std::u16string source = model_path != nullptr ? model_path : u"";
  std::u16string to;
  if (target == kInstCarryToCommon) {
    WCHAR buffer[kEnvPathChars] = {};
    // The common file is found through info2, the other target through the context.
    EnvGetDataFilePathEx(buffer, kEnvPathChars, EnvPrivateIni, ctx, info2);
    to = buffer;
  } else {
    to = PrivateIni(ctx);
  }
  if (source.empty() || to.empty()) return TRUE;
  const std::u16string language = EnvGetLanguageSectionName(ctx);

  if (version_only) {
    CopyKey(source.c_str(), to.c_str(), language.c_str(), kEnvVersionKey, false);
  } else {
    // The default of -1 tells a missing version apart from a stored 0; any negative value leads to
    // a carry.
    const INT version = EnvIniReadInt(language.c_str(), kEnvVersionKey, -1, to.c_str());
    const uint32_t model_version = ctx->model != nullptr ? ctx->model->version : 0;
    // Lists are copied into a file that is new, has no version or belongs to another major
    // version. With the same major version the user's own entries stay.
    const bool carry = !EnvFileExists(to.c_str()) || version < 0 ||
                       !EnvSameMajorVersion(static_cast<uint32_t>(version), model_version);
    // The last field tells the handlers which case it is: 0 when the lists were carried, 1 when
    // they were left alone. They are called either way.
    StgCmmCopyEvent event{source.c_str(), to.c_str(), carry ? 0u : 1u};
    if (carry) {
      CarryList(source.c_str(), to.c_str(), language.c_str(), kFreeSizeCountKey, kInstFreeSizeSlots,
                FreeSizeSection, kFreeSizeMembers, std::size(kFreeSizeMembers), ctx);
      CarryList(source.c_str(), to.c_str(), language.c_str(), kStampCountKey,
                static_cast<int>(kInstStampLimit), StampSection, kStampMembers,
                std::size(kStampMembers), ctx);
      StgBroadcastGroupEvent(ctx, kStgEventCmmCopyLimits, &event);
      // These keys include the version, and they follow the lists. Were the copying cut short
      // before this point, the old version would still stand and the next call would carry again.
      for (const WCHAR* key : kCarriedLanguageKeys)
        CopyKey(source.c_str(), to.c_str(), language.c_str(), key, false);
    } else {
      StgBroadcastGroupEvent(ctx, kStgEventCmmCopyLimits, &event);
    }
  }
  InstCopyPrinterInformationKey(kInstPrinterInformationSection, to.c_str(), source.c_str());

  // The members of the model bundle's free sizes the bundle holds.
  WCHAR bundle[kEnvPathChars] = {};
  // Comes after the model INI's lists so that the bundle's values replace them. Empty bundle
  // members are skipped, which leaves the values from the model INI in place.
  if (InstGetModelDefaultKstEx(bundle, ctx, info3)) {
    InstExpandToDriverDirEx(bundle, 0, ctx, info3);
    // The number of sizes is taken from the model INI, not from the bundle.
    const int count = Bounded(EnvIniReadInt(language.c_str(), kFreeSizeCountKey, 0, source.c_str()),
                              kInstFreeSizeSlots);
    for (int i = 0; i < count; ++i) {
      const std::u16string section = Section(FreeSizeSection, i, ctx);
      for (uint32_t id : kFreeSizeMembers) {
        LPCWSTR key = Member(ctx, id);
        if (key != nullptr) CopyKey(bundle, to.c_str(), section.c_str(), key, true);
      }
    }
    // The mark goes into the model INI, not the target, and only when that file is there.
    if (EnvFileExists(source.c_str()))
      InstWriteIniKeepTime(kInstCarryOverSection, kInstBatchInstallDoneValue, u"1", source.c_str(),
                           1);
  }
  (void)printer;
  return TRUE;
}

BOOL InstCarryOverPrinterIni(HANDLE printer, DWORD reserved, BOOL version_only, StgContext* ctx,
                             const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  UiNoteCall("InstCarryOverPrinterIni version-only=%d", version_only);
  // The target is fixed to the common file here; callers that need the private INI use the other
  // function directly.
  return InstCarryOverPrinterIniLocked(printer, reserved, version_only, ctx, kInstCarryToCommon,
                                       info2, info3);
}

// --- Repairs ---------------------------------------------------------------------------------

BOOL InstRepairListEntries(StgContext* ctx) {
  UiNoteCall("InstRepairListEntries");
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return FALSE;
  const std::u16string ini = PrivateIni(ctx);
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  if (ini.empty() || language.empty()) return FALSE;

  if (FreeSizesIncomplete(ini.c_str(), ctx)) {
    // One gap rewrites the whole list: the count becomes the model's, and each slot that can be
    // loaded from the model is saved over the stored one.
    const int n = InstGetModelFreeSizeCount(ctx);
    StgBeginChange(ctx);
    InstSetFreeSizeCount(ctx, n);
    for (int i = 0; i < n; ++i) {
      if (InstLoadModelFreeSize(ctx, i)) EnvSaveFreeSizeSlot(ctx, i);
    }
    // The sizes passed through the context's settings only to reach the file, hence the rollback
    // that closes the bracket opened by StgBeginChange.
    StgEndChange(ctx, kRollback);
  }

  const INT a = EnvIniReadInt(language.c_str(), kStampCountKey, 0, ini.c_str());
  const int b = static_cast<int>(InstGetModelStampCount(ctx));
  // `a` keeps the raw count for the test below, while `present` is clamped and used as the loop
  // bound.
  const int present = Bounded(a, static_cast<int>(kInstStampLimit));
  // An empty list needs its own test, because StampsIncomplete finds no fault in a count of 0.
  if (a <= 0 || StampsIncomplete(ini.c_str(), present, ctx)) {
    StgBeginChange(ctx);
    int count = present;
    // The count is raised to the model's but not lowered: 3 stored and 5 in the model give 5,
    // while 8 stored stay 8.
    if (count < b) {
      EnvSetStampCount(ctx, static_cast<uint32_t>(b));
      count = b;
    }
    for (int i = 0; i < count; ++i) {
      // The model's stamp is loaded first and the stored one after it, so the stored stamp has the
      // last word before saving. Slots beyond the model's count start from its stamp 0: with 8
      // stored and 5 in the model, slots 5 to 7 do so.
      InstLoadModelStamp(ctx, i < b ? i : 0);
      EnvLoadStamp(ctx, static_cast<uint32_t>(i));
      EnvSaveStamp(ctx, static_cast<uint32_t>(i));
    }
    StgEndChange(ctx, kRollback);
  }
  return TRUE;
}

BOOL InstWriteDefaultFolders(HANDLE printer) {
  WCHAR copy[kEnvPathChars] = {};
  if (!EnvGetPrivateIniPathForPrinter(copy, TRUE, printer) || copy[0] == 0) return FALSE;
  std::u16string folder = copy;
  const size_t slash = folder.find_last_of(u'\\');
  if (slash == std::u16string::npos) return FALSE;
  // Cuts the file name and the backslash, so "C:\data\a.ini" leads to "C:\data\KMP" and
  // "C:\data\PREVIEW".
  folder.resize(slash);
  WCHAR section[kEnvPathChars] = {};
  InstGetPrinterNameForSection(printer, section, kEnvPathChars);
  // Without a section name the keys would have no printer to belong to, so nothing is written.
  if (section[0] == 0) return FALSE;
  EnvIniWriteString(section, kJobMergePathKey, (folder + u"\\KMP").c_str(), copy);
  EnvIniWriteString(section, kPreviewPathKey, (folder + u"\\PREVIEW").c_str(), copy);
  return TRUE;
}

BOOL InstResaveListFiles(HANDLE printer, StgContext* ctx) {
  UiNoteCall("InstResaveListFiles");
  if (ctx == nullptr) return TRUE;
  // Printer-wide settings are not saved through a server connection; the steps after it run for
  // each printer. Their results are not collected, so the answer is 1 in any case.
  if (!EnvIsServerConnection(ctx)) InstSavePrinterWideSettings(printer, ctx);
  InstWriteDefaultFolderKeys(ctx);
  InstResavePresetFiles(ctx);
  InstResaveQualityFiles(ctx);
  InstResaveStamps(ctx);
  InstResaveFreeSizes(ctx);
  return TRUE;
}

// --- Name changes ------------------------------------------------------------------------------

BOOL InstHasClientName(StgContext* ctx) {
  return ctx != nullptr ? InstHasClientNameByPrinter(ctx->printer) : FALSE;
}

BOOL InstHasClientNameByPrinter(HANDLE printer) {
  BOOL answer = FALSE;
  if (printer != nullptr) {
    // The call may fill 520 bytes, which is 260 characters. The zeroed 261st keeps the text
    // terminated even when it was stored without a null.
    WCHAR name[kClientNameBytes / sizeof(WCHAR) + 1] = {};
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD rc = GetPrinterDataW(printer, kClientNameValue, &type,
                                     reinterpret_cast<BYTE*>(name), kClientNameBytes, &needed);
    // A longer value makes the call fail, and so counts as no client name, as do another type and
    // an empty text.
    answer = rc == ERROR_SUCCESS && type == REG_SZ && name[0] != 0 ? TRUE : FALSE;
  }
  UiNoteCall("InstHasClientNameByPrinter -> %d", answer);
  return answer;
}

// Redoes the setup of a printer whose name no longer matches the stored one. The answer is 1 only
// when a rename was found and the install stamp could be written; 0 also covers an unchanged name
// and the printers left out below.
BOOL InstFollowPrinterRename(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) {
    UiNoteCall("InstFollowPrinterRename -> 0");
    return FALSE;
  }
  HANDLE printer = ctx->printer;
  const std::u16string name = EnvGetPrinterName(ctx) != nullptr ? EnvGetPrinterName(ctx) : u"";
  // Leaves out the same kinds of printer as StoredNameDiffers, plus one whose name cannot be
  // found.
  if (EnvIsServerConnection(ctx) || InstHasClientName(ctx) ||
      InstIsServedPrinter(printer, name.c_str()) || name.empty()) {
    UiNoteCall("InstFollowPrinterRename -> 0");
    return FALSE;
  }
  BOOL followed = FALSE;
  {
    EnvGlobalMutexHold hold(ctx);
    WCHAR stored[kInstPrinterNameChars + 1] = {};
    // Read under the mutex, so that a second caller waiting for it sees the name the first one
    // stored and finds nothing left to do.
    const bool known = InstReadPrinterNameInto(printer, stored) != FALSE;
    if (!known || !WStrIEqual(stored, name)) {
      {
        // The mode bit is raised for the INI work only; the block ends before the install stamp,
        // which runs under the former mode.
        const ModeBitScope common(ctx, kEnvModeEventBit);
        InstWritePrinterIniDefaults(ctx, kInstIniModelKeys, nullptr);
        WCHAR bidi[kEnvPathChars] = {};
        std::u16string body;
        // The old section can be looked up only by the old name, so an unknown stored name skips
        // the copy. The body then goes under the current section name in the same file.
        if (known && EnvGetBidiIniPath(bidi, ctx) && EnvIniReadSection(stored, bidi, &body) &&
            !body.empty()) {
          if (!EnvIniReplaceSectionKeys(UiGetPrinterSectionName(nullptr, ctx), DropEveryKey, body,
                                        bidi))
            InstLogLine("bidi section of the renamed printer not copied");
        }
        // The order matters: the repair follows the model bundle, so it sees the private INI as
        // the bundle left it and fills only what is still missing.
        InstApplyModelDefaultBundle(16, 0, ctx);
        InstRepairListEntries(ctx);
        InstSaveUserIniDefaults(name.c_str(), ctx);
      }
      // May be null; the two name writers then fetch the printer's record themselves.
      const PRINTER_INFO_2W* info2 = ctx->ws->supplied_printer;
      // The names are stored last and only after the stamp succeeded. If it fails, the stored name
      // still differs and the next call goes through the whole sequence again.
      if (InstWriteInstallStamp(printer, 1, 2, info2, nullptr)) {
        InstWritePrinterNameValue(printer, info2);
        InstWriteDriverNameValue(printer, info2);
        followed = TRUE;
      }
    }
  }
  UiNoteCall("InstFollowPrinterRename -> %d", followed);
  return followed;
}
