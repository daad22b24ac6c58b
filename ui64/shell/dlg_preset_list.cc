// The preset list as the pages see it: entries found by name, name
// clashes, entries swapped, renamed and removed, files imported, and the
// combo refreshers every page calls after the list or the settings
// changed.
#include "ui64/shell/dlg_preset_list.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "common/devmode/devmode_merge.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

// The refresh order of the preset combos: 1002, 1003, 1004, 4016, 4030,
// 1005, 1042.
constexpr DlgPresetChoicePage kChoicePages[] = {
    {1002, 2036, 2388, 2037}, {1003, 2078, 2389, 2079}, {1004, 2095, 2390, 2096},
    {4016, 2921, 2924, 2922}, {4030, 3112, 3113, 3114}, {1005, 2109, 2391, 2114},
    {1042, 2713, 2733, 2714},
};
// Size in characters of each buffer an INI value is read into, terminating NUL included, so at
// most 1024 characters of a value come back.
constexpr size_t kValueChars = 1025;
// Names are compared over their first 260 characters.
constexpr size_t kNameChars = 260;
// An entry is three values under one key: the bare key holds the file path, the key with a suffix
// the other two. Entry 3 is PresetList3, PresetList3Name and PresetList3Comment.
constexpr WCHAR kNameSuffix[] = u"Name";
constexpr WCHAR kCommentSuffix[] = u"Comment";
// Only the removal of an entry writes this key here; reads of the count go through
// EnvGetPresetCount.
constexpr WCHAR kCountKey[] = u"Count";

// The guard of the calls that read or write the list. It tests both the block and the ws pointer,
// because a context can exist without either.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

int Count(StgContext* ctx) { return static_cast<int>(EnvGetPresetCount(ctx)); }

// Reads into the full 1025-character buffer first and cuts to `chars` afterwards, so the limit of
// the caller never shortens the read itself. A missing key gives an empty string, the same as an
// empty value.
std::u16string ReadListValue(StgContext* ctx, const std::u16string& key, size_t chars) {
  std::u16string value(kValueChars, u'\0');
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  EnvIniReadString(EnvGetListSectionName(ctx), key.c_str(), u"", value.data(),
                   static_cast<DWORD>(kValueChars), ini.c_str());
  value.resize(std::min(WStrNLen(value.c_str(), kValueChars), chars));
  return value;
}

// The callers in this file pass an empty string for no text, never null, so a cleared value is
// written as empty.
bool WriteListValue(StgContext* ctx, const std::u16string& key, LPCWSTR value) {
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  return EnvIniWriteString(EnvGetListSectionName(ctx), key.c_str(), value, ini.c_str()) != FALSE;
}

// The key of list item n: the list box's item text, or "PresetList<n>"
// without a list window.
std::u16string ItemKey(HWND list, int n) {
  // The text of a list item is itself an entry key, so the item index and the entry number may
  // differ once items have moved. The window is tested first because the caller may hold a handle
  // whose list is already gone.
  if (list != nullptr && IsWindow(list)) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(n), 0);
    // LB_GETTEXTLEN gives LB_ERR (-1) for an index outside the list, which fails the first test.
    // LB_GETTEXT copies without a bound, so the second test is what keeps the text and its NUL
    // inside `key`.
    if (length > 0 && static_cast<size_t>(length) < kEnvListKeyChars) {
      WCHAR key[kEnvListKeyChars] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(key));
      // Text that does not parse as an entry key is ignored, and the item index is used as the
      // entry number instead.
      if (EnvParsePresetKey(key) >= 0) return key;
    }
  }
  return DlgPresetKey(n);
}

std::u16string EntryName(StgContext* ctx, int n) {
  return ReadListValue(ctx, DlgPresetKey(n) + kNameSuffix, kNameChars);
}

// The functions that change whole entries call this after their writes, even when one failed,
// since the others may have gone through and the cached slots would then show old entries.
void FreeSlotCache(StgContext* ctx) { EnvPresetSlotCache(ctx, nullptr, kEnvSlotFree); }

// The table lookup answers a const row, while the page engine takes a mutable one, hence the cast.
// The callers test for null.
StgDialogDef* Page(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

StgControlDef* ControlOn(StgContext* ctx, StgDialogDef* page, uint16_t id) {
  if (page == nullptr) return nullptr;
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

struct PagePair {
  uint16_t page;
  uint16_t control;
};

// Re-runs the control initialisation of each pair whose page is open.
void InitPairs(StgContext* ctx, const PagePair* pairs, size_t count) {
  // A pair whose page is absent or closed, or whose control is not on the page, is skipped and the
  // rest still run. One fixed table of pairs therefore serves whatever pages happen to be open.
  if (!Usable(ctx)) return;
  for (size_t i = 0; i < count; ++i) {
    StgDialogDef* page = Page(ctx, pairs[i].page);
    if (page == nullptr || page->window == nullptr) continue;
    StgControlDef* control = ControlOn(ctx, page, pairs[i].control);
    if (control != nullptr) UiInitControl(ctx, page, control);
  }
}

// The settings-file section of a preset file: the printer name with its
// brackets made commas, as the files are written.
std::u16string FileSection(StgContext* ctx) {
  std::u16string section = EnvGetPrinterName(ctx);
  // A closing bracket inside the name would end the INI section header early. "Printer [2]" is
  // looked up as "Printer ,2,".
  std::replace(section.begin(), section.end(), u'[', u',');
  std::replace(section.begin(), section.end(), u']', u',');
  return section;
}

// Strips the folder and the last extension: "C:\Set\Draft.v2.prs" gives "Draft.v2". A dot in first
// place does not count as an extension, so ".prs" stays whole and the result is not emptied by the
// cut.
std::u16string BaseName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return name;
}

// The paths the last file dialog chose.
std::vector<std::u16string> ChosenPaths(StgContext* ctx) {
  std::vector<std::u16string> paths;
  LPCWSTR chosen = DlgGetChosenFilePath(ctx);
  if (chosen == nullptr || chosen[0] == 0) return paths;
  const WORD offset = DlgGetChosenFileNameOffset(ctx);
  // The character before the first file name tells the two forms apart. For "C:\Set\a.prs" the
  // offset is 7 and character 6 is a backslash: one path. For "C:\Set", NUL, "a.prs", NUL,
  // "b.prs", NUL, NUL the offset is also 7 but character 6 is NUL: a folder and names. An offset
  // of 0 or one past the buffer is treated as a single path.
  if (offset == 0 || offset >= kStgScratchChars || chosen[offset - 1] != 0) {
    paths.emplace_back(chosen, WStrNLen(chosen, kStgScratchChars));
    return paths;
  }
  std::u16string folder(chosen, WStrNLen(chosen, offset));
  // The root folder of a drive, such as "C:\", already ends in a backslash and must not get a
  // second one.
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  // Steps from name to name: with the first at 7 and 5 characters long, the next starts at 13. An
  // empty name, which is the closing second NUL, ends the walk, and the buffer size bounds it if
  // that NUL is absent.
  for (size_t at = offset; at < kStgScratchChars && chosen[at] != 0;) {
    const size_t length = WStrNLen(chosen + at, kStgScratchChars - at);
    paths.push_back(folder + std::u16string(chosen + at, length));
    at += length + 1;
  }
  return paths;
}

HWND WindowOf(const StgDialogDef* page) { return page != nullptr ? page->window : nullptr; }

}  // namespace

std::u16string DlgPresetKey(int n) {
  WCHAR key[kEnvListKeyChars] = {};
  EnvFormatPresetKey(key, kEnvListKeyChars, n, 0);
  return key;
}

// Without a context or block the answer is 0, "not refused", so a caller must check the context
// itself before it writes.
int DlgPresetWritesRefused(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  return StgGetTerminalServerFlag(ctx) != 0 && StgGetAdminFlag(ctx) == 0 ? 1 : 0;
}

const DlgPresetChoicePage* DlgGetPresetChoicePages(size_t* count) {
  if (count != nullptr) *count = std::size(kChoicePages);
  return kChoicePages;
}

// --- Searches -----------------------------------------------------------------------

int DlgFindPresetByName(StgContext* ctx, LPCWSTR name, int preferred) {
  if (!Usable(ctx) || name == nullptr) return -1;
  // Cut to the same 260 characters as the stored names; otherwise a longer name could never match
  // its own entry.
  const std::u16string wanted(name, WStrNLen(name, kNameChars));
  const int count = Count(ctx);
  // Names may occur twice, so the entry the caller already has in mind is tried first. With names
  // A, B, B and `preferred` 2, a search for B gives 2, not 1. An index outside the list is
  // ignored.
  if (preferred >= 0 && preferred < count && EntryName(ctx, preferred) == wanted) return preferred;
  for (int i = 0; i < count; ++i)
    if (EntryName(ctx, i) == wanted) return i;
  return -1;
}

int DlgFindPresetNameClash(StgContext* ctx, HWND dialog, int n) {
  if (!Usable(ctx)) return -1;
  const int count = Count(ctx);
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) names.push_back(EntryName(ctx, i));
  // The outer loop decides which pair is first: for A, B, B, A the pair 0 and 3 is met before 1
  // and 2, so the answer is 3. The later entry of the pair is the one reported.
  if (n < 0) {
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (names[i] == names[j]) return j;
    return -1;
  }
  // Stays empty without a dialog, and then equals the name of an entry that has none.
  WCHAR text[kValueChars] = {};
  if (dialog != nullptr)
    GetDlgItemTextW(dialog, kDlgMaintenanceName, text, static_cast<int>(kValueChars));
  const std::u16string typed(text, WStrNLen(text, kNameChars));
  for (int j = 0; j < count; ++j) {
    if (j == n || names[j] != typed) continue;
    // The edited entry is reported, except that entry 0 gives way to the other one: n = 2 against
    // j = 0 answers 2, n = 0 against j = 3 answers 3.
    return n > 0 || j == 0 ? n : j;
  }
  return -1;
}

int DlgPostPresetNameClash(StgContext* ctx, HWND dialog, int n) {
  const int clash = DlgFindPresetNameClash(ctx, dialog, n);
  // Posted, not sent, so the dialog handles the clash after the message it is working on. The
  // caller gets the index at once either way.
  if (clash >= 0 && dialog != nullptr)
    PostMessageW(dialog, kDlgMessageNameClash, static_cast<WPARAM>(clash), 0);
  return clash;
}

// --- Entries ------------------------------------------------------------------------

BOOL DlgSwapIniValues(StgContext* ctx, LPCWSTR section, LPCWSTR key_a, LPCWSTR key_b) {
  if (!Usable(ctx) || section == nullptr || key_a == nullptr || key_b == nullptr) return FALSE;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  WCHAR a[kValueChars] = {};
  WCHAR b[kValueChars] = {};
  // Both values are read before either is written, as the first write overwrites what the second
  // one needs. A missing key reads as empty and is written to the other key as empty. No mutex is
  // taken here; DlgSwapPresetEntries holds it around its three calls.
  EnvIniReadString(section, key_a, u"", a, static_cast<DWORD>(kValueChars), ini.c_str());
  EnvIniReadString(section, key_b, u"", b, static_cast<DWORD>(kValueChars), ini.c_str());
  const bool first = EnvIniWriteString(section, key_a, b, ini.c_str()) != FALSE;
  // Tried whatever the first write gave, so FALSE can mean that one of the two was made.
  const bool second = EnvIniWriteString(section, key_b, a, ini.c_str()) != FALSE;
  return first && second ? TRUE : FALSE;
}

BOOL DlgSwapPresetEntries(StgContext* ctx, HWND list, int a, int b) {
  if (!Usable(ctx)) return FALSE;
  // The keys are resolved before the mutex is taken, since ItemKey may send messages to the list
  // window; the mutex then covers INI work only.
  const std::u16string key_a = ItemKey(list, a);
  const std::u16string key_b = ItemKey(list, b);
  LPCWSTR section = EnvGetListSectionName(ctx);
  bool done = true;
  {
    EnvGlobalMutexHold mutex(ctx);
    // Path, name and comment move under one hold, so no other holder of the mutex meets an entry
    // with the path of one preset and the name of another. The list box items keep their texts;
    // only the values behind the keys change places.
    for (LPCWSTR suffix : {u"", kNameSuffix, kCommentSuffix})
      done &= DlgSwapIniValues(ctx, section, (key_a + suffix).c_str(), (key_b + suffix).c_str()) !=
              FALSE;
  }
  FreeSlotCache(ctx);
  return done ? TRUE : FALSE;
}

BOOL DlgSetPresetEntryText(StgContext* ctx, HWND list, int n, LPCWSTR name, LPCWSTR comment) {
  if (!Usable(ctx)) return FALSE;
  const std::u16string key = ItemKey(list, n);
  // A null text is stored as an empty one. The path under the bare key is left as it is.
  bool done = WriteListValue(ctx, key + kNameSuffix, name != nullptr ? name : u"");
  done &= WriteListValue(ctx, key + kCommentSuffix, comment != nullptr ? comment : u"");
  FreeSlotCache(ctx);
  return done ? TRUE : FALSE;
}

// Entries are numbered 0 to Count - 1 without gaps, so `n` must stand for the last one: with Count
// 5, entry 4 is emptied and Count becomes 4. An entry further up has to be swapped to the end
// first, or the list would keep an empty entry and lose its last one.
BOOL DlgRemoveLastPresetEntry(StgContext* ctx, HWND list, int n) {
  if (!Usable(ctx)) return FALSE;
  const std::u16string key = ItemKey(list, n);
  bool done = true;
  {
    EnvGlobalMutexHold mutex(ctx);
    // Read under the same hold that writes it back, so no other holder can change the count in
    // between.
    const int count = Count(ctx);
    for (LPCWSTR suffix : {u"", kNameSuffix, kCommentSuffix})
      done &= WriteListValue(ctx, key + suffix, u"");
    // An empty list keeps its count, which therefore never goes to -1.
    if (count > 0) {
      const std::u16string ini = EnvGetPrivateIniPath(ctx);
      done &=
          EnvWriteIniInt(ini.c_str(), EnvGetListSectionName(ctx), count - 1, kCountKey) != FALSE;
    }
  }
  FreeSlotCache(ctx);
  return done ? TRUE : FALSE;
}

int DlgReadPresetEntryText(StgContext* ctx, HWND list, int n, int part, LPWSTR buffer) {
  if (buffer == nullptr) return 0;
  // Emptied before the other checks, so the caller finds a valid string after any refusal. The
  // buffer must hold kStgScratchChars characters.
  buffer[0] = 0;
  if (!Usable(ctx) || n < 0 || part < 0 || part > 2) return 0;
  std::u16string key = ItemKey(list, n);
  if (part == 1) key += kNameSuffix;
  if (part == 2) key += kCommentSuffix;
  const std::u16string text = ReadListValue(ctx, key, kStgScratchChars - 1);
  WStrCopy(buffer, kStgScratchChars, text);
  return static_cast<int>(WStrLen(buffer));
}

// --- Import -------------------------------------------------------------------------

int DlgImportPresetFiles(StgContext* ctx, StgDialogDef* page) {
  if (!Usable(ctx)) return 0;
  HWND owner = WindowOf(page);
  const std::u16string section = FileSection(ctx);
  LPCWSTR name_key = StgGetMemberName(&ctx->tables, kStgIdPresetName);
  LPCWSTR comment_key = StgGetMemberName(&ctx->tables, kStgIdPresetComment);
  int added = 0;
  // The paths are copied out of the state block before the first round, so nothing the loop sets
  // off can change the set being walked.
  for (const std::u16string& path : ChosenPaths(ctx)) {
    // Tested for each file, because each one added raises the count: with 15 entries and three
    // files, one is added and the second meets the full list. This and the refusal below hold for
    // all remaining files and end the loop, while an unusable file only skips itself.
    if (Count(ctx) >= kDlgPresetEntries) {
      UiShowWarningMessage(ctx, owner, kDlgStringPresetListFull);
      break;
    }
    if (DlgPresetWritesRefused(ctx)) {
      UiShowWarningMessage(ctx, owner, kDlgStringPresetReadOnly);
      break;
    }
    // A file the engine does not take is not listed; a refused header the
    // engine has said so itself.
    if (!UiTrialLoadSettingsFile(ctx, path.c_str(), kEnvFilePreset)) {
      if (StgGetTransferResult(ctx) != kEnvTransferHeaderRefused)
        UiShowWarningMessage(ctx, owner, kDlgStringPresetFileUnusable);
      continue;
    }
    WCHAR name[kValueChars] = {};
    WCHAR comment[kValueChars] = {};
    if (name_key != nullptr)
      EnvIniReadString(section.c_str(), name_key, u"", name, static_cast<DWORD>(kValueChars),
                       path.c_str());
    if (comment_key != nullptr)
      EnvIniReadString(section.c_str(), comment_key, u"", comment, static_cast<DWORD>(kValueChars),
                       path.c_str());
    // A file without a stored name, or a table without a member name for it, is listed under its
    // file name.
    std::u16string shown = name;
    if (shown.empty()) shown = BaseName(path);
    // The count before the add is the index of the new entry: with 3 entries it becomes entry 3.
    // Reading it after the add would point one past the end.
    const int n = Count(ctx);
    if (!StgAddPresetListEntry(ctx, path.c_str(), shown.c_str(), comment)) {
      UiShowWarningMessage(ctx, owner, kDlgStringPresetFileUnusable);
      continue;
    }
    ++added;
    InstApplyPresetByIndex(ctx, n);
    DlgSetMaintenanceSelection(ctx, n);
    StgDialogDef* preset_page = Page(ctx, kDlgPresetPage);
    // Runs the checks and follow-ups of a changed icon list without storing anything: the last
    // argument, 0, means no write, so the value 0 is not used.
    if (StgControlDef* icons = ControlOn(ctx, preset_page, kDlgPresetIconList))
      UiOnControlValueChanged(ctx, preset_page, icons, 0, 0);
    DlgRefreshPresetCombos(ctx);
  }
  // Done once after the loop, also when it ended early or nothing was added.
  if (page != nullptr) UiRefreshPage(ctx, page, 0);
  return added;
}

// --- The chosen file ------------------------------------------------------------------

int DlgGetMaintenanceSelection(const StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  return block != nullptr ? block->preset_selection : 0;
}

void DlgSetMaintenanceSelection(StgContext* ctx, int n) {
  // A negative index becomes 0. The upper end is not checked here; DlgRefreshPresetCombos brings
  // an index past the list back to 0.
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->preset_selection = n < 0 ? 0 : n;
}

// Hands out the buffer inside the state block, not a copy: the caller must not free it, and the
// next choice written there replaces the text.
LPWSTR DlgGetChosenFilePath(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  return block != nullptr ? block->chosen_file : nullptr;
}

void DlgSetChosenFileNameOffset(StgContext* ctx, WORD offset) {
  // Without a state block the offset is dropped and reads back as 0.
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->chosen_name_offset = offset;
}

WORD DlgGetChosenFileNameOffset(const StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  return block != nullptr ? block->chosen_name_offset : 0;
}

// --- Combo refreshers ---------------------------------------------------------------

void DlgRefreshSourceTrayCombos(StgContext* ctx) {
  // Noted before any check, so the record shows the call even when the context is unusable or no
  // page is open. The other refreshers do the same.
  UiNoteCall("DlgRefreshSourceTrayCombos");
  constexpr PagePair kPairs[] = {{1001, 2007}, {1002, 2007}};
  InitPairs(ctx, kPairs, std::size(kPairs));
}

void DlgRefreshPaperSizeCombos(StgContext* ctx) {
  UiNoteCall("DlgRefreshPaperSizeCombos");
  // Control 2017 is on both pages, so a control id is only meaningful together with its page.
  constexpr PagePair kPairs[] = {{1001, 2017}, {1001, 2023}, {1002, 2017}, {1002, 2053}};
  InitPairs(ctx, kPairs, std::size(kPairs));
}

void DlgRefreshOutputTrayCombos(StgContext* ctx) {
  UiNoteCall("DlgRefreshOutputTrayCombos");
  constexpr PagePair kPairs[] = {{1001, 2011}, {1002, 2066}};
  InitPairs(ctx, kPairs, std::size(kPairs));
}

void DlgRefreshNupDuplexLists(StgContext* ctx) {
  UiNoteCall("DlgRefreshNupDuplexLists");
  constexpr PagePair kPairs[] = {{1003, 2085}, {1003, 2087}};
  InitPairs(ctx, kPairs, std::size(kPairs));
}

void DlgRefillStampTypeCombo(StgContext* ctx) {
  UiNoteCall("DlgRefillStampTypeCombo");
  if (!Usable(ctx) || StgGetActiveWatermarkId(ctx) == -1) return;
  StgDialogDef* page = Page(ctx, 1003);
  if (page == nullptr || page->window == nullptr) return;
  StgControlDef* combo = ControlOn(ctx, page, 2089);
  if (combo == nullptr) return;
  // The old items are removed first, a step InitPairs does not take for its controls.
  if (combo->window != nullptr) SendMessageW(combo->window, CB_RESETCONTENT, 0, 0);
  UiInitControl(ctx, page, combo);
}

void DlgRefreshPresetCombos(StgContext* ctx) {
  UiNoteCall("DlgRefreshPresetCombos");
  if (!Usable(ctx)) return;
  const auto count = static_cast<uint64_t>(Count(ctx));
  // The two lists: an index past the list is entry 0 again.
  const int selection = DlgGetMaintenanceSelection(ctx);
  // Both indexes are corrected before InitPairs runs, so the controls are not filled from an index
  // past the list. With an empty list the selection is set to 0.
  if (selection < 0 || static_cast<uint64_t>(selection) >= count)
    DlgSetMaintenanceSelection(ctx, 0);
  const uint64_t current = StgGetOptionCode(ctx, kStgIdPresetNo);
  // With 3 entries the valid codes are 119 to 121; 122 gives 3, which is not below the count, and
  // goes back to 119. The first test must come first: 118, no preset, would wrap to a huge
  // unsigned number in the subtraction and be taken for an entry past the list.
  if (current >= kDlgPresetBase && current - kDlgPresetBase >= count)
    StgSetOptionCode(ctx, kStgIdPresetNo, kDlgPresetBase);
  std::vector<PagePair> pairs = {{kDlgMaintenancePage, kDlgMaintenanceList},
                                 {kDlgPresetPage, kDlgPresetIconList}};
  size_t pages = 0;
  const DlgPresetChoicePage* choices = DlgGetPresetChoicePages(&pages);
  for (size_t i = 0; i < pages; ++i) {
    // Each page adds its choice and its name field but not its maintenance button, which gives 2 +
    // 7 * 2 = 16 pairs.
    pairs.push_back({choices[i].page, choices[i].choice});
    pairs.push_back({choices[i].page, choices[i].name});
  }
  InitPairs(ctx, pairs.data(), pairs.size());
}
