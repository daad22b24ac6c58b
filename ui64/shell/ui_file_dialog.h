// The settings-file dialogs: the old-style file dialogs the pages open to
// import settings files into the preset list, to save, load and delete
// settings files, to pick a stamp's bitmap, an overlay's option file or a
// colour profile's data file, and to choose the folder of intermediate job
// files. Each is a page of the page table whose kind flags name the kind;
// its template is the page's dialog of the resource library. The sub-UI
// opener runs such a page through UiOpenFileDialogPage: prepare, run with
// the hook that checks every confirmed name, then store the path and carry
// out the file action (New 5001, Read 5002, Delete 5003).
//
// Kinds (the page's kind word): 0x100 import (4001, several names), 0x200
// settings file with New/Read/Delete (4002), 0x400 bitmap (4003), 0x4000
// colour profile (4003 while the profile dialogs borrow it; always with
// 0x400 and tested first), 0x800 option file to save (4007), 0x1000 option
// file (4008), 0x2000 save (4009), 0x8000 spool folder (4015).
//
// Safe forms kept here:
//  - A typed name is outside input: the name the hook builds a path from is
//    checked as the dialog checks it (no "." or ".." step, no device name,
//    a drive of the machine, less than 259 characters); a refused name
//    gives message 10024 and the dialog stays open.
//  - Paths are joined into the 1025-character buffers bounded: a path that
//    does not fit is refused (10024), never cut.
//  - The in-use test compares file identity and writes into no preset or
//    quality file.
//  - A failed store of the spool folder shows the system's text; a failed
//    save through page 4009 shows it too (a failure never looks like a
//    success).
//
// Thread safety: the sheet's thread; the dialogs are modal.
#ifndef UI64_SHELL_UI_FILE_DIALOG_H_
#define UI64_SHELL_UI_FILE_DIALOG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stg/context.h"
#include "platform/base/win_types.h"
#include "platform/user/file_dialog.h"
#include "platform/user/user_types.h"

struct StgDialogDef;

inline constexpr uint32_t kUiFileKindImport = 0x100;
inline constexpr uint32_t kUiFileKindSettings = 0x200;
inline constexpr uint32_t kUiFileKindBitmap = 0x400;
inline constexpr uint32_t kUiFileKindOptionSave = 0x800;
inline constexpr uint32_t kUiFileKindOption = 0x1000;
inline constexpr uint32_t kUiFileKindSave = 0x2000;
inline constexpr uint32_t kUiFileKindProfile = 0x4000;
inline constexpr uint32_t kUiFileKindSpool = 0x8000;
inline constexpr uint32_t kUiFileDialogKinds =
    kUiFileKindImport | kUiFileKindSettings | kUiFileKindBitmap | kUiFileKindOptionSave |
    kUiFileKindOption | kUiFileKindSave | kUiFileKindSpool;

// The file actions: the buttons of page 4002 (4007 has Delete only).
inline constexpr DWORD kUiFileActionNew = 5001;
inline constexpr DWORD kUiFileActionRead = 5002;
inline constexpr DWORD kUiFileActionDelete = 5003;

// Controls of the file pages beside the dialog's standard ones.
inline constexpr int kUiSpoolDefaultButton = 2887;
inline constexpr int kUiSpoolAllPrinters = 2897;
inline constexpr uint32_t kUiControlStampImage = 2341;
inline constexpr uint32_t kUiControlProfileFile = 2825;
inline constexpr uint32_t kUiControlOverlayFile = 2586;

// Flags of the prepared dialog: hide read-only, hook, template; page 4001
// also several files and short names.
inline constexpr DWORD kUiFileDialogFlags = 0x64;
inline constexpr DWORD kUiImportDialogFlags = 0x40264;

// Preset lists hold 16 entries at most: an import that reaches it is
// refused (10049).
inline constexpr uint32_t kUiImportPresetLimit = 16;
// A name whose full path has this many characters or more is refused.
inline constexpr size_t kUiFilePathLimit = 259;

// The dialog's work block: the structure and its four buffers (file name,
// initial folder, title, filter). The filter holds name, NUL, pattern, NUL
// per entry; the zero fill gives the final NUL.
struct UiFileDialogBlock {
  OPENFILENAMEW ofn;
  WCHAR file[kStgScratchChars];
  WCHAR folder[kStgScratchChars];
  WCHAR title[kStgScratchChars];
  WCHAR filter[kStgScratchChars];
};

// 1 when the page's kind word has a file-dialog kind; the negation.
BOOL UiIsFileDialogPage(const StgDialogDef* page);
BOOL UiIsNotFileDialogPage(const StgDialogDef* page);
// The page's pattern: kind 0x4000 "*.kcm" while the type combo of the
// page's window has its first entry selected (also without a window), else
// "*.*"; 0x400 "*.bmp"; 0x800, 0x1000 and page 1037 "*.kpo"; any other
// page "*.kst".
LPCWSTR UiGetFileDialogPattern(const StgDialogDef* page);
// `tail` is the last four characters of a name: 1 when they are the
// pattern's extension, its letters in either case (always 1 for "*.*");
// 0 for a shorter name or a null one.
BOOL UiFileNameHasPageExtension(const StgDialogDef* page, LPCWSTR tail);

// Fills a zero-filled block for `page`: the structure (owner, resource
// library, template, hook, context, buffers, default extension), then
// flags, title, filter, file name and initial folder by kind.
void UiPrepareFileDialog(StgContext* ctx, StgDialogDef* page, HWND owner, UiFileDialogBlock* block);
// Runs the open or save dialog of the kind and finishes a confirmed one:
// the path into the control or setting of its kind, the folder
// remembered, the path and its name offset kept for the dialogs (several
// names: the folder, NUL, each name and NUL, and a closing NUL; a list
// longer than the buffer leaves nothing chosen). Answers
// the dialog function's result.
BOOL UiRunFileDialog(StgContext* ctx, StgDialogDef* page, OPENFILENAMEW* ofn, LPCWSTR file);

// The remembered-folder key of the page's kind (null for 0x800, 0x8000
// and pages of no file kind); the stored folder into `buffer`
// (kStgPathChars characters), its length (0 when none); the folder part of
// `path` stored under the key.
LPCWSTR UiGetRememberedFolderKey(const StgDialogDef* page);
size_t UiReadRememberedFolder(StgContext* ctx, const StgDialogDef* page, LPWSTR buffer);
void UiRememberFileDialogFolder(StgContext* ctx, const StgDialogDef* page, LPCWSTR path);

// 1 when the file opens for reading (by its wide name: a name outside the
// ANSI code page counts too).
BOOL UiIsFileReadable(LPCWSTR path);
// 1 when `path` names the same file as one of the printer's preset or
// quality files, however it is spelled.
BOOL UiIsPresetFileInUse(StgContext* ctx, LPCWSTR path);

// Loads the settings file on trial inside a change that is rolled back:
// TRUE when the settings-file engine took it (transfer result 0).
BOOL UiTrialLoadSettingsFile(StgContext* ctx, LPCWSTR path, uint32_t flags);

// WM_INITDIALOG of a file dialog's hook: keeps the context of the
// structure's custom data (lParam) with the dialog, drops the context-help
// button from Vista on and puts back the children's window procedures
// under a host known to replace them. The context (null without one).
StgContext* UiStartFileDialogHook(HWND dialog, LPARAM lparam);

// The hook of every kind but 0x4000.
UINT_PTR CALLBACK UiFileDialogHookProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The file road of the opener: block, preparation, file action cleared,
// dialog, then the file action. -1 when the block cannot be had; else the
// dialog's result, or the save's after New.
int UiOpenFileDialogPage(StgContext* ctx, StgDialogDef* page, HWND owner);

// Sets the window procedure of every child of `dialog` back to its class's
// while a host known to replace them runs; otherwise nothing.
void InstRestoreHostWindowProcs(StgContext* ctx, HWND dialog);

// --- The colour-profile file dialog ---------------------------------------------

// The file-open dialog's controls the hook reads.
inline constexpr int kDlgFileNameField = 1152;
inline constexpr int kDlgFolderList = 1121;
inline constexpr int kDlgFileTypeChoice = 1136;
inline constexpr uint16_t kDlgStringNotAProfile = 10077;  // not a profile

// 1 when the file opens for reading by its wide path and its header has
// "KVMS" at 4, "prtr" at 12, "RGB " at 20, "acsp" at 36 and "HLVO" at 48;
// else 0 (a short, missing or unreadable file included).
int DlgIsValidColorProfile(LPCWSTR path);
// The path the hook checks: a name with a drive ("X:...") as it is; a name
// with a leading backslash behind the first folder; any other name behind
// folders 0 to `selected`, each but a root followed by a backslash. Empty
// (nullopt) when the path would have `limit` characters or more, or no
// folder is there to join.
std::optional<std::u16string> DlgJoinProfilePath(std::u16string_view name,
                                                 const std::vector<std::u16string>& folders,
                                                 int selected, size_t limit);
// The hook of the colour-profile file dialog: a wildcard filters, a file that is
// no profile keeps the dialog open with message 10077.
UINT_PTR CALLBACK DlgProfileOpenHookProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#endif  // UI64_SHELL_UI_FILE_DIALOG_H_
