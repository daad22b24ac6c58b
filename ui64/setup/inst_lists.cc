/*
 * Applies, saves, rewrites and deletes the numbered presets, quality sets, stamps and custom sizes
 * of a printer's private INI. Entries pass through the context: a load puts one into the settings,
 * a save stores it from there, so the re-save loops run between StgBeginChange and StgEndChange to
 * get the earlier settings back. List values name files for presets and quality sets, while stamps
 * and sizes are INI sections of their own. The preset slot cache is tried before a preset file is
 * read and freed after a save.
 */
#include "ui64/setup/inst_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/printer_names.h"
#include "common/env/quality_sets.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_settings_file.h"

namespace {

// Handed to StgEndChange to undo what a loop loaded into the context, which serves there only as a
// carrier.
constexpr int kRollback = 1;
constexpr uint32_t kUserFileLimit = 10000;
uint32_t g_user_file_limit = kUserFileLimit;
// Names and comments are read with this room (1024 characters).
constexpr DWORD kTextReadChars = 1025;
// "Readonly" read back before a re-save.
constexpr DWORD kReadonlyChars = 16;
// A package-form copy's file name.
constexpr size_t kDataCopyNameChars = 15;
constexpr uint32_t kFreeSizeFirstString = 109;
constexpr WCHAR kReadonlyKey[] = u"Readonly";
constexpr WCHAR kQualityNameKey[] = u"qualityname";
constexpr WCHAR kNoName[] = u"NoName";
constexpr WCHAR kStampCountKey[] = u"StampCount";
constexpr WCHAR kFreeSizeCountKey[] = u"FreeSizeCount";

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr && ctx->block != nullptr;
}

std::u16string Suffixed(LPCWSTR key, LPCWSTR suffix) { return std::u16string(key) + suffix; }

std::u16string PrivateIni(StgContext* ctx) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  return ini != nullptr ? ini : u"";
}

std::u16string ModelIni(StgContext* ctx) {
  LPCWSTR ini = EnvGetModelIniPath(ctx);
  return ini != nullptr ? ini : u"";
}

// A raw list value of the printer's section.
std::u16string ReadListValue(StgContext* ctx, LPCWSTR key, DWORD chars = kEnvPathChars) {
  std::u16string value(chars, u'\0');
  const DWORD n = EnvIniReadString(EnvGetListSectionName(ctx), key, u"", value.data(), chars,
                                   PrivateIni(ctx).c_str());
  // The buffer is cut to the count read. A count of chars or more would reach past the text, so it
  // gives an empty value.
  value.resize(n < chars ? n : 0);
  return value;
}

void WriteListValue(StgContext* ctx, LPCWSTR key, LPCWSTR value) {
  EnvIniWriteString(EnvGetListSectionName(ctx), key, value, PrivateIni(ctx).c_str());
}

// Loads `section` of `file` through the module's loader, the section name
// standing in for the printer's for this one load.
BOOL LoadSection(LPCWSTR file, LPCWSTR section, uint32_t flags, StgContext* ctx) {
  // InstLoadSettingsFile takes no section argument, so the section travels in the context's
  // printer-name slot. The slot object must live until the load returns.
  env_settings_file::PrinterNameSlot slot(ctx);
  slot.Set(section);
  return InstLoadSettingsFile(ctx->printer, file, flags, ctx);
}

std::u16string PresetKey(int n, int kind = kEnvPresetKeyPath) {
  WCHAR key[kEnvListKeyChars] = {};
  EnvFormatPresetKey(key, kEnvListKeyChars, n, kind);
  return key;
}

// The text of a text setting, widened.
std::u16string SettingText(StgContext* ctx, uint32_t id) {
  WCHAR text[kEnvListTextChars] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, id), text, kEnvListTextChars);
  return text;
}

void SetSettingText(StgContext* ctx, uint32_t id, LPCWSTR text) {
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), text);
}

// Steps after the load: name and comment, the stamp selection, the
// capture, the message, the broadcast.
int FinishPresetApply(StgContext* ctx, LPCWSTR key, bool unusable) {
  // Both texts come from the list, not from the file just loaded, and are set before the capture
  // so that they are in place when the slot is taken.
  SetSettingText(ctx, kStgIdPresetName,
                 ReadListValue(ctx, Suffixed(key, u"Name").c_str(), kTextReadChars).c_str());
  SetSettingText(ctx, kStgIdPresetComment,
                 ReadListValue(ctx, Suffixed(key, u"Comment").c_str(), kTextReadChars).c_str());
  EnvFixPresetStampSelection(ctx);
  EnvPresetSlotCache(ctx, key, kEnvSlotCapture);
  if (unusable) InstSettingsFileMessage(ctx, kInstPresetUnusableMessage);
  return static_cast<int>(StgBroadcastGroupEvent(ctx, kStgEventManyChanged, nullptr));
}

// Turns a signed count into a loop bound: -1 gives 0 and a count above the limit gives the limit,
// so a bad INI value cannot stretch a loop.
uint32_t Bounded(INT count, uint32_t limit) {
  if (count <= 0) return 0;
  return static_cast<uint32_t>(count) < limit ? static_cast<uint32_t>(count) : limit;
}

// A preset text member and the bytes of it the preset texts may use: the
// member's own size, and never more than the text's limit.
BYTE* PresetTextMember(StgContext* ctx, uint32_t id, size_t limit, size_t* bytes) {
  // Set to 0 first, so a caller that gets null also sees no room. Otherwise the smaller size
  // counts: a 64-byte member under a limit of 256 would give 64.
  if (bytes != nullptr) *bytes = 0;
  if (!Usable(ctx)) return nullptr;
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  BYTE* member = StgMemberAddress(ctx, row);
  if (member == nullptr) return nullptr;
  if (bytes != nullptr) *bytes = std::min<size_t>(StgTypeSize(row->type), limit);
  return member;
}

}  // namespace

// --- Presets -------------------------------------------------------------------

BYTE* InstGetPresetNameBuffer(StgContext* ctx, size_t* bytes) {
  return PresetTextMember(ctx, kStgIdPresetName, kInstPresetNameBytes, bytes);
}

BYTE* InstGetPresetCommentBuffer(StgContext* ctx, size_t* bytes) {
  return PresetTextMember(ctx, kStgIdPresetComment, kInstPresetCommentBytes, bytes);
}

// An index outside the list empties both texts. n is 64 bits wide and is range-checked before the
// cast to int, so a large value cannot wrap into a valid index.
void InstLoadPresetTexts(StgContext* ctx, int64_t n) {
  if (!Usable(ctx)) return;
  struct Field {
    const char16_t* suffix;
    BYTE* buffer;
    size_t bytes;
  };
  Field fields[] = {{u"Name", nullptr, 0}, {u"Comment", nullptr, 0}};
  fields[0].buffer = InstGetPresetNameBuffer(ctx, &fields[0].bytes);
  fields[1].buffer = InstGetPresetCommentBuffer(ctx, &fields[1].bytes);
  const bool listed = n >= 0 && n < static_cast<int64_t>(kEnvPresetLimit);
  for (const Field& f : fields) {
    if (f.buffer == nullptr || f.bytes == 0) continue;
    // The whole field is zeroed first, so no tail of a longer old text stays behind the new one.
    // The last byte is set to zero again after the conversion, in case the text fills the field.
    std::memset(f.buffer, 0, f.bytes);
    if (!listed) continue;
    const std::u16string key = PresetKey(static_cast<int>(n)) + f.suffix;
    const std::u16string text = ReadListValue(ctx, key.c_str(), kTextReadChars);
    EnvWideToAnsi(reinterpret_cast<LPSTR>(f.buffer), text.c_str(), static_cast<int>(f.bytes));
    f.buffer[f.bytes - 1] = 0;
  }
}

int InstApplyPresetByIndex(StgContext* ctx, int n) {
  if (!Usable(ctx)) return 0;
  if (n < 0 || n >= static_cast<int>(kEnvPresetLimit)) {
    SetSettingText(ctx, kStgIdPresetName, u"");
    SetSettingText(ctx, kStgIdPresetComment, u"");
    return 0;
  }
  return InstApplyPresetByKey(ctx, PresetKey(n).c_str());
}

int InstApplyPresetByKey(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return 0;
  // A cached slot ends the work here: no file is read and FinishPresetApply does not run.
  if (EnvPresetSlotCache(ctx, key, kEnvSlotApply) != 0) return 1;
  const std::u16string first = PresetKey(0);
  WCHAR path[kEnvPathChars] = {};
  // An empty value, or one naming a file outside the driver's folders,
  // takes entry 0's file.
  if (!EnvReadListFilePath(ctx, key, path, kEnvPathChars))
    EnvReadListFilePath(ctx, first.c_str(), path, kEnvPathChars);
  InstLoadSettingsFile(ctx->printer, path, kEnvPresetRestoreFlags, ctx);
  bool unusable = false;
  // The outcome is read from the transfer result, not from the load's return value. On failure the
  // list value is emptied, so a later apply does not try the same file again, and entry 0's file
  // is loaded in its place. The message waits for FinishPresetApply.
  if (StgGetTransferResult(ctx) != kEnvTransferDone) {
    unusable = true;
    WriteListValue(ctx, key, u"");
    WCHAR fallback[kEnvPathChars] = {};
    EnvReadListFilePath(ctx, first.c_str(), fallback, kEnvPathChars);
    InstLoadSettingsFile(ctx->printer, fallback, kEnvFilePreset, ctx);
  }
  return FinishPresetApply(ctx, key, unusable);
}

int InstApplyPresetFromDataCopy(StgContext* ctx, int n) {
  if (!Usable(ctx) || n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return 0;
  const std::u16string key = PresetKey(n);
  const std::u16string value = ReadListValue(ctx, key.c_str());
  if (value.empty()) return 0;
  WCHAR name[kEnvPathChars] = {};
  // Only the file name of the list value counts: a path ending in user0012.kst looks for
  // user0012.ksd in the data folder. That is 12 characters; a name of 16 or more is refused.
  if (!EnvReplaceExtension(name, kEnvPathChars, EnvGetBaseName(value.c_str()), u"ksd") ||
      WStrLen(name) > kDataCopyNameChars)
    return 0;
  WCHAR copy[kEnvPathChars] = {};
  EnvGetDataFilePath(copy, kEnvPathChars, name, ctx);
  if (copy[0] == 0 || !EnvFileExists(copy)) return 0;
  // A cached slot gives 0 here, where InstApplyPresetByKey gives 1: the result tells whether the
  // data copy itself was loaded.
  if (EnvPresetSlotCache(ctx, key.c_str(), kEnvSlotApply) != 0) return 0;
  // The settings of a data copy are read from the section named by the UI language code, which
  // takes the printer name's place for this load.
  LoadSection(copy, EnvStoreUiLanguageCode(ctx), kEnvPresetRestoreFlags, ctx);
  FinishPresetApply(ctx, key.c_str(), false);
  return 1;
}

// Stores the settings only; the list's name and comment stay as they are, unlike in
// InstSavePresetEntry. The cached slot is freed even when no path was found, so a later apply goes
// back to the file.
int InstWritePresetFile(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return 0;
  WCHAR path[kEnvPathChars] = {};
  if (EnvReadListFilePath(ctx, key, path, kEnvPathChars))
    EnvSaveSettingsFile(ctx->printer, path, kEnvFilePreset, ctx);
  return EnvPresetSlotCache(ctx, key, kEnvSlotFree);
}

int InstSavePresetEntry(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return 0;
  WCHAR path[kEnvPathChars] = {};
  // Name and comment are written only along with the file, so a key without a usable path gets no
  // texts.
  if (EnvReadListFilePath(ctx, key, path, kEnvPathChars)) {
    EnvSaveSettingsFile(ctx->printer, path, kEnvFilePreset, ctx);
    WriteListValue(ctx, Suffixed(key, u"Name").c_str(), SettingText(ctx, kStgIdPresetName).c_str());
    WriteListValue(ctx, Suffixed(key, u"Comment").c_str(),
                   SettingText(ctx, kStgIdPresetComment).c_str());
  }
  return EnvPresetSlotCache(ctx, key, kEnvSlotFree);
}

int InstSavePresetSlot(StgContext* ctx, int n) {
  if (n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return 0;
  return InstSavePresetEntry(ctx, PresetKey(n).c_str());
}

int InstWritePresetSlot(StgContext* ctx, int n) {
  if (n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return 0;
  return InstWritePresetFile(ctx, PresetKey(n).c_str());
}

BOOL InstIsPresetFileWritable(StgContext* ctx, LPCWSTR file) {
  if (ctx == nullptr || file == nullptr) return TRUE;
  // The protection mark is kept in the settings file itself, under the printer's section. Only the
  // value 1 protects; a missing key reads as 0 and counts as writable.
  return EnvIniReadInt(EnvGetPrinterName(ctx), kReadonlyKey, 0, file) == 1 ? FALSE : TRUE;
}

BOOL InstIsSettingsFileWritable(StgContext* ctx, LPCWSTR path) {
  return InstIsPresetFileWritable(ctx, path);
}

BOOL InstIsPresetWritable(StgContext* ctx, int n) {
  if (ctx == nullptr || n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return FALSE;
  WCHAR path[kEnvPathChars] = {};
  EnvReadListFilePath(ctx, PresetKey(n).c_str(), path, kEnvPathChars);
  return InstIsPresetFileWritable(ctx, path);
}

// path must hold kInstUserFileChars characters. The file is not created here: until something
// writes it, a second call can give the same name.
BOOL InstMakeUserSettingsFileName(StgContext* ctx, LPWSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  WCHAR folder[kEnvPathChars] = {};
  // The per-user folder is taken only on a terminal server with the event bit of mode clear;
  // otherwise the common folder is used.
  const bool common =
      !EnvIsTerminalServerCached(ctx->printer) || (ctx->ws->mode & kEnvModeEventBit) != 0;
  const DWORD got = common ? EnvGetCommonDataDir(folder, kEnvPathChars, ctx)
                           : EnvGetUserDataDir(folder, kEnvPathChars, ctx);
  if (got == 0) return FALSE;
  const std::u16string section = EnvGetPrinterName(ctx);
  for (uint32_t i = 0; i < g_user_file_limit; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "\\user%04u.kst", static_cast<unsigned>(i));
    const std::u16string candidate = folder + Utf8ToUtf16(name);
    // A name is free when KstMachine reads 0, which is also what a missing file gives. With
    // user0000.kst and user0001.kst taken, i = 2 returns user0002.kst. The limit of 10000 keeps i
    // at 9999 or below, so four digits are enough.
    if (EnvIniReadInt(section.c_str(), u"KstMachine", 0, candidate.c_str()) == 0)
      return WStrCopy(path, kInstUserFileChars, candidate) ? TRUE : FALSE;
  }
  // Every name is taken: handing back one would overwrite a user's file.
  return FALSE;
}

void InstEnsurePresetFileName(StgContext* ctx, int n) {
  if (ctx == nullptr || n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return;
  const std::u16string key = PresetKey(n);
  const std::u16string value = ReadListValue(ctx, key.c_str());
  // A value ending in R, as x.ksr does, counts as a restore copy and is replaced as an empty value
  // would be; x.kst is kept.
  const bool restore_copy = value.size() >= 3 && (value.back() == u'R' || value.back() == u'r');
  if (!value.empty() && !restore_copy) return;
  WCHAR path[kInstUserFileChars] = {};
  if (InstMakeUserSettingsFileName(ctx, path)) WriteListValue(ctx, key.c_str(), path);
}

BOOL InstResavePresetFiles(StgContext* ctx) {
  if (!Usable(ctx)) return FALSE;
  StgBeginChange(ctx);
  const uint32_t count = EnvGetPresetCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    const int n = static_cast<int>(i);
    WCHAR path[kEnvPathChars] = {};
    WCHAR readonly[kReadonlyChars] = {};
    const bool has_file = EnvReadListFilePath(ctx, PresetKey(n).c_str(), path, kEnvPathChars);
    if (has_file)
      EnvIniReadString(EnvGetPrinterName(ctx), kReadonlyKey, u"", readonly, kReadonlyChars, path);
    // The order matters: a data copy applied here is captured under the preset's key, so the apply
    // by index can take it from the slot cache; without a copy that call loads the listed file.
    // The save then writes what the context holds and frees the slot.
    InstApplyPresetFromDataCopy(ctx, n);
    InstApplyPresetByIndex(ctx, n);
    InstSavePresetSlot(ctx, n);
    // The store replaced the file whole: its protection is put back.
    if (has_file && readonly[0] != 0)
      EnvIniWriteString(EnvGetPrinterName(ctx), kReadonlyKey, readonly, path);
  }
  return StgEndChange(ctx, kRollback);
}

// --- Quality sets ----------------------------------------------------------------

BOOL InstWriteQualityFile(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  return EnvSaveQualityByKey(ctx, key);
}

BOOL InstSaveQualityEntry(StgContext* ctx, LPCWSTR key) {
  // The name follows only a stored file, so a failed save leaves the list's old name in place.
  if (!InstWriteQualityFile(ctx, key)) return FALSE;
  WriteListValue(ctx, Suffixed(key, u"Name").c_str(), SettingText(ctx, kStgIdUserSetName).c_str());
  return TRUE;
}

BOOL InstSaveQualitySlot(StgContext* ctx, int n) {
  WCHAR key[kEnvListKeyChars] = {};
  if (n < 0 || n >= static_cast<int>(kEnvQualityLimit) ||
      !InstFormatQualityNameKey(key, kEnvListKeyChars, n, 0))
    return FALSE;
  return InstSaveQualityEntry(ctx, key);
}

void InstResaveQualityFiles(StgContext* ctx) {
  if (!Usable(ctx)) return;
  StgBeginChange(ctx);
  // The count is read once before the loop, so saves inside it do not move the bound.
  const uint32_t count = EnvGetQualityCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    const int n = static_cast<int>(i);
    EnvApplyUserQualitySlot(ctx, n);
    EnvApplyQualitySlot(ctx, n);
    InstSaveQualitySlot(ctx, n);
  }
  StgEndChange(ctx, kRollback);
}

// The name is not taken from the list but from a side file: the list value becomes a path in the
// user folder, its extension becomes ksq, and the name is read from there. A step that fails
// leaves name empty, and the setting is then emptied instead of keeping the name of an earlier
// set.
void InstLoadQualityNameByKey(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return;
  const std::u16string file = ReadListValue(ctx, key);
  WCHAR restore[kEnvPathChars] = {};
  WCHAR copy[kEnvPathChars] = {};
  WCHAR name[kEnvPathChars] = {};
  if (!file.empty() && EnvBuildUserKsrPath(restore, file.c_str(), kEnvPathChars, ctx) &&
      EnvSetExtensionKsq(copy, restore, kEnvPathChars))
    InstReadQualityName(copy, EnvGetLanguageSectionName(ctx), name);
  SetSettingText(ctx, kStgIdUserSetName, name);
}

void InstLoadQualityName(StgContext* ctx, int n) {
  WCHAR key[kEnvListKeyChars] = {};
  if (n < 0 || n >= static_cast<int>(kEnvQualityLimit) ||
      !InstFormatQualityNameKey(key, kEnvListKeyChars, n, 0))
    return;
  InstLoadQualityNameByKey(ctx, key);
}

// A missing context or path means there is nothing to add and counts as success; FALSE is kept for
// an entry that could not be written, which is also logged.
BOOL InstAppendQualityEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name) {
  if (ctx == nullptr || path == nullptr) return TRUE;
  if (EnvAddQualityListEntry(ctx, path, name != nullptr && name[0] != 0 ? name : kNoName))
    return TRUE;
  EnvLogUnwritten(u"a quality list entry", PrivateIni(ctx).c_str());
  return FALSE;
}

void InstResetQualityCount(StgContext* ctx) {
  if (ctx != nullptr) EnvClearQualityList(ctx);
}

// name must hold kEnvPathChars characters, since its size is not passed. It is emptied before the
// other arguments are checked, so the caller does not see an old name.
void InstReadQualityName(LPCWSTR file, LPCWSTR section, LPWSTR name) {
  if (name == nullptr) return;
  name[0] = 0;
  if (file == nullptr || section == nullptr) return;
  EnvIniReadString(section, kQualityNameKey, u"", name, kEnvPathChars, file);
}

// Kind 1 gives the key of the entry's name, other kinds the key of the entry itself. A suffix that
// does not fit empties the key, so a caller cannot go on with the wrong one.
BOOL InstFormatQualityNameKey(LPWSTR key, size_t chars, int n, int kind) {
  if (!EnvFormatQualityKey(key, chars, n)) return FALSE;
  if (kind == 1 && !WStrCat(key, chars, u"Name")) {
    key[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// --- Stamps ----------------------------------------------------------------------

int InstDeleteStampEntry(StgContext* ctx, int n) {
  if (!Usable(ctx)) return 0;
  const uint32_t count = Bounded(static_cast<INT>(EnvGetStampCount(ctx)), kInstStampLimit);
  if (n < 0 || static_cast<uint32_t>(n) >= count) return 0;
  const std::u16string ini = PrivateIni(ctx);
  StgBeginChange(ctx);
  // Each store raises the count to its own index + 1.
  EnvSetStampCount(ctx, 0);
  // Closes the gap by moving each later stamp one down, in rising order so that a section is read
  // before it is overwritten. With 5 stamps and n = 1, sections 2, 3 and 4 are stored as 1, 2 and
  // 3.
  for (uint32_t k = static_cast<uint32_t>(n) + 1; k < count; ++k) {
    WCHAR section[kEnvSectionChars] = {};
    if (!EnvFormatStampSection(section, kEnvSectionChars, k, ctx)) continue;
    LoadSection(ini.c_str(), section, kEnvFileStamp, ctx);
    EnvSaveStamp(ctx, k - 1);
  }
  StgEndChange(ctx, kRollback);
  // The count is set outright, because the loop may store nothing: with 5 stamps and n = 4 it does
  // not run, and the count would stay 0 instead of becoming 4.
  EnvSetStampCount(ctx, count - 1);
  return EnvPresetSlotCache(ctx, nullptr, kEnvSlotFree);
}

void InstResaveStamps(StgContext* ctx) {
  if (!Usable(ctx)) return;
  const uint32_t count = Bounded(static_cast<INT>(EnvGetStampCount(ctx)), kInstStampLimit);
  const std::u16string ini = PrivateIni(ctx);
  StgBeginChange(ctx);
  for (uint32_t k = 0; k < count; ++k) {
    WCHAR section[kEnvSectionChars] = {};
    if (!EnvFormatStampSection(section, kEnvSectionChars, k, ctx)) continue;
    LoadSection(ini.c_str(), section, kEnvFileStamp, ctx);
    // Each stamp goes back to its own index, so the count need not be reset as in a delete.
    EnvSaveStamp(ctx, k);
  }
  StgEndChange(ctx, kRollback);
}

uint32_t InstGetFileStampCount(LPCWSTR file, LPCWSTR section, StgContext*) {
  if (file == nullptr || section == nullptr) return 0;
  return Bounded(EnvIniReadInt(section, kStampCountKey, 0, file), kInstStampLimit);
}

uint32_t InstGetModelStampCount(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  return InstGetFileStampCount(ModelIni(ctx).c_str(), EnvGetLanguageSectionName(ctx), ctx);
}

BOOL InstLoadFileStampSection(LPCWSTR file, LPCWSTR section, StgContext* ctx) {
  if (!Usable(ctx) || file == nullptr || section == nullptr) return FALSE;
  return LoadSection(file, section, kEnvFileStamp, ctx);
}

BOOL InstLoadFileStamp(LPCWSTR file, int n, StgContext* ctx) {
  WCHAR section[kEnvSectionChars] = {};
  // n is tested before the cast, as -1 would turn into 4294967295.
  if (!Usable(ctx) || n < 0 ||
      !EnvFormatStampSection(section, kEnvSectionChars, static_cast<uint32_t>(n), ctx))
    return FALSE;
  return InstLoadFileStampSection(file, section, ctx);
}

BOOL InstLoadModelStampSection(StgContext* ctx, LPCWSTR section) {
  if (ctx == nullptr) return FALSE;
  return InstLoadFileStampSection(ModelIni(ctx).c_str(), section, ctx);
}

BOOL InstLoadModelStamp(StgContext* ctx, int n) {
  WCHAR section[kEnvSectionChars] = {};
  if (!Usable(ctx) || n < 0 ||
      !EnvFormatStampSection(section, kEnvSectionChars, static_cast<uint32_t>(n), ctx))
    return FALSE;
  return InstLoadModelStampSection(ctx, section);
}

namespace inst_test {
void SetUserFileLimit(uint32_t limit) {
  // 0 or a value of 10000 and above restores the full search, so this can only shorten it.
  g_user_file_limit = limit != 0 && limit < kUserFileLimit ? limit : kUserFileLimit;
}
}  // namespace inst_test

// --- Custom sizes ------------------------------------------------------------------

void InstSaveFreeSizeList(StgContext* ctx) {
  if (!Usable(ctx)) return;
  StgBeginChange(ctx);
  // Writes the slots held in the context to the INI; InstResaveFreeSizes starts from what the INI
  // holds instead.
  for (int i = 0; i < kInstFreeSizeSlots; ++i) {
    EnvFreeSizeSlotToEdit(ctx, i);
    EnvSaveFreeSizeSlot(ctx, i);
  }
  StgEndChange(ctx, kRollback);
}

void InstResaveFreeSizes(StgContext* ctx) {
  if (!Usable(ctx)) return;
  StgBeginChange(ctx);
  for (int i = 0; i < kInstFreeSizeSlots; ++i) {
    WCHAR section[kEnvSectionChars] = {};
    if (!EnvFormatFreeSizeSection(section, kEnvSectionChars, i, ctx)) continue;
    // Cleared before each load: a key missing from this section would otherwise leave the previous
    // slot's value in the settings, and the save below would store it here.
    StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), u"");
    StgSetValue(ctx, kStgIdFreeSizeWidth, 0);
    StgSetValue(ctx, kStgIdFreeSizeLength, 0);
    // Only a section that loaded is saved, so a failed load does not write the zeros over the
    // slot.
    if (LoadSection(PrivateIni(ctx).c_str(), section, kEnvFileCustomSize, ctx))
      EnvSaveFreeSizeSlot(ctx, i);
  }
  StgEndChange(ctx, kRollback);
}

void InstLoadFreeSizeDefaults(StgContext* ctx) {
  if (!Usable(ctx)) return;
  struct Member {
    uint32_t id;
    const WCHAR* fallback;
    INT value;
  };
  const std::u16string model_ini = ModelIni(ctx);
  for (int i = 0; i < kInstFreeSizeSlots; ++i) {
    EnvFreeSizeSlot& slot = ctx->ws->free_sizes[i];
    WCHAR text[sizeof(slot.name)] = {};
    // The strings are numbered in slot order: slot 2 takes 109 + 2 = 111. The same string is
    // loaded again below with TRUE, for default_name alone.
    EnvLoadString(ctx, kFreeSizeFirstString + static_cast<uint32_t>(i), text, std::size(text),
                  FALSE);
    EnvWideToAnsi(slot.user_name, text, sizeof(slot.user_name));
    EnvWideToAnsi(slot.name, text, sizeof(slot.name));
    EnvLoadString(ctx, kFreeSizeFirstString + static_cast<uint32_t>(i), text, std::size(text),
                  TRUE);
    EnvWideToAnsi(slot.default_name, text, sizeof(slot.default_name));
    WCHAR section[kEnvSectionChars] = {};
    EnvFormatFreeSizeSection(section, kEnvSectionChars, i, ctx);
    Member members[] = {
        {kStgIdFreeSizeWidth, u"wdmFreeSizeWidth", kInstFreeSizeDefaultWidth},
        {kStgIdFreeSizeLength, u"wdmFreeSizeLength", kInstFreeSizeDefaultLength},
        {kStgIdFreeSizeTray, u"wdmFreeSizeTray", kInstFreeSizeDefaultTray},
        {kStgIdFreeSizeOrient, u"wdmFreeSizeOrient", kInstFreeSizeDefaultOrient},
    };
    for (Member& m : members) {
      const StgItemRow* row = StgFindEntry(&ctx->tables, m.id);
      // The item table's own INI key is preferred; the literal name serves when the row or its key
      // is missing.
      const WCHAR* name = row != nullptr && row->ini_key != nullptr ? row->ini_key : m.fallback;
      // The built-in default is handed in as the value to return, so a key the model INI lacks
      // keeps it.
      if (section[0] != 0 && !model_ini.empty())
        m.value = EnvIniReadInt(section, name, m.value, model_ini.c_str());
    }
    slot.width = members[0].value;
    slot.length = members[1].value;
    slot.tray = static_cast<int16_t>(members[2].value);
    slot.orientation = static_cast<int16_t>(members[3].value);
  }
}

int InstGetModelFreeSizeCount(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  const INT count =
      EnvIniReadInt(EnvGetLanguageSectionName(ctx), kFreeSizeCountKey, 0, ModelIni(ctx).c_str());
  // A partial set counts as none: any count other than the full number of slots gives 0.
  return count == kInstFreeSizeSlots ? count : 0;
}

BOOL InstSetFreeSizeCount(StgContext* ctx, int count) {
  if (ctx == nullptr) return FALSE;
  const std::u16string text = Utf8ToUtf16(std::to_string(count));
  // Written to the private INI, while InstGetModelFreeSizeCount reads the model's, so that method
  // does not give back what is set here.
  return EnvIniWriteString(EnvGetLanguageSectionName(ctx), kFreeSizeCountKey, text.c_str(),
                           PrivateIni(ctx).c_str());
}

BOOL InstLoadFileFreeSizeSection(LPCWSTR file, LPCWSTR section, StgContext* ctx) {
  if (!Usable(ctx) || file == nullptr || section == nullptr) return FALSE;
  // Name, width and length are cleared first, so values of a size loaded earlier do not pass for
  // this section's when it lacks a key.
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdFreeSizeName), u"");
  StgSetValue(ctx, kStgIdFreeSizeWidth, 0);
  StgSetValue(ctx, kStgIdFreeSizeLength, 0);
  return LoadSection(file, section, kEnvFileCustomSize, ctx);
}

BOOL InstLoadFileFreeSize(LPCWSTR file, int n, StgContext* ctx) {
  if (!Usable(ctx) || file == nullptr) return FALSE;
  WCHAR section[kEnvSectionChars] = {};
  if (!EnvFormatFreeSizeSection(section, kEnvSectionChars, n, ctx)) return FALSE;
  return InstLoadFileFreeSizeSection(file, section, ctx);
}

BOOL InstLoadModelFreeSizeSection(StgContext* ctx, LPCWSTR section) {
  if (ctx == nullptr) return FALSE;
  return InstLoadFileFreeSizeSection(ModelIni(ctx).c_str(), section, ctx);
}

BOOL InstLoadModelFreeSize(StgContext* ctx, int n) {
  WCHAR section[kEnvSectionChars] = {};
  if (!Usable(ctx) || !EnvFormatFreeSizeSection(section, kEnvSectionChars, n, ctx)) return FALSE;
  return InstLoadModelFreeSizeSection(ctx, section);
}
