/*
 * Moves a printer's stored lists and settings into the per-user private INI and its folder. The
 * sources are the common copy, per-user entries that still point into the common folder, and the
 * old LocalAppDataLow folder. The three INI moves work alike: resolve the INI paths and the
 * printer's section, rewrite a listed path to the same base name in the user folder, then copy the
 * needed sections of the file it named. Loops are bounded by clamped counts, and a section that
 * cannot be copied is logged while the rest goes on. The two correction steps end by writing a
 * done mark into the user INI.
 */
#include "ui64/setup/inst_migrate.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_store.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/sys_locks.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_language.h"
#include "ui64/setup/inst_bundle.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_printer_ini.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

// Default answer for a key that is not there. At 9 characters it fits the 16-character buffer of
// InstIniHasKey; a text too long for that buffer would be cut and never compare equal.
constexpr WCHAR kMissing[] = u"\x1\x2missing";
constexpr WCHAR kConditionSection[] = u"condition";
constexpr WCHAR kDisableSection[] = u"disable";
constexpr WCHAR kPrinterInformationSection[] = u"PrinterInformation";
constexpr WCHAR kJobMergePathKey[] = u"DrvDefJobMergePath";
constexpr WCHAR kPreviewPathKey[] = u"DrvDefPreviewPath";
constexpr WCHAR kDefaultQualityCountKey[] = u"NumDefqualityfiles";
constexpr WCHAR kDefaultQualityFileKey[] = u"Defqualityfiles";
constexpr WCHAR kSysdirMacro[] = u"%sysdir%";
constexpr uint32_t kCreateForMigration = 0x301;
constexpr int kSettingsClassPrinterWide = 3;
// Bounds of counts read from an old INI or a bundle (outside input).
constexpr int kSectionCountLimit = 256;
constexpr int kBundleFileLimit = 1024;

// A missing key and an empty one both give an empty text; where the difference matters,
// InstIniHasKey is asked first.
std::u16string ReadText(LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  WCHAR value[kEnvPathChars] = {};
  EnvIniReadString(section, key, u"", value, kEnvPathChars, file);
  return value;
}

// With a limit of 256, a stored -3 gives 0 and 5000 gives 256, so the result can drive a loop
// directly.
int ReadCount(LPCWSTR file, LPCWSTR section, LPCWSTR key, int limit) {
  return std::clamp(EnvIniReadInt(section, key, 0, file), 0, limit);
}

// A failed write is logged here, so callers may go on without looking at the answer; just the
// final mark of InstCorrectTsIni depends on it.
bool Write(LPCWSTR file, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (EnvIniWriteString(section, key, value, file)) return true;
  EnvLogUnwritten(key, file);
  return false;
}

// The folder of a path without its final "\"; empty when it has none.
std::u16string FolderPart(std::u16string_view path) {
  // For a folder given with its final "\" this only trims it: "C:\a\" gives "C:\a". ListFileFolder
  // and InstCorrectLocalLowData use it that way before creating the folder.
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, slash));
}

// The whole text when there is no separator, and empty when the path ends in one: "C:\a\b.ksd"
// gives "b.ksd", "C:\a\" gives "".
std::u16string BasePart(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// A folder given with its final "\" compared with one without.
bool SameFolder(std::u16string_view folder, std::u16string_view with_slash) {
  // Only the second argument is trimmed; the first must come without a final "\", as FolderPart
  // returns it. Case is ignored.
  std::u16string_view trimmed = with_slash;
  while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.remove_suffix(1);
  return WStrIEqual(folder, trimmed);
}

// The path with its extension (after the last "." of the name) replaced.
std::u16string WithExtension(std::u16string_view path, std::u16string_view extension) {
  // A dot counts only behind the last separator, so a dot in a folder name is kept: "C:\a.b\c"
  // with "ksd" becomes "C:\a.b\c.ksd", while "C:\a\c.x" becomes "C:\a\c.ksd".
  const size_t dot = path.rfind(u'.');
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string out(path);
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash))
    out.resize(dot);
  out += u'.';
  out += extension;
  return out;
}

// Sections are copied one by one; a failure is logged and does not stop the ones after it.
void CopySections(LPCWSTR from, LPCWSTR to, std::initializer_list<LPCWSTR> sections) {
  for (LPCWSTR section : sections)
    if (!InstCopyIniSection(from, to, section))
      InstLogLine("section %s not moved to %s", Utf16ToUtf8(section).c_str(),
                  Utf16ToUtf8(to).c_str());
}

// Both INI copies hold the printer's entries under the same section name. The folder fields must
// keep their final "\", because base names are appended to them without a separator.
struct Copies {
  WCHAR common[kEnvPathChars] = {};
  WCHAR common_folder[kEnvPathChars] = {};
  WCHAR user[kEnvPathChars] = {};
  WCHAR user_folder[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
};

// Stops at the first part that cannot be found, leaving the later fields empty, so the struct is
// usable only after a true answer.
bool Locate(HANDLE printer, const PRINTER_INFO_2W* info2, Copies* c) {
  return InstGetSectionFor(printer, info2, c->section, kEnvSectionChars) &&
         InstGetPrinterPrivateIniPath(printer, info2, kInstIniCommon, c->common,
                                      c->common_folder) &&
         InstGetPrinterPrivateIniPath(printer, info2, kInstIniPerUser, c->user, c->user_folder);
}

// The target folder of the list files (without final "\"): the per-user
// folder, before NT 5 "halvo\_tavo\<data folder name>" in the System
// directory, each folder made and opened.
std::u16string ListFileFolder(HANDLE printer) {
  if (EnvIsNt5OrLater()) {
    WCHAR ini[kEnvPathChars] = {};
    WCHAR folder[kEnvPathChars] = {};
    if (!InstGetPrinterPrivateIniPath(printer, nullptr, kInstIniPerUser, ini, folder)) return {};
    std::u16string dir = FolderPart(folder);
    InstCreateDirectory(dir.c_str());
    return dir;
  }
  WCHAR system[kEnvPathChars] = {};
  WCHAR data[kEnvPathChars] = {};
  const UINT n = EnvGetSystemDirectory(system, kEnvPathChars);
  // A length of 0 or one that does not fit the buffer counts as failure. The empty folder returned
  // then makes the caller copy nothing.
  if (n == 0 || n >= kEnvPathChars ||
      EnvGetDataDirectoryByPrinter(data, kEnvPathChars, printer) == 0)
    return {};
  std::u16string dir = system;
  // The path grows one level per turn because each folder must exist before its DACL is set and
  // before the next one can be made in it.
  for (const std::u16string& part :
       {std::u16string(u"halvo"), std::u16string(kEnvTavoFolder), BasePart(data)}) {
    dir += u'\\';
    dir += part;
    InstCreateDirectory(dir.c_str());
    InstApplyOpenDacl(dir.c_str(), kInstWalkFolderAlone);
  }
  return dir;
}

// Copies the files of one list of the common copy into `folder`.
void CopyListFiles(LPCWSTR common, LPCWSTR section, const std::u16string& folder, bool presets) {
  const int count = presets ? ReadCount(common, section, kEnvPresetCountKey, kEnvPresetLimit)
                            : ReadCount(common, section, kEnvQualityCountKey, kEnvQualityLimit);
  for (int n = 0; n < count; ++n) {
    // An index whose key cannot be formatted is skipped, and the later ones are still tried.
    WCHAR key[kEnvListKeyChars] = {};
    if (presets ? !EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath)
                : !EnvFormatQualityKey(key, kEnvListKeyChars, n))
      continue;
    const std::u16string listed = ReadText(common, section, key);
    if (listed.empty()) continue;
    // The file copied is not the listed one but its neighbour with the package extension: a preset
    // listed as "C:\d\one.x" is copied from "C:\d\one.ksd" to "one.ksd" in the target folder.
    const std::u16string source = WithExtension(listed, presets ? u"ksd" : u"ksq");
    const std::u16string base = BasePart(source);
    if (base.empty()) continue;
    const std::u16string target = folder + u'\\' + base;
    InstCopyFileIfNeeded(target.c_str(), source.c_str(), 2);
  }
}

std::u16string UserFile(const Copies& c, std::u16string_view old_file) {
  return std::u16string(c.user_folder) + BasePart(old_file);
}

// The default-file references of a bundle's language section that carry
// "%sysdir%", as base names.
void CopySysdirDefaults(LPCWSTR bundle, LPCWSTR language, const std::u16string& old_folder,
                        LPCWSTR user_folder) {
  const struct {
    LPCWSTR count;
    LPCWSTR file;
  } lists[] = {{kEnvDefaultCountKey, kEnvDefaultFileKey},
               {kDefaultQualityCountKey, kDefaultQualityFileKey}};
  for (const auto& list : lists) {
    const int count = ReadCount(bundle, language, list.count, kBundleFileLimit);
    // These keys are numbered from 1, unlike the preset and quality lists, which start at 0; a
    // count of 2 reads the keys ending in 1 and 2.
    for (int i = 1; i <= count; ++i) {
      const std::u16string key = std::u16string(list.file) + Utf8ToUtf16(std::to_string(i));
      const std::u16string value = ReadText(bundle, language, key.c_str());
      // References without the macro do not depend on the System folder and are left alone.
      if (value.find(kSysdirMacro) == std::u16string::npos) continue;
      const std::u16string name = InstSysdirBaseName(value);
      if (name.empty()) {
        InstLogLine("default file %s refused", Utf16ToUtf8(value).c_str());
        continue;
      }
      const std::u16string source = old_folder + u'\\' + name;
      const std::u16string target = std::u16string(user_folder) + name;
      // FALSE lets the copy replace a file of that name already in the user folder.
      if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
        InstLogLine("default file %s not copied", Utf16ToUtf8(source).c_str());
    }
  }
}

}  // namespace

// Tells a key that is present but empty from one that is missing, which ReadText cannot do. A
// value longer than the buffer is cut but still differs from the default, so it counts as present.
bool InstIniHasKey(LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  WCHAR value[16] = {};
  EnvIniReadString(section, key, kMissing, value, 16, file);
  return WStrCmp(value, kMissing) != 0;
}

// An empty source section answers TRUE without writing, so the target's section stays as it was. A
// caller that must know whether anything was moved has to check the body itself, as
// InstCorrectLocalLowData does.
BOOL InstCopyIniSection(LPCWSTR from, LPCWSTR to, LPCWSTR section) {
  std::u16string body;
  if (!EnvIniReadSection(section, from, &body)) return FALSE;
  if (body.empty()) return TRUE;
  return EnvIniReplaceSectionKeys(
      section, [](std::u16string_view) { return true; }, body, to);
}

// Takes what follows the last "%" and drops leading "\": "%sysdir%\a.kst" gives "a.kst". What is
// left must be a bare name. "%sysdir%\..\a.kst" leaves "..\a.kst", which still holds a separator
// and gives an empty text; a ":" is refused as well. The caller joins the result to folder paths,
// so an accepted name cannot lead out of them.
std::u16string InstSysdirBaseName(std::u16string_view reference) {
  const size_t percent = reference.rfind(u'%');
  std::u16string_view name =
      percent == std::u16string_view::npos ? reference : reference.substr(percent + 1);
  while (!name.empty() && name.front() == u'\\') name.remove_prefix(1);
  if (name.empty() || name == u"." || name == u".." ||
      name.find_first_of(u"\\/:") != std::u16string_view::npos)
    return {};
  return std::u16string(name);
}

BOOL InstCopyListFilesToPrinterFolder(HANDLE printer) {
  BOOL answer = FALSE;
  // A recorded answer replaces the work entirely: no folder is made and no file is copied.
  if (const std::optional<BOOL> recorded = UiRecordedAnswer(&UiCallRecord::copy_list_files)) {
    answer = *recorded;
  } else {
    const std::u16string folder = ListFileFolder(printer);
    const EnvGlobalMutexHold hold(nullptr);
    WCHAR common[kEnvPathChars] = {};
    WCHAR section[kEnvSectionChars] = {};
    InstGetPrinterNameForSection(printer, section, kEnvSectionChars);
    if (InstGetPrinterPrivateIniPath(printer, nullptr, kInstIniCommon, common, nullptr) &&
        section[0] != 0) {
      // TRUE means that the common INI and the printer's section were found. It says nothing about
      // the files: a missing target folder or a failed copy does not change it.
      answer = TRUE;
      if (!folder.empty()) {
        CopyListFiles(common, section, folder, true);
        CopyListFiles(common, section, folder, false);
      }
    }
  }
  UiNoteCall("InstCopyListFilesToPrinterFolder -> %d", answer);
  return answer;
}

BOOL InstMigratePrinterIniEntries(HANDLE printer, const PRINTER_INFO_2W* info2,
                                  const DRIVER_INFO_3W* info3) {
  BOOL answer = 0;
  if (const std::optional<BOOL> recorded = UiRecordedAnswer(&UiCallRecord::migrate_ini_entries)) {
    answer = *recorded;
  } else if (info2 != nullptr) {
    // The steps sit in a lambda so that each early return still passes through the UiNoteCall at
    // the end.
    answer = [&]() -> BOOL {
      Copies c;
      // 1 is answered only here, when the paths or the section cannot be found; the later exits
      // all answer 0.
      if (!Locate(printer, info2, &c)) return 1;
      const EnvGlobalMutexHold hold(nullptr);
      const std::u16string bundle = ReadText(c.common, c.section, kEnvDefaultKstKey);
      // Without a bundle path, or below without a batch path, the migration ends before the preset
      // and quality lists are reached. A bundle path found before that stays written.
      if (bundle.empty()) return 0;
      Write(c.user, c.section, kEnvDefaultKstKey, bundle.c_str());
      const std::u16string batch = ReadText(c.common, c.section, kEnvBatchInstKstKey);
      if (batch.empty()) return 0;
      Write(c.user, c.section, kEnvBatchInstKstKey, batch.c_str());
      // From here to UiDestroyContext there is no return; one added in between would leak the
      // context.
      StgContext* ctx = UiCreateContextWithDriverInfo(printer, printer, 0, kCreateForMigration,
                                                      kStgModeUi, info2, info3);
      if (ctx == nullptr) {
        InstLogLine("no context to migrate the bundle");
        return 0;
      }
      WCHAR checked[kEnvPathChars] = {};
      // The loads use the path the check filled in, not the raw INI text. A refused bundle costs
      // only its settings, sizes and stamps; the lists below are still migrated.
      if (EnvCheckListFilePath(ctx, bundle.c_str(), checked, kEnvPathChars)) {
        LPCWSTR language = EnvGetLanguageSectionName(ctx);
        InstLoadBundleSettings(checked, language, ctx);
        InstLoadBundleFreeSizes(checked, language, ctx);
        InstLoadBundleStamps(checked, language, ctx);
        // Must follow the three loads, since it stores what they put into the context.
        EnvWriteSettingsClass(printer, ctx, kSettingsClassPrinterWide, 0);
      } else {
        InstLogLine("bundle %s refused", Utf16ToUtf8(bundle).c_str());
      }
      // Copies a list entry's extra text only if the key exists, so an empty name arrives as an
      // empty name and a missing one stays missing.
      const auto copy_name = [&](LPCWSTR key, LPCWSTR suffix) {
        const std::u16string name_key = std::u16string(key) + suffix;
        if (InstIniHasKey(c.common, c.section, name_key.c_str()))
          Write(c.user, c.section, name_key.c_str(),
                ReadText(c.common, c.section, name_key.c_str()).c_str());
      };
      for (const bool presets : {true, false}) {
        LPCWSTR count_key = presets ? kEnvPresetCountKey : kEnvQualityCountKey;
        const int count =
            ReadCount(c.common, c.section, count_key, presets ? kEnvPresetLimit : kEnvQualityLimit);
        // The clamped count is stored, not the one read, so the user copy never announces more
        // entries than the loop below handles.
        Write(c.user, c.section, count_key, Utf8ToUtf16(std::to_string(count)).c_str());
        for (int n = 0; n < count; ++n) {
          WCHAR key[kEnvListKeyChars] = {};
          if (presets ? !EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath)
                      : !EnvFormatQualityKey(key, kEnvListKeyChars, n))
            continue;
          const std::u16string old_file = ReadText(c.common, c.section, key);
          // An entry without a path has no file to move, but its name and comment are still copied
          // to keep the slot.
          if (!old_file.empty()) {
            const std::u16string new_file = UserFile(c, old_file);
            Write(c.user, c.section, key, new_file.c_str());
            // A preset file also carries its condition and disable sections; for a quality file
            // the printer's section is enough.
            if (presets)
              CopySections(old_file.c_str(), new_file.c_str(),
                           {c.section, kConditionSection, kDisableSection});
            else
              CopySections(old_file.c_str(), new_file.c_str(), {c.section});
          }
          copy_name(key, u"Name");
          if (presets) copy_name(key, u"Comment");
        }
      }
      UiDestroyContext(ctx, kStgReleaseFreeNow);
      return 0;
    }();
  }
  UiNoteCall("InstMigratePrinterIniEntries -> %d", answer);
  return answer;
}

// Answers 0 when done or without printer information, 1 when the paths cannot be found, and 3 when
// a list entry is unusable or the last writes fail. An early 3 keeps the entries already
// rewritten. A later run passes over those, because their folder is no longer the common one.
int InstCorrectTsIni(HANDLE printer, const PRINTER_INFO_2W* info2) {
  if (info2 == nullptr) return 0;
  Copies c;
  if (!Locate(printer, info2, &c)) return 1;
  for (const bool presets : {true, false}) {
    const int count = presets ? ReadCount(c.user, c.section, kEnvPresetCountKey, kEnvPresetLimit)
                              : ReadCount(c.user, c.section, kEnvQualityCountKey, kEnvQualityLimit);
    for (int n = 0; n < count; ++n) {
      WCHAR key[kEnvListKeyChars] = {};
      if (presets ? !EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath)
                  : !EnvFormatQualityKey(key, kEnvListKeyChars, n))
        return 3;
      const std::u16string file = ReadText(c.user, c.section, key);
      const std::u16string folder = FolderPart(file);
      const std::u16string name_key = std::u16string(key) + u"Name";
      // An entry must have a path with a folder and a "Name" key; the name itself may be empty, as
      // only the key's presence is tested.
      if (file.empty() || folder.empty() || !InstIniHasKey(c.user, c.section, name_key.c_str()))
        return 3;
      // Only entries that still point into the common folder are moved; files kept elsewhere stay
      // where they are.
      if (!SameFolder(folder, c.common_folder)) continue;
      const std::u16string new_file = UserFile(c, file);
      Write(c.user, c.section, key, new_file.c_str());
      if (presets)
        CopySections(file.c_str(), new_file.c_str(),
                     {c.section, kConditionSection, kDisableSection});
      else
        CopySections(file.c_str(), new_file.c_str(), {c.section});
    }
  }
  // Comes before the mark, so a failure here leaves the mark unwritten.
  if (!InstWriteDefaultFolders(printer)) return 3;
  return Write(c.user, c.section, kInstTsIniDoneKey, u"1") ? 0 : 3;
}

// FALSE only when the section or the user INI cannot be found; having nothing to move still
// answers TRUE.
BOOL InstCorrectLocalLowData(HANDLE printer, const PRINTER_INFO_2W* info2) {
  WCHAR user[kEnvPathChars] = {};
  WCHAR user_folder[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
  if (!InstGetSectionFor(printer, info2, section, kEnvSectionChars) ||
      !InstGetPrinterPrivateIniPath(printer, info2, kInstIniPerUser, user, user_folder))
    return FALSE;
  LPCWSTR language = UiGetLanguageCodeForLocale(printer);
  // The printer's section and the language section each have their own mark, so one half can be
  // pending while the other is already done.
  const bool printer_pending = EnvIniReadInt(section, kInstLocalLowDoneKey, 0, user) == 0;
  const bool language_pending = EnvIniReadInt(language, kInstLocalLowDoneKey, 0, user) == 0;
  if (!printer_pending && !language_pending) return TRUE;
  InstCreateDirectory(FolderPart(user_folder).c_str());
  WCHAR low[kEnvPathChars] = {};
  if (InstGetLocalLowFolder(low, kEnvPathChars)) {
    const std::u16string old_folder = std::u16string(low) + u'\\' + kEnvTavoFolder;
    const std::u16string old_ini = old_folder + u'\\' + StgGetBuiltinModelInfo().private_ini_name;
    std::u16string body;
    // The conditions run in order and the copy comes last. The body is tested for being empty
    // because InstCopyIniSection answers TRUE for an empty section, and the follow-up steps should
    // run only when entries really arrived.
    const bool printer_moved = printer_pending &&
                               EnvIniReadSection(section, old_ini.c_str(), &body) &&
                               !body.empty() && InstCopyIniSection(old_ini.c_str(), user, section);
    const bool language_moved =
        language_pending && EnvIniReadSection(language, old_ini.c_str(), &body) && !body.empty() &&
        InstCopyIniSection(old_ini.c_str(), user, language);
    if (printer_moved) {
      for (const bool presets : {true, false}) {
        // The count comes from the old INI, but the paths are read from the user INI, which the
        // section copy has just filled.
        const int count =
            presets ? ReadCount(old_ini.c_str(), section, kEnvPresetCountKey, kEnvPresetLimit)
                    : ReadCount(old_ini.c_str(), section, kEnvQualityCountKey, kEnvQualityLimit);
        for (int n = 0; n < count; ++n) {
          WCHAR key[kEnvListKeyChars] = {};
          if (presets ? !EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath)
                      : !EnvFormatQualityKey(key, kEnvListKeyChars, n))
            continue;
          const std::u16string file = ReadText(user, section, key);
          // Paths outside the old folder are the user's own choice of place and are not rewritten.
          if (file.empty() || !WStrIEqual(FolderPart(file), old_folder)) continue;
          const std::u16string new_file = std::u16string(user_folder) + BasePart(file);
          Write(user, section, key, new_file.c_str());
          if (presets)
            CopySections(file.c_str(), new_file.c_str(),
                         {section, kDisableSection, kConditionSection});
          else
            CopySections(file.c_str(), new_file.c_str(), {section, kDisableSection});
        }
      }
      for (LPCWSTR key : {kJobMergePathKey, kPreviewPathKey}) {
        const std::u16string path = ReadText(user, section, key);
        // The prefix ends in "\" so that a neighbouring folder whose name merely begins the same
        // does not match. The size test before the comparison also excludes a path that is just
        // the prefix.
        const std::u16string prefix = old_folder + u'\\';
        if (path.size() <= prefix.size() || !WStrIEqual(path.substr(0, prefix.size()), prefix))
          continue;
        const std::u16string moved = std::u16string(user_folder) + BasePart(path);
        Write(user, section, key, moved.c_str());
      }
    }
    if (language_moved) {
      std::vector<std::u16string> sections{kPrinterInformationSection};
      const struct {
        LPCWSTR count;
        LPCWSTR prefix;
      } groups[] = {{u"StampCount", u"Stamp"},
                    {u"FreeSizeCount", u"FreeSize"},
                    {u"CmmCount", u"ColorMatching"}};
      // Section names are built from prefix, index and language: a StampCount of 2 adds "Stamp0"
      // and "Stamp1", each followed by the language section's name.
      for (const auto& group : groups) {
        const int count = ReadCount(old_ini.c_str(), language, group.count, kSectionCountLimit);
        for (int i = 0; i < count; ++i)
          sections.push_back(std::u16string(group.prefix) + Utf8ToUtf16(std::to_string(i)) +
                             language);
      }
      for (const std::u16string& name : sections)
        CopySections(old_ini.c_str(), user, {name.c_str()});
      // Read from the user INI, so a bundle path that the printer half has just moved is seen
      // here.
      const std::u16string bundle = ReadText(user, section, kEnvDefaultKstKey);
      if (!bundle.empty()) CopySysdirDefaults(bundle.c_str(), language, old_folder, user_folder);
    }
  } else {
    InstLogLine("no LocalAppDataLow folder: nothing moved");
  }
  // The marks are written last, after the copies into the same sections, and also when nothing was
  // found to move, so the search is not repeated on the next call.
  if (printer_pending) Write(user, section, kInstLocalLowDoneKey, u"1");
  if (language_pending) Write(user, language, kInstLocalLowDoneKey, u"1");
  return TRUE;
}
