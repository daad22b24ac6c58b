// The preset list as the pages see it: entries found by name, name
// clashes, entries swapped, renamed and removed, files imported, the path
// the last file dialog chose, and the combo refreshers every page calls
// after the list or the settings changed. The shell's page engine and file
// dialog call it; the preset module of the feature dialogs
// (ui64/dialogs/dlg_preset_module.h) builds its row on it.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_SHELL_DLG_PRESET_LIST_H_
#define UI64_SHELL_DLG_PRESET_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;

// Pages and controls.
inline constexpr uint16_t kDlgPresetPage = 1001;
inline constexpr uint16_t kDlgMaintenancePage = 1007;
inline constexpr uint16_t kDlgPresetIconList = 2001;
inline constexpr uint16_t kDlgMaintenanceList = 2139;
inline constexpr uint16_t kDlgMaintenanceName = 2145;
// Messages.
inline constexpr uint16_t kDlgStringPresetReadOnly = 10024;
inline constexpr uint16_t kDlgStringPresetListFull = 10049;
inline constexpr uint16_t kDlgStringPresetFileUnusable = 10043;
// Private message of the maintenance dialog: wParam the clashing entry.
inline constexpr UINT kDlgMessageNameClash = 0x8004;
// Preset codes: 118 none, 119 + n entry n.
inline constexpr uint64_t kDlgPresetNone = 118;
inline constexpr uint64_t kDlgPresetBase = 119;
inline constexpr int kDlgPresetEntries = 16;

// A page with a preset choice, a name field and a maintenance button.
struct DlgPresetChoicePage {
  uint16_t page = 0;
  uint16_t choice = 0;
  uint16_t name = 0;
  uint16_t maintenance = 0;
};
// The seven pages, in the order the preset-combo refresh visits them.
const DlgPresetChoicePage* DlgGetPresetChoicePages(size_t* count);

// The maintenance list's choice: the entry index, kept in the context's
// state block. 0 without a state block.
int DlgGetMaintenanceSelection(const StgContext* ctx);
void DlgSetMaintenanceSelection(StgContext* ctx, int n);

// --- Entries ---------------------------------------------------------------------

// The entries of the list: "PresetList<n>".
std::u16string DlgPresetKey(int n);
// The index `n` clashes with: n = -1 compares every pair i < j of entry
// names and answers j of the first equal pair; n >= 0 compares the text of
// the dialog's name field 2145 with every other entry j and answers n when
// n > 0 or j = 0, else j. -1 when nothing clashes.
int DlgFindPresetNameClash(StgContext* ctx, HWND dialog, int n);
// Exchanges two values of `section` of the private INI (1025 characters
// each). FALSE when a write failed.
BOOL DlgSwapIniValues(StgContext* ctx, LPCWSTR section, LPCWSTR key_a, LPCWSTR key_b);
// Exchanges the path, "Name" and "Comment" of the entries whose keys are
// the list's items a and b (without a list window: entries a and b), then
// frees the preset slot cache.
BOOL DlgSwapPresetEntries(StgContext* ctx, HWND list, int a, int b);
// Writes "Name" and "Comment" of list item n's key; frees the slot cache.
BOOL DlgSetPresetEntryText(StgContext* ctx, HWND list, int n, LPCWSTR name, LPCWSTR comment);
// Empties the path, "Name" and "Comment" of list item n's key and writes
// "Count" = Count - 1; frees the slot cache.
BOOL DlgRemoveLastPresetEntry(StgContext* ctx, HWND list, int n);
// Adds every file the last file dialog chose (DlgGetChosenFilePath with
// its name offset: a single path, or folder NUL names NUL NUL) to the
// list, each applied in turn; stops at 16 entries with 10049. Refusals are
// shown on `owner`. The number of entries added.
int DlgImportPresetFiles(StgContext* ctx, StgDialogDef* page);
// 1 when the current user may not write the list: a terminal server and
// no administrator rights.
int DlgPresetWritesRefused(const StgContext* ctx);
// Reads part `part` (0 the key's path, 1 "Name", 2 "Comment") of the
// entry whose key is item `n` of the list box `list` (without the window:
// entry n) into `buffer` (kStgScratchChars characters); answers the
// characters read .
int DlgReadPresetEntryText(StgContext* ctx, HWND list, int n, int part, LPWSTR buffer);

// --- The chosen file and the refreshers --------------------------------------------

// The path chosen in the last file dialog: the state block's buffer of
// kStgScratchChars characters (null without a state block). Several names
// come as the folder, NUL, each name and NUL, and a closing NUL.
LPWSTR DlgGetChosenFilePath(StgContext* ctx);
// The offset of the chosen path's (first) file name, kept in the
// context's state block (0 without one).
void DlgSetChosenFileNameOffset(StgContext* ctx, WORD offset);
WORD DlgGetChosenFileNameOffset(const StgContext* ctx);
// The list refreshers:
// each re-initialises its fixed {page, control} pairs whose page window
// exists (the preset lists first set back to entry 0 when their index is
// not below the count) and notes the call in the call record.
void DlgRefreshPresetCombos(StgContext* ctx);
void DlgRefreshNupDuplexLists(StgContext* ctx);
void DlgRefreshPaperSizeCombos(StgContext* ctx);
void DlgRefreshSourceTrayCombos(StgContext* ctx);
void DlgRefreshOutputTrayCombos(StgContext* ctx);
// The first preset entry whose "Name" is `name` (exact, up to 260
// characters); `preferred` when it matches too; -1 when none.
int DlgFindPresetByName(StgContext* ctx, LPCWSTR name, int preferred);
// The preset-name clash (DlgFindPresetNameClash) posted to the dialog as
// message 0x8004 with its index when there is one; the index, or -1.
int DlgPostPresetNameClash(StgContext* ctx, HWND dialog, int n);
// The stamp-type combo of the feature dialogs (1003/2089) emptied and
// filled again while a stamp is active; notes the call.
void DlgRefillStampTypeCombo(StgContext* ctx);

#endif  // UI64_SHELL_DLG_PRESET_LIST_H_
