// The bundle's default presets: the refresh of the preset list and the
// import.
#include "common/env/preset_bundle.h"

#include <memory>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_conditions.h"
#include "common/env/presets.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"

namespace {

constexpr WCHAR kSetNameKey[] = u"setname";
constexpr WCHAR kSetCommentKey[] = u"setcomment";
constexpr WCHAR kNoName[] = u"NoName";
// The name part compared when a default preset is looked for in the list.
constexpr size_t kBaseNameMatch = 8;
// EnvSyncFileFromDriverDir: type 1 copies a missing file, type 2 one whose
// last-write time differs (compare mode 0).
constexpr int kSyncWhenMissing = 1;
constexpr int kSyncWhenChanged = 2;

bool IsDrivePath(LPCWSTR path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }

bool HasExtension(LPCWSTR path, LPCWSTR extension) {
  size_t length = 0;
  LPCWSTR ext = EnvGetExtension(path, &length);
  return length == WStrLen(extension) && WStrNICmp(ext, extension, length) == 0;
}

// The name part before the extension, at most `limit` characters.
std::u16string NamePart(LPCWSTR path, size_t limit) {
  LPCWSTR base = EnvGetBaseName(path);
  size_t ext_length = 0;
  LPCWSTR ext = EnvGetExtension(path, &ext_length);
  size_t length = WStrLen(base);
  if (ext_length > 0) length = static_cast<size_t>(ext - base) - 1;
  std::u16string name(base, length < limit ? length : limit);
  for (char16_t& c : name) c = WCharLower(c);
  return name;
}

// A default preset file passes the three tests.
bool PassesTests(LPCWSTR file, StgContext* ctx) {
  return EnvIsFileEnabledForDriver(file, ctx) && EnvCheckFileConditions(file, ctx) &&
         EnvCheckFileStampRule(file, ctx);
}

// The user's copy passes the exact header check in the printer section.
bool CopyHeaderHolds(LPCWSTR copy, StgContext* ctx) {
  const std::u16string section = EnvGetPrinterName(ctx);
  return EnvCheckFileHeader(copy, section.c_str(), kEnvFileRead, ctx, nullptr, nullptr, nullptr,
                            FALSE) != 0;
}

// The expanded, checked reference "Deficonfiles<n>" of the default file;
// empty when missing, not expanding or refused.
std::u16string ReadReference(LPCWSTR default_file, LPCWSTR section, uint32_t n, StgContext* ctx) {
  WCHAR reference[kEnvPathChars] = {};
  EnvReadDefaultFileReference(default_file, section, kEnvDefaultFileKey, n, reference, ctx);
  return reference;
}

enum class AddStep { kAdded, kSkipped, kListFull, kFailed };

// Flag 1 for one default preset (n counts from 1).
AddStep AddToList(LPCWSTR file, LPCWSTR copy, LPCWSTR section, uint32_t n, uint32_t flags,
                  StgContext* ctx, size_t known_count, const EnvKnownPreset* known) {
  WCHAR name[kEnvListTextChars] = {};
  WCHAR comment[kEnvListTextChars] = {};
  EnvReadPresetTitle(file, section, name, comment);
  bool add = false;
  bool repair = false;
  if ((flags & kEnvImportTested) != 0) {
    if (PassesTests(file, ctx)) {
      size_t index = 0;
      if ((flags & kEnvImportFirstInstall) != 0) {
        add = true;
      } else if ((flags & kEnvImportMissingOnly) != 0 && n != 1 &&
                 !EnvFindPresetByBaseName(file, known_count, known, &index)) {
        add = repair = true;
      }
    }
  } else {
    add = EnvIsFileEnabledForDriver(file, ctx) != 0;
  }
  if (add) {
    if (EnvGetPresetCount(ctx) >= kEnvPresetLimit) return AddStep::kListFull;
    // The entry's file was tested above: an entry not added is a failed
    // write of the list (or a file outside the driver's folders).
    if (!EnvAddDefaultPresetEntry(copy, name, comment, 0, ctx)) return AddStep::kFailed;
    if (repair && !CopyHeaderHolds(copy, ctx)) EnvCopySettingsFile(copy, file, 0, ctx);
  }
  if ((flags & kEnvImportRefreshCopy) != 0) EnvCopySettingsFile(copy, file, 0, ctx);
  return add ? AddStep::kAdded : AddStep::kSkipped;
}

// The settings, item states, modified flag and pending word of a context,
// put back when the scope ends.
class ContextKeeper {
 public:
  explicit ContextKeeper(StgContext* ctx)
      : ctx_(ctx),
        block_(StgAllocZeroT<StgSettingsBlock>()),
        states_(StgSaveItemTable(ctx)),
        modified_(ctx->ws->modified),
        pending_(StgGetPendingFlags(ctx)),
        result_(StgGetTransferResult(ctx)) {
    if (block_ != nullptr) StgCopyBlockKeepPointers(block_, ctx->block);
  }
  ~ContextKeeper() {
    if (block_ != nullptr) StgCopyBlockKeepPointers(ctx_->block, block_);
    StgFreeMem(block_);
    StgRestoreItemTable(ctx_, states_);
    ctx_->ws->modified = modified_;
    StgClearPendingFlags(ctx_, ~0u);
    StgAddPendingFlags(ctx_, pending_);
    StgSetTransferResult(ctx_, result_);
  }
  ContextKeeper(const ContextKeeper&) = delete;
  ContextKeeper& operator=(const ContextKeeper&) = delete;
  bool ok() const { return block_ != nullptr; }

 private:
  StgContext* ctx_;
  StgSettingsBlock* block_;
  StgItemSnapshot* states_;
  BOOL modified_;
  uint32_t pending_;
  uint32_t result_;
};

// The preset control's rule raises an alert (the file's settings would be
// refused by the preset page).
bool PresetControlAlerts(StgContext* ctx) {
  const StgSettingControl* map = StgFindSettingControl(kStgIdPresetNo);
  if (map == nullptr) return false;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, map->dialog_id);
  const StgControlDef* control =
      dialog != nullptr ? StgFindControlById(&ctx->tables, dialog, map->control_id) : nullptr;
  if (control == nullptr || control->key == 0) return false;
  const DscNode* node = DscFindNodeByKey(control->key, ctx);
  return node != nullptr && DscFirstNodeAlert(node, ctx) > 0;
}

}  // namespace

BOOL EnvGetDefaultPresetFile(LPWSTR buffer, StgContext* ctx) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  if (!IsDrivePath(ini.c_str())) return FALSE;
  return EnvReadListFilePath(ctx, kEnvDefaultKstKey, buffer, kEnvPathChars);
}

BOOL EnvReadFileKey(LPCWSTR file, LPCWSTR section, LPCWSTR key, LPWSTR buffer) {
  if (file == nullptr || section == nullptr || key == nullptr || buffer == nullptr) return FALSE;
  return EnvIniReadString(section, key, u"", buffer, kEnvPathChars, file) > 0 ? TRUE : FALSE;
}

BOOL EnvHasBatchInstallFile(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->model == nullptr) return FALSE;
  WCHAR ini[kEnvPathChars];
  EnvGetDataFilePath(ini, kEnvPathChars, ctx->model->private_ini_name, ctx);
  if (ini[0] == 0) return FALSE;
  const std::u16string section = EnvGetPrinterName(ctx);
  WCHAR value[kEnvPathChars] = {};
  return EnvReadFileKey(ini, section.c_str(), kEnvBatchInstKstKey, value);
}

BOOL EnvReadPresetTitle(LPCWSTR file, LPCWSTR section, LPWSTR name, LPWSTR comment) {
  if (file == nullptr || section == nullptr || name == nullptr || comment == nullptr) return FALSE;
  // Each holds 259 characters at most, as the bundle writes them.
  constexpr DWORD kTitleChars = kEnvPathChars;
  EnvIniReadString(section, kSetNameKey, u"", name, kTitleChars, file);
  EnvIniReadString(section, kSetCommentKey, u"", comment, kTitleChars, file);
  return TRUE;
}

BOOL EnvFindPresetByBaseName(LPCWSTR file, size_t count, const EnvKnownPreset* entries,
                             size_t* index) {
  if (file == nullptr || entries == nullptr) return FALSE;
  const std::u16string wanted = NamePart(file, kBaseNameMatch);
  for (size_t i = 0; i < count; ++i) {
    if (NamePart(entries[i].path, kBaseNameMatch) != wanted) continue;
    if (index != nullptr) *index = i;
    return TRUE;
  }
  return FALSE;
}

BOOL EnvAddDefaultPresetEntry(LPCWSTR file, LPCWSTR name, LPCWSTR comment, uint32_t flags,
                              StgContext* ctx) {
  if (file == nullptr || ctx == nullptr) return FALSE;
  if ((flags & kEnvImportTested) != 0 && !PassesTests(file, ctx)) return FALSE;
  LPCWSTR shown = name != nullptr && name[0] != 0 ? name : kNoName;
  return StgAddPresetListEntry(ctx, file, shown, comment != nullptr ? comment : u"");
}

BOOL EnvIsPresetFileUsable(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  ContextKeeper keep(ctx);
  if (!keep.ok()) return FALSE;
  EnvRestoreSettingsFromFile(ctx->printer, file, kEnvPresetRestoreFlags, ctx);
  // A file the header check or a lock refuses counts as usable.
  if (StgGetTransferResult(ctx) % 2 == 1) return TRUE;
  return PresetControlAlerts(ctx) ? FALSE : TRUE;
}

BOOL EnvReadDefaultFileReference(LPCWSTR default_file, LPCWSTR section, LPCWSTR key_prefix,
                                 uint32_t n, LPWSTR out, StgContext* ctx) {
  if (out == nullptr) return FALSE;
  out[0] = 0;
  if (key_prefix == nullptr) return FALSE;
  const std::u16string key = key_prefix + Utf8ToUtf16(std::to_string(n));
  WCHAR reference[kEnvPathChars] = {};
  if (!EnvReadFileKey(default_file, section, key.c_str(), reference)) return FALSE;
  if (!EnvExpandFileReference(reference, kEnvPathChars, ctx)) return FALSE;
  return EnvCheckListFilePath(ctx, reference, out, kEnvPathChars);
}

// Flag 2 for one default file: the file from the driver directory and the
// user's copy. The result of the last file handled, at least 1 when a copy
// had to be created.
int EnvInstallDefaultFile(LPCWSTR file, LPCWSTR copy, uint32_t flags, uint32_t copy_flags,
                          StgContext* ctx, LPCWSTR bundle) {
  const bool first = (flags & kEnvImportFirstInstall) != 0;
  int result = EnvSyncFileFromDriverDir(file, nullptr, kSyncWhenChanged, ctx);
  if (!result && first) result = EnvSyncFileFromDriverDir(file, nullptr, kSyncWhenChanged, ctx);
  // A bundle that does not lie in the driver directory (an exported
  // settings package named in "TAVO.ini") brings its default files beside
  // it: one the driver directory lacks is installed from there.
  WCHAR in_driver[kEnvPathChars] = {};
  if (!result && IsDrivePath(bundle) && IsDrivePath(file) &&
      (EnvGetDriverFilePath(in_driver, kEnvPathChars, EnvGetBaseName(file), ctx->printer) ==
           nullptr ||
       in_driver[0] == 0 || !EnvFileExists(in_driver))) {
    std::u16string folder(bundle);
    folder.resize(folder.rfind(u'\\') + 1);
    result = EnvSyncFileFromFolder(file, folder.c_str(), kSyncWhenChanged, 0);
  }
  if (!EnvFileExists(copy)) {
    if (first) result = EnvSyncFileFromDriverDir(copy, nullptr, kSyncWhenMissing, ctx);
    if (!EnvHasPrinterSectionHeader(copy, ctx))
      result = EnvCopySettingsFile(copy, file, copy_flags, ctx);
    if (result == 0 && EnvFileExists(copy)) result = 1;
  } else if ((flags & kEnvImportKeepCopy) == 0) {
    result = EnvCopySettingsFile(copy, file, copy_flags, ctx);
  }
  return result;
}

int EnvImportPresetList(LPCWSTR default_file, LPCWSTR section, uint32_t flags, StgContext* ctx,
                        size_t known_count, const EnvKnownPreset* known) {
  if (default_file == nullptr || section == nullptr || ctx == nullptr || ctx->ws == nullptr)
    return 0;
  EnvGlobalMutexHold hold(ctx);
  const bool add = (flags & kEnvImportAdd) != 0;
  const bool first_tested = (flags & (kEnvImportFirstInstall | kEnvImportTested)) ==
                            (kEnvImportFirstInstall | kEnvImportTested);
  if (add && (flags & kEnvImportMissingOnly) == 0 && !first_tested) StgClearPresetList(ctx);
  const INT count = EnvIniReadInt(section, kEnvDefaultCountKey, 0, default_file);
  if (count <= 0) return 1;
  if (!IsDrivePath(std::u16string(EnvGetPrivateIniPath(ctx)).c_str())) return 0;
  const uint32_t total = static_cast<uint32_t>(count) < kEnvDefaultFileLimit
                             ? static_cast<uint32_t>(count)
                             : kEnvDefaultFileLimit;
  int result = 1;
  bool listed = true;
  for (uint32_t n = 1; n <= total; ++n) {
    const std::u16string file = ReadReference(default_file, section, n, ctx);
    if (file.empty()) continue;
    WCHAR copy[kEnvPathChars];
    if (!EnvBuildUserKsrPath(copy, file.c_str(), kEnvPathChars, ctx)) continue;
    if (add) {
      const AddStep step = AddToList(file.c_str(), copy, section, n, flags, ctx, known_count, known);
      if (step == AddStep::kListFull) return listed ? result : 0;
      listed = listed && step != AddStep::kFailed;
    }
    if ((flags & kEnvImportInstall) != 0)
      result = EnvInstallDefaultFile(file.c_str(), copy, flags, 0, ctx, default_file);
    if ((flags & kEnvImportDeleteCopy) != 0) EnvDeleteFile(copy);
  }
  // A list entry that could not be added fails the import (and writes no
  // mark, so a later start imports again).
  if (!listed) {
    EnvLogUnwritten(u"a default preset's list entry", EnvGetPrivateIniPath(ctx));
    return 0;
  }
  // The mark keeps a later start from importing the defaults again: an
  // import whose mark cannot be written has failed.
  if ((flags & kEnvImportFirstInstall) != 0 && result != 0 &&
      !EnvWriteIniInt(default_file, section, 1, kEnvInstallDoneKey))
    return 0;
  return result;
}

BOOL EnvPlanPresetRefresh(StgContext* ctx, EnvPresetRefreshPlan* plan) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || plan == nullptr)
    return FALSE;
  EnvGlobalMutexHold hold(ctx);
  // The list as it stands.
  const uint32_t count = EnvGetPresetCount(ctx);
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string list_section = EnvGetListSectionName(ctx);
  std::vector<EnvKnownPreset> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    EnvKnownPreset& e = entries[i];
    WCHAR key[kEnvListKeyChars];
    const int n = static_cast<int>(i);
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath);
    EnvIniReadString(list_section.c_str(), key, u"", e.path, kEnvPathChars, ini.c_str());
    EnvReplaceExtension(e.ksd, kEnvPathChars, e.path, u"ksd");
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyName);
    EnvIniReadString(list_section.c_str(), key, u"", e.name, kEnvListTextChars, ini.c_str());
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyComment);
    EnvIniReadString(list_section.c_str(), key, u"", e.comment, kEnvListTextChars, ini.c_str());
    e.drop = false;
  }

  WCHAR kst[kEnvPathChars];
  if (!EnvGetDefaultPresetFile(kst, ctx)) return FALSE;
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  const INT defaults = EnvIniReadInt(language.c_str(), kEnvDefaultCountKey, 0, kst);
  if (defaults <= 0) return FALSE;
  const uint32_t total = static_cast<uint32_t>(defaults) < kEnvDefaultFileLimit
                             ? static_cast<uint32_t>(defaults)
                             : kEnvDefaultFileLimit;
  std::vector<std::u16string> references;
  for (uint32_t n = 1; n <= total; ++n) {
    std::u16string file = ReadReference(kst, language.c_str(), n, ctx);
    // One reference that does not expand stops the refresh with no change.
    if (file.empty()) return FALSE;
    references.push_back(std::move(file));
  }

  plan->drops = false;
  for (EnvKnownPreset& e : entries) {
    // An entry naming a file outside the driver's folders is not read; it
    // goes (the list writer would refuse it as well).
    WCHAR checked[kEnvPathChars];
    if (!EnvCheckListFilePath(ctx, e.path, checked, kEnvPathChars)) {
      e.drop = true;
      plan->drops = true;
      continue;
    }
    WStrCopy(e.path, kEnvPathChars, checked);
    EnvReplaceExtension(e.ksd, kEnvPathChars, e.path, u"ksd");
    size_t length = 0;
    EnvGetExtension(e.path, &length);
    if (HasExtension(e.path, u"ksr")) {
      bool matches = false;
      for (const std::u16string& r : references)
        matches = matches || WStrICmp(EnvGetBaseName(e.ksd), EnvGetBaseName(r.c_str())) == 0;
      e.drop =
          matches && !(EnvCheckFileConditions(e.path, ctx) && EnvCheckFileStampRule(e.path, ctx));
    } else if (length > 0) {
      e.drop = !EnvIsPresetFileUsable(e.path, ctx);
    }
    plan->drops = plan->drops || e.drop;
  }
  plan->entries = std::move(entries);
  plan->bundle = kst;
  plan->language = language;
  return TRUE;
}

int EnvApplyPresetRefresh(StgContext* ctx, const EnvPresetRefreshPlan& plan) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || plan.bundle.empty())
    return 0;
  EnvGlobalMutexHold hold(ctx);
  // The kept entries replace the list in one write: a kill never leaves a
  // shortened list behind.
  std::vector<EnvKnownPreset> kept;
  std::vector<EnvListEntryText> texts;
  for (const EnvKnownPreset& e : plan.entries)
    if (!e.drop) kept.push_back(e);
  for (const EnvKnownPreset& e : kept) texts.push_back({e.path, e.name, e.comment});
  if (!EnvWritePresetList(ctx, texts.data(), texts.size())) return 0;
  return EnvImportPresetList(plan.bundle.c_str(), plan.language.c_str(), kEnvImportRefreshFlags,
                             ctx, kept.size(), kept.data());
}

int EnvInstallDefaultPresets(StgContext* ctx, bool* failed) {
  if (failed != nullptr) *failed = false;
  if (ctx == nullptr) return 0;
  EnvGlobalMutexHold hold(ctx);
  EnvPresetRefreshPlan plan;
  if (!EnvPlanPresetRefresh(ctx, &plan)) return 0;
  const int result = EnvApplyPresetRefresh(ctx, plan);
  if (failed != nullptr) *failed = result == 0;
  return result;
}
