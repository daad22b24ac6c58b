// `tavo presets` and `tavo quality`: the printer's preset list and quality
// list in the private INI, through the stores' list writers, the preset and
// quality apply and the bundle refresh.
//   presets list|install|save|apply|delete, quality list|save|apply|delete
// Deleting has no step of its own in the driver: the other entries are
// written again in their order as one rewrite of the list (the files stay).
// Every read, change and write of a list holds the machine-wide mutex.
// Files named by a list must lie inside the driver's folders; a refused
// path or a full list is one error line with nothing written.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/quality_sets.h"
#include "common/env/settings_file.h"
#include "common/env/store_undo.h"
#include "common/stg/context.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// A preset file holds the preset-marked settings, in the printer's section.
constexpr uint32_t kPresetSaveFlags = kEnvFileDriverSection | kEnvFilePreset;

struct ListEntry {
  std::u16string path;
  std::u16string name;
  std::u16string comment;
};

// Fields stay on one line: control characters as \xNN.
std::string Field(const std::u16string& text) { return OneLine(Utf16ToUtf8(text)); }

std::u16string ReadKey(StgContext* ctx, const std::u16string& key, size_t capacity) {
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  std::vector<WCHAR> value(capacity, 0);
  EnvIniReadString(section.c_str(), key.c_str(), u"", value.data(), static_cast<DWORD>(capacity),
                   ini.c_str());
  return value.data();
}

std::vector<ListEntry> ReadPresets(StgContext* ctx) {
  std::vector<ListEntry> entries;
  const uint32_t count = EnvGetPresetCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR key[kEnvListKeyChars];
    ListEntry e;
    const int n = static_cast<int>(i);
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath);
    e.path = ReadKey(ctx, key, kEnvPathChars);
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyName);
    e.name = ReadKey(ctx, key, kEnvListTextChars);
    EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyComment);
    e.comment = ReadKey(ctx, key, kEnvListTextChars);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<ListEntry> ReadQualitySets(StgContext* ctx) {
  std::vector<ListEntry> entries;
  const uint32_t count = EnvGetQualityCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR key[kEnvListKeyChars];
    EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(i));
    ListEntry e;
    e.path = ReadKey(ctx, key, kEnvPathChars);
    e.name = ReadKey(ctx, std::u16string(key) + u"Name", kEnvListTextChars);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string PresetLine(size_t n, const ListEntry& e) {
  return std::to_string(n) + "\t" + Field(e.name) + "\t" + Field(e.comment) + "\t" + Field(e.path);
}
std::string QualityLine(size_t n, const ListEntry& e) {
  return std::to_string(n) + "\t" + Field(e.name) + "\t" + Field(e.path);
}

void PrintPresets(StgContext* ctx) {
  const std::vector<ListEntry> entries = ReadPresets(ctx);
  std::printf("count %zu\n", entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    std::printf("%s\n", PresetLine(i, entries[i]).c_str());
}
void PrintQualitySets(StgContext* ctx) {
  const std::vector<ListEntry> entries = ReadQualitySets(ctx);
  std::printf("count %zu\n", entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    std::printf("%s\n", QualityLine(i, entries[i]).c_str());
}

// The entry number N of a command in *out: kExitOk; a word that is no
// number is a usage error, a negative one a refusal. Whether the entry is
// there is the list's count to say, not its capacity.
int EntryNumber(const char* command, const std::string& text, uint64_t* out) {
  int64_t n = 0;
  if (!ParseNumber(text, &n)) return UsageError(command, "bad entry number: " + text);
  if (n < 0) return Fail("no entry " + text + ": entries are numbered from 0");
  *out = static_cast<uint64_t>(n);
  return kExitOk;
}

// The checked, canonical PATH of a save, or the error line. The driver's
// own files are never a target.
std::string CheckedSavePath(const PrinterSession& session, const std::string& path,
                            std::u16string* out) {
  WCHAR checked[kEnvPathChars];
  if (!EnvCheckListFilePath(session.ctx(), Utf8ToUtf16(path).c_str(), checked, kEnvPathChars))
    return "'" + path +
           "' is refused: a listed file must lie in the driver, data or per-user folder";
  if (std::string error = RefuseDriverFile(session.handle(), checked); !error.empty()) return error;
  *out = checked;
  return "";
}

// Notes in `before`, a record just opened, the file a list's save writes
// as it is before the save (or that there is none), to be put back when
// the entry cannot be added after it. The save's own writes are not noted.
void NoteFileBeforeSave(const std::u16string& file, EnvStoreUndo* before) {
  EnvStoreUndoNoteFile(file.c_str());
  before->StopNoting();
}

// The error line of a list of the printer's private INI that could not be
// written, with why ("the file is read-only").
std::string ListWriteFailure(StgContext* ctx, const std::string& list) {
  return WriteFailure(list, EnvGetPrivateIniPath(ctx));
}

// The error line of a list's save that failed; the file is put back as it
// was, as far as the save wrote it.
std::string SaveFailure(EnvStoreUndo* before, const std::string& what, const std::u16string& file) {
  const std::string error = WriteFailure(what, file);
  before->Undo();
  return error;
}

// The error line of a list whose entry could not be added after its file
// was saved. What the entry wrote before it failed (`entry`) and the file
// (`file`) are put back as they were, a new file removed, so the command
// that fails leaves nothing it made; a file that cannot be is named.
std::string ListFailure(StgContext* ctx, EnvStoreUndo* entry, EnvStoreUndo* file,
                        const std::string& list, const std::string& path) {
  std::string error = ListWriteFailure(ctx, list);
  entry->Undo();
  if (!file->Undo()) error += "; '" + path + "' stays as saved";
  return error;
}

// Applies entry n through `apply` and writes the devmode; the lines of the
// settings that changed. One error line when the file gives no settings.
int ApplyEntry(const Args& args, const char* command, const char* what,
               uint32_t (*count)(StgContext*), BOOL (*apply)(StgContext*, int),
               std::u16string (*file_of)(StgContext*, uint32_t)) {
  std::optional<uint64_t> n = 0u;
  if (int rc = EntryNumber(command, args.positional[0], &*n); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const uint32_t entries = count(ctx);
  if (*n >= entries)
    return Fail("no " + std::string(what) + " " + std::to_string(*n) + " (count " +
                std::to_string(entries) + ")");
  // An entry naming a file outside the driver's folders is refused here:
  // the driver would quietly take the first entry's file instead.
  const std::u16string file = file_of(ctx, static_cast<uint32_t>(*n));
  WCHAR checked[kEnvPathChars];
  if (!EnvCheckListFilePath(ctx, file.c_str(), checked, kEnvPathChars))
    return Fail(std::string(what) + " " + std::to_string(*n) + ": '" + Field(file) +
                "' is refused: a listed file must lie in the driver, data or per-user folder");
  // The devmode as it would be written without the entry, so that only
  // what the entry brings shows.
  if (std::string error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  const SettingValues before = ComparableValues(ctx);
  if (!apply(ctx, static_cast<int>(*n))) {
    const std::u16string applied = file_of(ctx, static_cast<uint32_t>(*n));
    if (std::string damage = RefusalOf(applied); !damage.empty())
      return Fail(std::string(what) + " " + std::to_string(*n) + ": " + damage);
    return Fail(std::string(what) + " " + std::to_string(*n) + ": '" + Field(applied) +
                "' gives no settings (result " + std::to_string(StgGetTransferResult(ctx)) +
                ": missing, damaged, refused or outside the driver's folders)");
  }
  if (std::string error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  if (std::string error = WriteDevmode(session, *args.Get("output")); !error.empty())
    return Fail(error);
  PrintChangedValues(ctx, before, ComparableValues(ctx), args.Has("raw"));
  return kExitOk;
}

std::u16string PresetFile(StgContext* ctx, uint32_t n) {
  WCHAR key[kEnvListKeyChars];
  EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(n), kEnvPresetKeyPath);
  return ReadKey(ctx, key, kEnvPathChars);
}
std::u16string QualityFile(StgContext* ctx, uint32_t n) {
  WCHAR key[kEnvListKeyChars];
  EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(n));
  return ReadKey(ctx, key, kEnvPathChars);
}

// The entries a rewrite leaves out, one line each.
void ReportDropped(StgContext* ctx, const std::vector<ListEntry>& entries) {
  for (const ListEntry& e : entries) {
    WCHAR checked[kEnvPathChars];
    if (!EnvCheckListFilePath(ctx, e.path.c_str(), checked, kEnvPathChars))
      std::fprintf(stderr, "tavo: dropped '%s': outside the driver's folders\n",
                   Field(e.path).c_str());
  }
}

std::vector<EnvListEntryText> Texts(const std::vector<ListEntry>& entries) {
  std::vector<EnvListEntryText> texts;
  for (const ListEntry& e : entries)
    texts.push_back({e.path.c_str(), e.name.c_str(), e.comment.c_str()});
  return texts;
}

}  // namespace

int CmdPresetsList(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  PrintPresets(session.ctx());
  return kExitOk;
}

int CmdPresetsInstall(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  bool failed = false;
  EnvInstallDefaultPresets(session.ctx(), &failed);
  if (failed)
    return Fail(ListWriteFailure(
        session.ctx(), "the preset list in " + Utf16ToUtf8(EnvGetPrivateIniPath(session.ctx()))));
  PrintPresets(session.ctx());
  return kExitOk;
}

int CmdPresetsSave(const Args& args) {
  const std::string path = args.positional[0];
  if (!IsDrivePath(path))
    return UsageError("presets save", "'" + path + "' is not a drive path (C:\\...)");
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::u16string file;
  if (std::string error = CheckedSavePath(session, path, &file); !error.empty()) return Fail(error);
  EnvGlobalMutexHold hold(ctx);
  const uint32_t n = EnvGetPresetCount(ctx);
  if (n >= kEnvPresetLimit) return Fail("the preset list is full (16 entries)");
  EnvStoreUndo before;
  NoteFileBeforeSave(file, &before);
  if (!EnvSaveSettingsFile(session.handle(), file.c_str(), kPresetSaveFlags, ctx))
    return Fail(SaveFailure(&before, "the preset to '" + path + "'", file));
  const std::u16string name = Utf8ToUtf16(*args.Get("name"));
  const std::u16string comment = Utf8ToUtf16(args.Get("comment").value_or(""));
  EnvStoreUndo entry;
  if (!StgAddPresetListEntry(ctx, file.c_str(), name.c_str(), comment.c_str()))
    return Fail(ListFailure(ctx, &entry, &before, "the preset list", path));
  std::printf("%s\n", PresetLine(n, {file, name, comment}).c_str());
  return kExitOk;
}

int CmdPresetsApply(const Args& args) {
  return ApplyEntry(args, "presets apply", "preset", EnvGetPresetCount, EnvApplyPresetSlot,
                    PresetFile);
}

int CmdPresetsDelete(const Args& args) {
  std::optional<uint64_t> n = 0u;
  if (int rc = EntryNumber("presets delete", args.positional[0], &*n); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  EnvGlobalMutexHold hold(ctx);
  std::vector<ListEntry> entries = ReadPresets(ctx);
  if (*n >= entries.size())
    return Fail("no preset " + std::to_string(*n) + " (count " + std::to_string(entries.size()) +
                ")");
  entries.erase(entries.begin() + static_cast<ptrdiff_t>(*n));
  ReportDropped(ctx, entries);
  const std::vector<EnvListEntryText> texts = Texts(entries);
  if (!EnvWritePresetList(ctx, texts.data(), texts.size()))
    return Fail(ListWriteFailure(ctx, "the preset list"));
  PrintPresets(ctx);
  return kExitOk;
}

int CmdQualityList(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  PrintQualitySets(session.ctx());
  return kExitOk;
}

int CmdQualitySave(const Args& args) {
  const std::string path = args.positional[0];
  if (!IsDrivePath(path))
    return UsageError("quality save", "'" + path + "' is not a drive path (C:\\...)");
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::u16string file;
  if (std::string error = CheckedSavePath(session, path, &file); !error.empty()) return Fail(error);
  EnvGlobalMutexHold hold(ctx);
  const uint32_t n = EnvGetQualityCount(ctx);
  if (n >= kEnvQualityLimit) return Fail("the quality list is full (8 sets)");
  EnvStoreUndo before;
  NoteFileBeforeSave(file, &before);
  if (!EnvSaveSettingsFile(session.handle(), file.c_str(), kEnvFileQuality, ctx))
    return Fail(SaveFailure(&before, "the quality set to '" + path + "'", file));
  const std::u16string name = Utf8ToUtf16(*args.Get("name"));
  EnvStoreUndo entry;
  if (!EnvAddQualityListEntry(ctx, file.c_str(), name.c_str()))
    return Fail(ListFailure(ctx, &entry, &before, "the quality list", path));
  std::printf("%s\n", QualityLine(n, {file, name, u""}).c_str());
  return kExitOk;
}

int CmdQualityApply(const Args& args) {
  return ApplyEntry(args, "quality apply", "quality set", EnvGetQualityCount, EnvApplyQualitySlot,
                    QualityFile);
}

int CmdQualityDelete(const Args& args) {
  std::optional<uint64_t> n = 0u;
  if (int rc = EntryNumber("quality delete", args.positional[0], &*n); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  EnvGlobalMutexHold hold(ctx);
  std::vector<ListEntry> entries = ReadQualitySets(ctx);
  if (*n >= entries.size())
    return Fail("no quality set " + std::to_string(*n) + " (count " +
                std::to_string(entries.size()) + ")");
  entries.erase(entries.begin() + static_cast<ptrdiff_t>(*n));
  ReportDropped(ctx, entries);
  const std::vector<EnvListEntryText> texts = Texts(entries);
  if (!EnvWriteQualityList(ctx, texts.data(), texts.size()))
    return Fail(ListWriteFailure(ctx, "the quality list"));
  PrintQualitySets(ctx);
  return kExitOk;
}

}  // namespace tavo_cli
