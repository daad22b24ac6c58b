/*
 * Runs the common file dialogs for importing, saving and deleting settings files and for choosing
 * bitmaps, option files, colour profiles and the spool folder. UiOpenFileDialogPage fills a work
 * block, runs the dialog and afterwards saves, loads or deletes the chosen file. While the dialog
 * is open, a hook checks names and leaves its outcome in the shared state block, as `accepted` and
 * `file_action`. The New, Read and Delete buttons record their action first and then send IDOK, so
 * the name passes through the same checks as a plain OK. A hook answer of 0 lets the dialog go on,
 * and 1 keeps the message from it.
 */
#include "ui64/shell/ui_file_dialog.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "platform/system/shell.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"
#include "ui64/shell/dlg_preset_list.h"

namespace {

// Hosts that replace the window procedures of the windows they show.
constexpr const WCHAR* kHostsReplacingProcs[] = {u"CorelDRAW 8.0", u"CorelDRAW 9.0"};
constexpr int kClassNameChars = 48;

// Puts the window procedure registered for the child's class back over whatever the window uses
// now. The answer is TRUE even when a child is skipped, since FALSE would end the enumeration.
BOOL CALLBACK RestoreClassProc(HWND child, LPARAM) {
  WCHAR name[kClassNameChars] = {};
  if (GetClassNameW(child, name, kClassNameChars) <= 0) return TRUE;
  // With a null instance the lookup covers the classes the system defines. A child whose class is
  // not found keeps its procedure.
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, name, &wc) && wc.lpfnWndProc != nullptr)
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
  return TRUE;
}

using platform::user::kFileNameEdit;
using platform::user::kFileTypeCombo;
using platform::user::kFolderList;

constexpr uint16_t kPageImport = 4001;
constexpr uint16_t kPageOptionSave = 4007;
constexpr uint16_t kPageSpool = 4015;
constexpr uint16_t kPageOverlay = 1037;

// Strings of the resource library.
constexpr uint16_t kStringReadUnreadable = 10023;
constexpr uint16_t kStringUnusableName = 10024;
constexpr uint16_t kStringWrongExtension = 10025;
constexpr uint16_t kStringFileExists = 10026;
constexpr uint16_t kStringDeleteUnreadable = 10027;
constexpr uint16_t kStringConfirmDelete = 10028;
constexpr uint16_t kStringReadOnly = 374;
constexpr uint16_t kStringInUse = 375;
constexpr uint16_t kStringNotUsable = 10043;
constexpr uint16_t kStringTooManyPresets = 10049;
constexpr uint16_t kStringOptionExtension = 10060;
constexpr uint16_t kStringProfileFilter = 918;
constexpr uint16_t kStringAllFilter = 920;
constexpr uint16_t kStringProfileTitle = 917;

constexpr WCHAR kSpoolValue[] = u"SpoolDirectory";
constexpr WCHAR kTempFolder[] = u"\\temp";

// The six kinds of one shape: {kind, filter name, title, pattern}.
struct KindRow {
  uint16_t kind;
  uint16_t filter_name;
  uint16_t title;
  // Begins with "*.", which other code relies on: the default extension is taken from the third
  // character ("kst"), and ExtensionOf starts at the second (".kst").
  const WCHAR* pattern;
};
constexpr KindRow kKindRows[] = {
    {kUiFileKindImport, 376, 5002, u"*.kst"}, {kUiFileKindSettings, 376, 5003, u"*.kst"},
    {kUiFileKindBitmap, 377, 5004, u"*.bmp"}, {kUiFileKindOptionSave, 433, 5008, u"*.kpo"},
    {kUiFileKindOption, 433, 5009, u"*.kpo"}, {kUiFileKindSave, 376, 5010, u"*.kst"},
};

// The one kind of a page: 0x4000 before 0x400.
uint32_t KindOf(const StgDialogDef* page) {
  if (page == nullptr) return 0;
  if ((page->flags & kUiFileKindProfile) != 0) return kUiFileKindProfile;
  // A page with several of these flags gets the first one in this order, so the order decides its
  // pattern, its filter and its checks. A page with none has kind 0.
  for (uint32_t kind :
       {kUiFileKindImport, kUiFileKindSettings, kUiFileKindBitmap, kUiFileKindOptionSave,
        kUiFileKindOption, kUiFileKindSave, kUiFileKindSpool})
    if ((page->flags & kind) != 0) return kind;
  return 0;
}

const KindRow* RowOf(uint32_t kind) {
  for (const KindRow& row : kKindRows)
    if (row.kind == kind) return &row;
  return nullptr;
}

// The pattern's extension with its dot (".kst").
std::u16string_view ExtensionOf(const StgDialogDef* page) {
  // The view points into a string literal, so it outlives the call. For the profile page with its
  // second filter chosen it is ".*".
  return std::u16string_view(UiGetFileDialogPattern(page)).substr(1);
}

bool HasWildcard(std::u16string_view name) {
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

// Copies into a buffer of `chars`; false (buffer untouched) when it does
// not fit.
bool Put(LPWSTR buffer, size_t chars, std::u16string_view text) {
  if (text.size() >= chars) return false;
  return WStrCopy(buffer, chars, text);
}

// A file's folder: cut at its last backslash, which stays when it is the
// third character (a drive root); a name without one is kept whole.
std::u16string FolderPart(std::u16string_view path) {
  // "C:\a.kst" has its last backslash at index 2 and gives "C:\", since "C:" alone would not name
  // the root. "C:\d\a.kst" gives "C:\d".
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return std::u16string(path);
  return std::u16string(path.substr(0, slash == 2 ? 3 : slash));
}

std::u16string WindowsDirectory() {
  WCHAR windows[kStgScratchChars] = {};
  InstGetWindowsDir(windows, kStgScratchChars);
  return windows;
}

bool FolderExists(std::u16string_view folder) {
  const std::u16string f(folder);
  const DWORD attributes = GetFileAttributesW(f.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The Windows directory's "temp", or the Windows directory without it.
std::u16string DefaultSpoolFolder() {
  const std::u16string windows = WindowsDirectory();
  const std::u16string temp = windows + kTempFolder;
  return FolderExists(temp) ? temp : windows;
}

// The documents folder from Vista on, the System directory before (or
// when the documents folder cannot be had).
void DocumentsOrSystem(LPWSTR buffer, size_t chars) {
  buffer[0] = 0;
  if (EnvIsVistaOrLater()) {
    LPWSTR path = nullptr;
    const bool got = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path) == S_OK &&
                     path != nullptr && Put(buffer, chars, path);
    // Freed whether or not the call succeeded or the path fitted; a null pointer is accepted.
    CoTaskMemFree(path);
    if (got) return;
  }
  // When the buffer is too small the answer is the length needed, not the length copied, so both 0
  // and a value of `chars` or more count as failure.
  const UINT n = EnvGetSystemDirectory(buffer, static_cast<UINT>(chars));
  if (n == 0 || n >= chars) buffer[0] = 0;
}

void Load(StgContext* ctx, uint16_t id, LPWSTR buffer, size_t chars) {
  EnvLoadString(ctx, id, buffer, chars, FALSE);
}

// Appends "name NUL pattern NUL" to the filter; the zero fill ends it.
void AddFilter(StgContext* ctx, UiFileDialogBlock* block, size_t* at, uint16_t name_id,
               std::u16string_view pattern) {
  // A pair that does not fit is left out whole, so the filter cannot end with a name that lacks
  // its pattern. `at` moves on only for a pair that was added and must start at 0.
  WCHAR name[kStgScratchChars] = {};
  Load(ctx, name_id, name, kStgScratchChars);
  const std::u16string_view n(name);
  // Two terminators and the final NUL must fit.
  if (*at + n.size() + pattern.size() + 3 > kStgScratchChars) return;
  for (char16_t c : n) block->filter[(*at)++] = c;
  block->filter[(*at)++] = 0;
  for (char16_t c : pattern) block->filter[(*at)++] = c;
  block->filter[(*at)++] = 0;
}

std::u16string BoxText(HWND dialog) {
  WCHAR text[kStgScratchChars] = {};
  GetDlgItemTextW(dialog, kFileNameEdit, text, static_cast<int>(kStgScratchChars));
  return text;
}

std::u16string ListItem(HWND list, int index) {
  // A bad index answers a negative length. That and an item too long for the path buffers both
  // give an empty string.
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0 || static_cast<size_t>(n) >= kStgScratchChars) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// The folder the dialog shows: the folder list's first item (the drive
// root with its backslash), then each item up to the selected one, each
// followed by a backslash.
std::u16string FolderPath(HWND dialog) {
  // With the items "C:\", "docs" and "kpo" and the third selected, the result is "C:\docs\kpo\".
  // Items below the selection are not part of the path, and with no selection the loop does not
  // run, which leaves the root.
  HWND list = GetDlgItem(dialog, kFolderList);
  if (list == nullptr) return {};
  std::u16string path = ListItem(list, 0);
  const auto selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  for (int i = 1; i <= selected; ++i) path += ListItem(list, i) + u"\\";
  return path;
}

// The full path of a typed name: the name itself when it starts with "\"
// or has ":" second, else the dialog's folder and the name. `save` is the
// save page's rule: only a ":" marks a full name, and a leading "\" takes
// the drive root.
std::u16string FullPath(HWND dialog, std::u16string_view name, bool save = false) {
  const bool drive = name.size() >= 2 && name[1] == u':';
  if (drive) return std::u16string(name);
  if (!name.empty() && name[0] == u'\\') {
    if (!save) return std::u16string(name);
    HWND list = GetDlgItem(dialog, kFolderList);
    return (list != nullptr ? ListItem(list, 0) : std::u16string()) + std::u16string(name);
  }
  // FolderPath ends its result with a backslash, so the name can follow directly.
  return FolderPath(dialog) + std::u16string(name);
}

// The name with the page's extension appended when its last part has no
// dot (an empty name stays empty).
std::u16string CompleteExtension(const StgDialogDef* page, std::u16string name) {
  if (name.empty()) return name;
  // Looking for the last dot or backslash together keeps a dot in a folder name from counting:
  // "a.b\report" becomes "a.b\report.kst", while "report.txt" stays as it is.
  const size_t mark = name.find_last_of(u".\\");
  if (mark != std::u16string::npos && name[mark] == u'.') return name;
  return name + std::u16string(ExtensionOf(page));
}

// The box's name with its extension put right: what follows the last dot
// (from the second character on) becomes the extension's letters, or the
// extension is appended; the box shows the result.
std::u16string CorrectExtension(HWND dialog, const StgDialogDef* page) {
  // Reads the box again instead of taking a name, so the box must already show the name to be
  // corrected. On a "*.kst" page "report.txt" becomes "report.kst", and ".txt", whose dot is the
  // first character, becomes ".txt.kst".
  std::u16string name = BoxText(dialog);
  const std::u16string_view extension = ExtensionOf(page);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && dot >= 1) {
    name.resize(dot + 1);
    name += extension.substr(1);
  } else {
    name += extension;
  }
  if (name.size() < kStgScratchChars) SetDlgItemTextW(dialog, kFileNameEdit, name.c_str());
  return name;
}

// The path the hook may use: as the dialog would take it (no "." or ".."
// step, no device name, a drive of the machine) and shorter than 259
// characters. Empty when it is refused.
std::u16string CheckedPath(HWND dialog, std::u16string_view full) {
  std::u16string folder = FolderPath(dialog);
  // Without a usable folder list a relative name still needs a base, and the root of drive C:
  // serves as one.
  if (folder.size() < 3) folder = u"C:\\";
  const platform::user::TypedName typed = platform::user::ParseTypedName(folder, full);
  // The length is tested on the name as given and on the resolved path, because resolving can
  // change it. Callers report an empty answer as an unusable name.
  if (!typed.refused.empty() || typed.wildcard || typed.full.size() >= kUiFilePathLimit ||
      full.size() >= kUiFilePathLimit)
    return {};
  return typed.full;
}

// Passes on the last four characters, the length of a dot and three letters. A shorter name cannot
// have the extension.
bool HasPageExtension(const StgDialogDef* page, std::u16string_view name) {
  if (name.size() < 4) return false;
  const std::u16string tail(name.substr(name.size() - 4));
  return UiFileNameHasPageExtension(page, tail.c_str()) != FALSE;
}

// A folder of that name does not count as an existing file.
bool FileExists(std::u16string_view path) {
  const std::u16string p(path);
  const DWORD attributes = GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int Warn(StgContext* ctx, HWND dialog, uint16_t id) {
  return UiShowWarningMessage(ctx, dialog, id);
}
bool Ask(StgContext* ctx, HWND dialog, uint16_t id) {
  return UiShowWarningMessageEx(ctx, dialog, id) == IDOK;
}

// Null until UiStartFileDialogHook has stored the pointer at WM_INITDIALOG, so callers must be
// ready for commands that come earlier.
StgContext* ContextOf(HWND dialog) {
  return reinterpret_cast<StgContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

StgDialogDef* CurrentPage(StgContext* ctx) {
  return const_cast<StgDialogDef*>(
      StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id)));
}

// Sent, not posted: the hook runs again and finishes before this returns. Whatever the nested
// command reads from the state block must therefore be set first.
void SendCommand(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), 0), 0);
}

// Loads `path` into the settings and rolls the change back at once: the
// transfer result tells whether the file can be used. With `import` and a
// printer of another name than its driver, the file is saved back in the
// driver's section while loaded.
bool TrialLoad(StgContext* ctx, LPCWSTR path, uint32_t flags, bool import) {
  // When the change cannot begin there is nothing to roll back, so StgEndChange is called only
  // after a successful begin.
  if (StgBeginChange(ctx) < 0) return false;
  // Set to done beforehand, because the verdict is read from the transfer result and not from the
  // load's answer. A result left by an earlier transfer would otherwise decide.
  StgSetTransferResult(ctx, kEnvTransferDone);
  InstLoadSettingsFile(ctx->printer, path, flags, ctx);
  if (import && StgGetTransferResult(ctx) == kEnvTransferDone &&
      !WStrIEqual(EnvGetPrinterName(ctx), EnvGetDriverName(ctx)))
    EnvSaveSettingsFile(ctx->printer, path, flags, ctx);
  StgEndChange(ctx, 1);
  // Read after the rollback, so the transfer result must not be among the things the rollback
  // restores.
  return StgGetTransferResult(ctx) == kEnvTransferDone;
}

constexpr uint32_t kTrialFlags = kEnvFileDriverSection | kEnvFilePreset;

// Accepted: the opener sees OK, the dialog completes.
UINT_PTR Accept(UiStateBlock* block) {
  block->accepted = 1;
  return 0;
}

// Page 4001 with several names: each must load on trial.
UINT_PTR ImportSeveral(StgContext* ctx, HWND dialog, StgDialogDef* page, UiStateBlock* block) {
  std::vector<std::u16string> names;
  const std::u16string_view text(block->file_name);
  // Starts at the presets already there and adds one per space, so the limit is tested before a
  // file is touched. With 5 presets, three names hold two spaces and bring the count to 7.
  uint32_t count = EnvGetPresetCount(ctx);
  for (char16_t c : text) {
    if (c != u' ') continue;
    if (++count >= kUiImportPresetLimit) {
      Warn(ctx, dialog, kStringTooManyPresets);
      return 1;
    }
  }
  size_t at = 0;
  // The `<=` matters little for the last name but ends the loop cleanly: `at` becomes one more
  // than the text's length. Doubled spaces give empty pieces, which are skipped.
  while (at <= text.size()) {
    size_t end = text.find(u' ', at);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > at) names.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::u16string shown;
  for (std::u16string& name : names) {
    // A wildcard in one of the names hands the whole text to the dialog, which filters by it.
    if (HasWildcard(name)) return 0;
    name = CompleteExtension(page, name);
    shown += (shown.empty() ? u"" : u" ") + name;
  }
  if (shown.size() < kStgScratchChars) SetDlgItemTextW(dialog, kFileNameEdit, shown.c_str());
  for (const std::u16string& name : names) {
    const std::u16string path = CheckedPath(dialog, FullPath(dialog, name));
    if (path.empty()) {
      Warn(ctx, dialog, kStringUnusableName);
      return 1;
    }
    // Each load is rolled back, so nothing is imported here. The first file that fails keeps the
    // dialog open, and the names after it are not tried.
    if (!TrialLoad(ctx, path.c_str(), kEnvFilePreset, false)) return 1;
  }
  return Accept(block);
}

// Page 4015: an empty box stores the folder shown and ends the dialog as
// cancelled.
UINT_PTR StoreSpoolFolder(StgContext* ctx, HWND dialog, UiStateBlock* block) {
  if (std::u16string_view(block->file_name) == u"*.*") {
    block->file_name[0] = 0;
    SetDlgItemTextW(dialog, kFileNameEdit, u"");
  }
  // A name in the box is left to the dialog to act on. This is how the default button works: it
  // writes a folder into the box and sends IDOK, and storing waits for an OK with an empty box.
  if (block->file_name[0] != 0) return 0;
  std::u16string folder = FolderPath(dialog);
  // "C:\spool\" loses its last backslash, but a root such as "C:\" is exactly three characters
  // long and keeps it.
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  const bool is_default = WStrIEqual(folder, WindowsDirectory() + kTempFolder);
  const std::u16string value = is_default ? u"" : folder;
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
  // Cleared so that the code reported below comes from the store and not from an earlier call.
  SetLastError(0);
  const BOOL stored =
      StgGetValue(ctx, kStgIdSpoolDirectoryAll) == 1
          ? InstWriteDriverRegValue(kSpoolValue, value.c_str(), bytes)
          : EnvSetPrinterDataTyped(ctx->printer, value.c_str(), bytes, REG_SZ, kSpoolValue);
  // The store may refuse the user; what it said is shown, and no right is
  // asked for or changed.
  if (!stored) UiShowSystemErrorMessage(ctx, GetLastError(), dialog);
  // The folder is already dealt with, so the dialog ends by way of cancel. UiRunFileDialog then
  // gets FALSE and does not go on to treat the box as a chosen file.
  SendCommand(dialog, IDCANCEL);
  return 1;
}

// IDOK on the other pages, by kind.
UINT_PTR ConfirmName(StgContext* ctx, HWND dialog, StgDialogDef* page, UiStateBlock* block) {
  const uint32_t kind = KindOf(page);
  std::u16string name = block->file_name;
  if (HasWildcard(name)) return 0;
  // The save page keeps the typed name in the box, because its extension is added to the full path
  // further down.
  if (kind != kUiFileKindSave) {
    name = CompleteExtension(page, name);
    if (name.size() < kStgScratchChars) SetDlgItemTextW(dialog, kFileNameEdit, name.c_str());
  }
  switch (kind) {
    case kUiFileKindBitmap: {
      const std::u16string path = CheckedPath(dialog, FullPath(dialog, name));
      HANDLE file = INVALID_HANDLE_VALUE;
      // The file is really opened as a bitmap, since its extension proves nothing. The handle
      // serves for the test alone and is closed on both outcomes.
      const bool bitmap = !path.empty() && EnvOpenBitmapFile(path.c_str(), &file) != FALSE;
      if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
      if (!bitmap) {
        Warn(ctx, dialog, kStringNotUsable);
        return 1;
      }
      return Accept(block);
    }
    case kUiFileKindOptionSave: {
      // Tested before the path is built: an empty name gets no extension and would resolve to the
      // folder itself.
      if (name.empty()) {
        Warn(ctx, dialog, kStringUnusableName);
        return 1;
      }
      // A name typed with another extension got past CompleteExtension unchanged. After the user
      // agrees, "report.txt" becomes "report.kpo", and the path below is built from the corrected
      // name.
      if (!HasPageExtension(page, name)) {
        if (!Ask(ctx, dialog, kStringOptionExtension)) return 1;
        name = CorrectExtension(dialog, page);
      }
      const std::u16string path = CheckedPath(dialog, FullPath(dialog, name));
      if (path.empty()) {
        Warn(ctx, dialog, kStringUnusableName);
        return 1;
      }
      // Asked last, when the name is final, so the question concerns the file that will be
      // replaced.
      if (FileExists(path) && !Ask(ctx, dialog, kStringFileExists)) return 1;
      return Accept(block);
    }
    case kUiFileKindOption: {
      const std::u16string path = CheckedPath(dialog, FullPath(dialog, name));
      if (path.empty() || !UiIsFileReadable(path.c_str())) {
        Warn(ctx, dialog, kStringNotUsable);
        return 1;
      }
      if (!HasPageExtension(page, name)) {
        Warn(ctx, dialog, kStringUnusableName);
        return 1;
      }
      return Accept(block);
    }
    case kUiFileKindSave: {
      std::u16string path =
          CheckedPath(dialog, CompleteExtension(page, FullPath(dialog, name, true)));
      if (path.empty()) {
        Warn(ctx, dialog, kStringUnusableName);
        return 1;
      }
      // Only a new file is asked to take the page's extension; an existing one may be overwritten
      // under the name it has. The correction changes the name, so the path has to be built and
      // checked again before the overwrite question.
      if (!FileExists(path) && !HasPageExtension(page, path)) {
        if (!Ask(ctx, dialog, kStringWrongExtension)) return 1;
        name = CorrectExtension(dialog, page);
        path = CheckedPath(dialog, CompleteExtension(page, FullPath(dialog, name, true)));
        if (path.empty()) {
          Warn(ctx, dialog, kStringUnusableName);
          return 1;
        }
      }
      if (FileExists(path) && !Ask(ctx, dialog, kStringFileExists)) return 1;
      // The accepted flag stays as it was: the opener's outcome is not the
      // save's.
      block->file_action = kUiFileActionNew;
      return 0;
    }
    case kUiFileKindSettings:
      // A plain OK on the settings page acts like the New button. PressFileButton checks the name
      // and sends IDOK again, this time with the action set, which ends at the Accept below. The
      // outer OK then answers 1 so that the dialog does not handle it a second time.
      if (block->file_action == 0) {
        block->file_action = kUiFileActionNew;
        SendCommand(dialog, kUiFileActionNew);
        return 1;
      }
      if (block->file_action == kUiFileActionNew) return Accept(block);
      [[fallthrough]];
    // The settings page comes here for Read and Delete as well, so there a file that fails its
    // trial load can be neither read nor deleted. The import page alone asks for the save-back
    // inside the trial.
    case kUiFileKindImport: {
      const std::u16string path =
          CheckedPath(dialog, CompleteExtension(page, FullPath(dialog, name)));
      if (path.empty()) {
        Warn(ctx, dialog, kStringUnusableName);
        return 1;
      }
      if (!TrialLoad(ctx, path.c_str(), kTrialFlags, kind == kUiFileKindImport)) return 1;
      return Accept(block);
    }
    default:
      return Accept(block);
  }
}

// The name is unusable when it is empty or its last "." or "\" is its
// first character, is a "\", or is a "." right after a "\".
bool IsUnusableName(std::u16string_view name) {
  // ".kst", "dir\" and "dir\.kst" are refused. So is "dir\report", whose last mark is the
  // backslash, while "dir\report.kst" and a plain "report" pass.
  if (name.empty()) return true;
  const size_t mark = name.find_last_of(u".\\");
  if (mark == std::u16string_view::npos) return false;
  if (mark == 0 || name[mark] == u'\\') return true;
  return name[mark - 1] == u'\\';
}

// New, Read and Delete. Every way out that sends no IDOK forgets the file
// action, so a later OK checks its name again.
UINT_PTR PressFileButton(StgContext* ctx, HWND dialog, StgDialogDef* page, UiStateBlock* block,
                         DWORD button) {
  GetDlgItemTextW(dialog, kFileNameEdit, block->file_name, static_cast<int>(kStgScratchChars));
  std::u16string name = block->file_name;
  // A wildcard is no file to act on. IDOK lets the dialog filter by it, and the recorded action is
  // not touched.
  if (HasWildcard(name)) {
    SendCommand(dialog, IDOK);
    return 0;
  }
  auto stay = [&](uint16_t message) -> UINT_PTR {
    block->file_action = 0;
    if (message != 0) Warn(ctx, dialog, message);
    return 1;
  };
  // Only New explains an unusable name; Read and Delete stay in the dialog without a message.
  if (IsUnusableName(name)) return stay(button == kUiFileActionNew ? kStringUnusableName : 0);
  std::u16string path = CheckedPath(dialog, CompleteExtension(page, FullPath(dialog, name)));
  if (path.empty()) return stay(kStringUnusableName);
  // False has two causes, which callers tell apart by the path: it is still filled when the user
  // declined the extension, and empty when the corrected name cannot be used.
  auto correct = [&]() -> bool {
    if (HasPageExtension(page, path)) return true;
    if (!Ask(ctx, dialog, kStringWrongExtension)) return false;
    name = CorrectExtension(dialog, page);
    path = CheckedPath(dialog, CompleteExtension(page, FullPath(dialog, name)));
    return !path.empty();
  };
  // Read and Delete need a file that is there. For New an unreadable path is the normal case, and
  // only its extension has to be settled.
  if (!UiIsFileReadable(path.c_str())) {
    if (button == kUiFileActionDelete) return stay(kStringDeleteUnreadable);
    if (button == kUiFileActionRead) return stay(kStringReadUnreadable);
    if (!correct()) return stay(path.empty() ? kStringUnusableName : 0);
  }
  // Tested a second time because the correction above may have turned the name into that of an
  // existing file, which then needs the checks for overwriting.
  if (UiIsFileReadable(path.c_str())) {
    if (!correct()) return stay(path.empty() ? kStringUnusableName : 0);
    if (page->id != kPageOptionSave) {
      // Applies to New, Read and Delete alike: a settings file that cannot be written is refused
      // for all three.
      if (!InstIsSettingsFileWritable(ctx, path.c_str())) return stay(kStringReadOnly);
      if (button == kUiFileActionNew && !Ask(ctx, dialog, kStringFileExists)) return stay(0);
      if (button == kUiFileActionDelete && UiIsPresetFileInUse(ctx, path.c_str()))
        return stay(kStringInUse);
    }
  }
  if (button == kUiFileActionDelete) {
    UiMessageRequest request{.message_id = kStringConfirmDelete,
                             .style = MB_ICONWARNING | MB_OKCANCEL,
                             .insert_kind = kUiInsertText,
                             .insert = path.c_str()};
    if (UiShowResourceMessage(ctx, &request, dialog) != IDOK) return stay(0);
    // The option page deletes at once and forgets the action, so nothing is left to do after the
    // dialog closes. Putting the pattern in the box and sending IDOK makes the dialog list the
    // folder afresh without the file.
    if (page->id == kPageOptionSave) {
      DeleteFileW(path.c_str());
      block->file_action = 0;
      SetDlgItemTextW(dialog, kFileNameEdit, UiGetFileDialogPattern(page));
      SendCommand(dialog, IDOK);
      return 1;
    }
  }
  // Must be set before IDOK is sent, since ConfirmName reads it on the settings page. The action
  // itself is carried out by UiOpenFileDialogPage once the dialog has closed.
  block->file_action = button;
  SendCommand(dialog, IDOK);
  return 0;
}

// The file's identity: device and file number of an open file.
bool FileIdentity(LPCWSTR path, BY_HANDLE_FILE_INFORMATION* info) {
  // An access of 0 asks for the file's attributes and no data, and full sharing lets it open
  // beside other users of the file.
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(file, info) != FALSE;
  CloseHandle(file);
  return got;
}

// Compares volume and file number first, so two spellings of one file match, such as a short and a
// long name. If one of the files cannot be opened the normalised names decide, without regard to
// case, and a name that cannot be normalised matches nothing.
bool SameFile(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr || a[0] == 0 || b[0] == 0) return false;
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  if (FileIdentity(a, &ia) && FileIdentity(b, &ib))
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  // A file that is not there: the same spelling once made canonical.
  const auto na = platform::NormalizeWinPath(a);
  const auto nb = platform::NormalizeWinPath(b);
  return na && nb && WStrIEqual(*na, *nb);
}

}  // namespace

// Trial load for use outside the import page: it leaves out the save-back for printers named
// differently from their driver.
BOOL UiTrialLoadSettingsFile(StgContext* ctx, LPCWSTR path, uint32_t flags) {
  return TrialLoad(ctx, path, flags, false) ? TRUE : FALSE;
}

BOOL UiIsFileDialogPage(const StgDialogDef* page) {
  return page != nullptr && (page->flags & kUiFileDialogKinds) != 0 ? TRUE : FALSE;
}

BOOL UiIsNotFileDialogPage(const StgDialogDef* page) {
  return UiIsFileDialogPage(page) ? FALSE : TRUE;
}

LPCWSTR UiGetFileDialogPattern(const StgDialogDef* page) {
  switch (KindOf(page)) {
    case kUiFileKindProfile: {
      HWND types = page->window != nullptr ? GetDlgItem(page->window, kFileTypeCombo) : nullptr;
      // Entry 0 of the type list is the "*.kcm" filter and the next one "*.*", in the order in
      // which UiPrepareFileDialog adds them. Before the page has a window the first filter is
      // assumed.
      if (types == nullptr || SendMessageW(types, CB_GETCURSEL, 0, 0) == 0) return u"*.kcm";
      return u"*.*";
    }
    case kUiFileKindBitmap:
      return u"*.bmp";
    case kUiFileKindOptionSave:
    case kUiFileKindOption:
      return u"*.kpo";
    default:
      return page != nullptr && page->id == kPageOverlay ? u"*.kpo" : u"*.kst";
  }
}

// A pattern of "*.*" accepts whatever the tail is, even null. Otherwise four characters are
// needed, and each letter may be in either case, so ".KsT" passes for ".kst". This relies on the
// patterns being written in lower case.
BOOL UiFileNameHasPageExtension(const StgDialogDef* page, LPCWSTR tail) {
  const std::u16string_view extension = std::u16string_view(UiGetFileDialogPattern(page)).substr(1);
  if (extension == u".*") return TRUE;
  if (tail == nullptr || WStrNLen(tail, 4) < 4 || tail[0] != u'.') return FALSE;
  for (size_t i = 1; i < 4 && i < extension.size(); ++i)
    if (tail[i] != extension[i] && tail[i] != WCharUpper(extension[i])) return FALSE;
  return TRUE;
}

// Option-save and spool pages have no key, so for them reading finds nothing and
// UiRememberFileDialogFolder does nothing.
LPCWSTR UiGetRememberedFolderKey(const StgDialogDef* page) {
  const uint32_t flags = page != nullptr ? page->flags : 0;
  if (flags & kUiFileKindImport) return u"OpenFilePath";
  if (flags & kUiFileKindSettings) return u"SaveFilePath";
  if (flags & kUiFileKindProfile) return u"RefFile2Path";
  if (flags & kUiFileKindBitmap) return u"RefFilePath";
  if (flags & kUiFileKindOption) return u"KporefPath";
  if (flags & kUiFileKindSave) return u"KstSavePath";
  return nullptr;
}

// The buffer must hold kStgPathChars characters. It is emptied before the other checks, so an
// answer of 0 for a missing key or ini file leaves no old text in it.
size_t UiReadRememberedFolder(StgContext* ctx, const StgDialogDef* page, LPWSTR buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  LPCWSTR key = UiGetRememberedFolderKey(page);
  LPCWSTR ini = ctx != nullptr ? EnvGetPrivateIniPath(ctx) : nullptr;
  if (key == nullptr || ini == nullptr) return 0;
  return EnvIniReadString(EnvGetPrinterName(ctx), key, u"", buffer,
                          static_cast<DWORD>(kStgPathChars), ini);
}

void UiRememberFileDialogFolder(StgContext* ctx, const StgDialogDef* page, LPCWSTR path) {
  LPCWSTR key = UiGetRememberedFolderKey(page);
  LPCWSTR ini = ctx != nullptr ? EnvGetPrivateIniPath(ctx) : nullptr;
  if (key == nullptr || ini == nullptr || path == nullptr) return;
  const std::u16string folder = FolderPart(path);
  EnvIniWriteString(EnvGetPrinterName(ctx), key, folder.c_str(), ini);
}

BOOL UiIsFileReadable(LPCWSTR path) {
  // By the wide name: narrowed to the ANSI code page it would lose the
  // characters the code page lacks and test another name.
  return EnvFileExists(path);
}

// A file is in use when the private ini file names it for one of the presets or one of the
// qualities. Without a path or an ini file the answer is FALSE.
BOOL UiIsPresetFileInUse(StgContext* ctx, LPCWSTR path) {
  if (ctx == nullptr || path == nullptr || path[0] == 0) return FALSE;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  if (ini == nullptr) return FALSE;
  LPCWSTR section = EnvGetListSectionName(ctx);
  WCHAR key[kEnvListKeyChars] = {};
  WCHAR listed[kStgScratchChars] = {};
  // Reads whatever `key` holds at the moment, so the key must be formatted just before. Emptying
  // `listed` first keeps the previous entry from being compared again.
  const auto read = [&]() {
    listed[0] = 0;
    EnvIniReadString(section, key, u"", listed, static_cast<DWORD>(kStgScratchChars), ini);
    return SameFile(path, listed);
  };
  const uint32_t presets = EnvGetPresetCount(ctx);
  for (uint32_t i = 0; i < presets; ++i)
    if (EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyPath) && read())
      return TRUE;
  const uint32_t qualities = EnvGetQualityCount(ctx);
  for (uint32_t i = 0; i < qualities; ++i)
    if (EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(i)) && read()) return TRUE;
  return FALSE;
}

// The dialog structure points into `block`, so the block must stay alive and in place until the
// dialog has returned. It must also arrive zeroed, since the filter's end and the unset folder
// depend on that.
void UiPrepareFileDialog(StgContext* ctx, StgDialogDef* page, HWND owner,
                         UiFileDialogBlock* block) {
  OPENFILENAMEW& ofn = block->ofn;
  const uint32_t kind = KindOf(page);
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hwndOwner = owner;
  ofn.hInstance = static_cast<HINSTANCE>(EnvLoadResourceModule(ctx));
  ofn.lpTemplateName = MAKEINTRESOURCEW(page->id);
  ofn.lpfnHook = UiFileDialogHookProc;
  // Carries the context to the hook, where UiStartFileDialogHook picks it up at WM_INITDIALOG.
  ofn.lCustData = reinterpret_cast<LPARAM>(ctx);
  ofn.lpstrFile = block->file;
  ofn.nMaxFile = static_cast<DWORD>(kStgScratchChars);
  ofn.lpstrInitialDir = block->folder;
  ofn.lpstrTitle = block->title;
  ofn.lpstrFilter = block->filter;
  ofn.nFilterIndex = 1;
  ofn.Flags = page->id == kPageImport ? kUiImportDialogFlags : kUiFileDialogFlags;
  block->title[0] = 0;

  if (kind == kUiFileKindSpool) {
    // Starts as "this printer only" and goes to 1 when the driver-wide value holds a folder. The
    // folder is looked up in the driver's registry, then in the printer's data, and last comes the
    // default.
    StgSetValue(ctx, kStgIdSpoolDirectoryAll, 0);
    // One character short of the buffer: a value without terminator stays
    // terminated.
    const DWORD bytes = static_cast<DWORD>((kStgScratchChars - 1) * sizeof(WCHAR));
    if (!EnvReadDriverRegistry(kSpoolValue, block->folder, bytes)) {
      block->folder[0] = 0;
      InstWriteDriverRegValue(kSpoolValue, u"", sizeof(WCHAR));
    }
    block->folder[kStgScratchChars - 1] = 0;
    if (block->folder[0] != 0) {
      StgSetValue(ctx, kStgIdSpoolDirectoryAll, 1);
    } else if (!EnvGetPrinterData(ctx->printer, block->folder, bytes, kSpoolValue)) {
      block->folder[0] = 0;
      EnvSetPrinterDataTyped(ctx->printer, u"", sizeof(WCHAR), REG_SZ, kSpoolValue);
    }
    block->folder[kStgScratchChars - 1] = 0;
    if (block->folder[0] == 0) Put(block->folder, kStgScratchChars, DefaultSpoolFolder());
    block->file[0] = 0;
    ofn.lpstrDefExt = nullptr;
    ofn.lpstrCustomFilter = nullptr;
    ofn.nFilterIndex = 0;
    return;
  }

  size_t filter_at = 0;
  // `given` says that the stored option path supplied the name; `remember` that the folder should
  // come from the last visit. A name taken from a control turns `remember` off, because the dialog
  // should open where that file lies.
  bool given = false;
  bool remember = true;
  if (kind == kUiFileKindProfile) {
    ofn.lpstrDefExt = u"kcm";
    UiGetControlText(ctx, kUiControlProfileFile, block->file, kStgScratchChars);
    AddFilter(ctx, block, &filter_at, kStringProfileFilter, u"*.kcm");
    AddFilter(ctx, block, &filter_at, kStringAllFilter, u"*.*");
    Load(ctx, kStringProfileTitle, block->title, kStgScratchChars);
    // Replaces the common hook set above: profiles are checked by their header and not by a trial
    // load.
    ofn.lpfnHook = DlgProfileOpenHookProc;
  } else if (const KindRow* row = RowOf(kind)) {
    // Skips "*." so that "*.kst" gives "kst", as the dialog wants its default extension without a
    // dot.
    ofn.lpstrDefExt = row->pattern + 2;
    AddFilter(ctx, block, &filter_at, row->filter_name, row->pattern);
    Load(ctx, row->title, block->title, kStgScratchChars);
    if (kind == kUiFileKindBitmap) {
      UiGetControlText(ctx, kUiControlStampImage, block->file, kStgScratchChars);
    } else if (kind == kUiFileKindOption) {
      UiGetControlText(ctx, kUiControlOverlayFile, block->file, kStgScratchChars);
    } else if (kind == kUiFileKindOptionSave) {
      if (const StgItemRow* entry = StgFindEntry(&ctx->tables, kStgIdOvlPath))
        StgGetStringValue(ctx, entry, block->file, kStgScratchChars);
      given = block->file[0] != 0;
    } else {
      Put(block->file, kStgScratchChars, row->pattern);
    }
  }
  if (kind == kUiFileKindProfile || kind == kUiFileKindBitmap || kind == kUiFileKindOptionSave ||
      kind == kUiFileKindOption) {
    if (block->file[0] == 0) {
      Put(block->file, kStgScratchChars, UiGetFileDialogPattern(page));
    } else {
      remember = false;
    }
  }

  if (!given && remember) {
    WCHAR remembered[kStgPathChars] = {};
    if (UiReadRememberedFolder(ctx, page, remembered) != 0) {
      Put(block->folder, kStgScratchChars, remembered);
    } else {
      DocumentsOrSystem(block->folder, kStgScratchChars);
    }
  } else if (given || UiIsFileReadable(block->file)) {
    const std::u16string file = block->file;
    if (file.find(u'\\') != std::u16string::npos)
      Put(block->folder, kStgScratchChars, FolderPart(file));
  } else {
    DocumentsOrSystem(block->folder, kStgScratchChars);
  }
}

BOOL UiRunFileDialog(StgContext* ctx, StgDialogDef* page, OPENFILENAMEW* ofn, LPCWSTR file) {
  const uint32_t kind = KindOf(page);
  const bool save = kind == kUiFileKindSettings || kind == kUiFileKindSave;
  const BOOL ok = save ? GetSaveFileNameW(ofn) : GetOpenFileNameW(ofn);
  // The hook has already stored the spool folder, so there is no file to hand on.
  if (kind == kUiFileKindSpool) return ok;
  if (!ok) {
    // A nonzero code means the dialog itself failed. On a plain cancel the code is 0 and the hook
    // has made its own call to clear the guard.
    if (CommDlgExtendedError() != 0) UiClearConflictDialogGuard(ctx, 0, 0, 0, 1);
    return ok;
  }
  switch (kind) {
    case kUiFileKindProfile:
      UiSetControlText(ctx, kUiControlProfileFile, file);
      break;
    case kUiFileKindBitmap:
      UiSetControlText(ctx, kUiControlStampImage, file);
      break;
    case kUiFileKindOptionSave:
      if (const StgItemRow* entry = StgFindEntry(&ctx->tables, kStgIdOvlPath))
        StgSetStringValue(ctx, entry, file);
      break;
    case kUiFileKindOption:
      UiSetControlText(ctx, kUiControlOverlayFile, file);
      break;
    default:
      break;
  }
  // Several names come as the folder, NUL, the names: the folder of the
  // first file is remembered, not the one above, and the whole list is
  // handed on so that no name is split at its spaces.
  std::u16string path = file;
  const WORD offset = ofn->nFileOffset;
  // With several names a NUL stands before the first file name, with one name a backslash. For the
  // folder "C:\docs" the offset is 8 either way, and the character at index 7 tells the two forms
  // apart.
  const bool several = offset > 0 && offset < ofn->nMaxFile && file[offset - 1] == 0;
  std::u16string list;
  if (several) {
    path += u"\\" + std::u16string(file + offset, WStrNLen(file + offset, ofn->nMaxFile - offset));
    // Rebuilds the list with its embedded NULs, which an ordinary string copy would stop at: the
    // folder, then each name, each with its terminator, and one more NUL to close the list.
    for (size_t at = 0; at < ofn->nMaxFile && file[at] != 0;) {
      const size_t length = WStrNLen(file + at, ofn->nMaxFile - at);
      list.append(file + at, length);
      list.push_back(0);
      at += length + 1;
    }
    list.push_back(0);
  }
  UiRememberFileDialogFolder(ctx, page, path.c_str());
  WORD kept_offset = offset;
  if (LPWSTR chosen = DlgGetChosenFilePath(ctx)) {
    // The list's size already counts its closing NULs, so it may fill the buffer exactly. A single
    // path goes through Put, which adds the terminator itself.
    if (several && list.size() <= kStgScratchChars) {
      std::copy(list.begin(), list.end(), chosen);
    } else if (several || !Put(chosen, kStgScratchChars, path)) {
      // A list that does not fit is not cut: nothing is chosen.
      chosen[0] = 0;
      kept_offset = 0;
    }
  }
  DlgSetChosenFileNameOffset(ctx, kept_offset);
  return ok;
}

// Both hooks call this at WM_INITDIALOG, and ContextOf depends on it for the commands that follow.
// The answer may be null when the dialog came without a context.
StgContext* UiStartFileDialogHook(HWND dialog, LPARAM lparam) {
  const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lparam);
  auto* ctx = ofn != nullptr ? reinterpret_cast<StgContext*>(ofn->lCustData) : nullptr;
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  // Takes the question-mark button off the title bar from Vista on; both hooks answer the help
  // messages themselves.
  if (EnvIsVistaOrLater())
    SetWindowLongPtrW(
        dialog, GWL_EXSTYLE,
        GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
  if (ctx != nullptr) InstRestoreHostWindowProcs(ctx, dialog);
  return ctx;
}

UINT_PTR CALLBACK UiFileDialogHookProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (StgContext* ctx = UiStartFileDialogHook(dialog, lparam)) {
      const StgDialogDef* page = CurrentPage(ctx);
      // The box shows whether the folder came from the driver-wide value, as UiPrepareFileDialog
      // found it.
      if (page != nullptr && page->id == kPageSpool &&
          StgGetValue(ctx, kStgIdSpoolDirectoryAll) == 1)
        CheckDlgButton(dialog, kUiSpoolAllPrinters, BST_CHECKED);
    }
    return 1;
  }
  // Answering 1 keeps the dialog from opening its own help.
  if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
  if (message != WM_COMMAND) return 0;
  StgContext* ctx = ContextOf(dialog);
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  StgDialogDef* page = ctx != nullptr ? CurrentPage(ctx) : nullptr;
  if (block == nullptr || page == nullptr) return 0;
  const int id = LOWORD(wparam);
  switch (id) {
    case kFileTypeCombo:
      // A new file type puts its pattern in the name box, and the IDOK that follows makes the
      // dialog filter its list by it.
      if (HIWORD(wparam) == CBN_SELCHANGE) {
        SetDlgItemTextW(dialog, kFileNameEdit, UiGetFileDialogPattern(page));
        SendCommand(dialog, IDOK);
      }
      return 1;
    case kUiSpoolDefaultButton:
      block->accepted = 0;
      SetDlgItemTextW(dialog, kFileNameEdit, DefaultSpoolFolder().c_str());
      SendCommand(dialog, IDOK);
      return 1;
    case kUiSpoolAllPrinters:
      // Takes effect at once and is not undone by cancel. StoreSpoolFolder reads it to choose
      // between the driver's registry and the printer's data.
      StgSetValue(ctx, kStgIdSpoolDirectoryAll,
                  IsDlgButtonChecked(dialog, kUiSpoolAllPrinters) == BST_CHECKED ? 1 : 0);
      return 0;
    case IDCANCEL:
      UiClearConflictDialogGuard(ctx, WM_COMMAND, wparam, lparam, 0);
      block->accepted = 0;
      return 0;
    case IDOK:
      UiClearConflictDialogGuard(ctx, WM_COMMAND, wparam, lparam, 0);
      // Read afresh on each OK, because the buttons and the extension checks change the box and
      // then send IDOK themselves.
      GetDlgItemTextW(dialog, kFileNameEdit, block->file_name, static_cast<int>(kStgScratchChars));
      // On the import page a space is read as the separator between names, so a text with a space
      // in it takes the path for several files.
      if (page->id == kPageImport &&
          std::u16string_view(block->file_name).find(u' ') != std::u16string_view::npos)
        return ImportSeveral(ctx, dialog, page, block);
      if (page->id == kPageSpool) return StoreSpoolFolder(ctx, dialog, block);
      return ConfirmName(ctx, dialog, page, block);
    case kUiFileActionNew:
    case kUiFileActionRead:
    case kUiFileActionDelete:
      return PressFileButton(ctx, dialog, page, block, static_cast<DWORD>(id));
    default:
      return 0;
  }
}

// Answers -1 when the dialog could not be started, 0 when it was cancelled or failed, and
// otherwise the dialog's or the save's result. Pages that record no file action end with the
// chosen path handed on.
int UiOpenFileDialogPage(StgContext* ctx, StgDialogDef* page, HWND owner) {
  UiStateBlock* state = UiEnsureStateBlock(ctx);
  if (state == nullptr || page == nullptr) return -1;
  std::unique_ptr<UiFileDialogBlock> work(new (std::nothrow) UiFileDialogBlock{});
  if (!work) return -1;
  UiPrepareFileDialog(ctx, page, owner, work.get());
  // Cleared before the dialog runs, so that an action left by an earlier dialog is neither taken
  // for this one's nor carried out below.
  state->file_action = 0;
  int result = UiRunFileDialog(ctx, page, &work->ofn, work->file);
  if (result == 0) return result;
  LPCWSTR path = DlgGetChosenFilePath(ctx);
  if (path == nullptr || path[0] == 0) return result;
  switch (state->file_action) {
    case kUiFileActionNew: {
      // The settings file first, the package after: a save cut short or
      // refused leaves no package without its settings file, and a failed
      // package (its reason in the debug log) leaves the saved settings
      // file as it is.
      result = EnvSaveSettingsFile(ctx->printer, path, 0, ctx);
      UiClearChangeMarks(ctx);
      if (result == 1) {
        InstWriteSettingsText(ctx->printer, path, 0, ctx);
        UiClearChangeMarks(ctx);
        InstSettingsPackage(path, ctx);
      } else {
        // Every failed save is shown, through either page: it must not
        // look like a success.
        DWORD code = StgGetTransferResult(ctx);
        if (code == 0) code = GetLastError();
        if (code == 0) code = ERROR_WRITE_FAULT;
        UiShowSystemErrorMessage(ctx, code, nullptr);
      }
      break;
    }
    case kUiFileActionRead:
      // This time the load is meant to stay, unlike the trial in the hook. It changes settings
      // behind controls that are already filled, so their lists are refreshed afterwards.
      InstLoadSettingsFile(ctx->printer, path, 0, ctx);
      DlgRefillStampTypeCombo(ctx);
      DlgRefreshNupDuplexLists(ctx);
      DlgRefreshSourceTrayCombos(ctx);
      DlgRefreshPresetCombos(ctx);
      DlgRefreshOutputTrayCombos(ctx);
      DlgRefreshPaperSizeCombos(ctx);
      break;
    case kUiFileActionDelete:
      // The package goes only after the settings file is really gone; if the deletion fails, both
      // stay together.
      if (DeleteFileW(path)) InstDeleteSettingsPackage(path, ctx);
      break;
    default:
      break;
  }
  return result;
}

// Does nothing unless a top-level window of one of the listed classes exists, so dialogs in other
// surroundings keep the procedures they have.
void InstRestoreHostWindowProcs(StgContext*, HWND dialog) {
  if (dialog == nullptr) return;
  bool present = false;
  for (const WCHAR* host : kHostsReplacingProcs) present |= FindWindowW(host, nullptr) != nullptr;
  if (!present) return;
  UiNoteCall("InstRestoreHostWindowProcs");
  EnumChildWindows(dialog, RestoreClassProc, 0);
}

// --- The colour-profile file dialog ---------------------------------------------------

namespace {

// The twenty header bytes the module's profiles carry.
struct HeaderField {
  // Four bytes are compared from `offset` on; the fifth element of `bytes` only holds the
  // literal's terminator.
  LONG offset;
  char bytes[5];
};
constexpr HeaderField kHeaderFields[] = {
    {4, "KVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "HLVO"}};

// The folder list's items up to the selected one.
std::vector<std::u16string> FolderItems(HWND dialog, int* selected) {
  std::vector<std::u16string> items;
  HWND list = GetDlgItem(dialog, kDlgFolderList);
  *selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // Reads up to and including the selection, or the root alone when nothing is selected. An
  // unreadable item ends the list early, so the result can be shorter than `selected` suggests,
  // and DlgJoinProfilePath checks for that.
  for (LRESULT i = 0; i < count && i <= std::max(*selected, 0); ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0 || static_cast<size_t>(length) >= kStgScratchChars) break;
    std::u16string item(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(WStrLen(item.c_str()));
    items.push_back(std::move(item));
  }
  return items;
}

// IDOK of the file dialog: a wildcard filters, a profile closes it, any
// other path keeps it open with 10077.
UINT_PTR ConfirmProfile(StgContext* ctx, HWND dialog, WPARAM wparam, LPARAM lparam) {
  UiClearConflictDialogGuard(ctx, WM_COMMAND, wparam, lparam, 0);
  WCHAR name[kStgScratchChars] = {};
  GetDlgItemTextW(dialog, kDlgFileNameField, name, static_cast<int>(std::size(name)));
  if (HasWildcard(name)) return 0;
  int selected = 0;
  const std::vector<std::u16string> folders = FolderItems(dialog, &selected);
  const std::optional<std::u16string> path =
      DlgJoinProfilePath(name, folders, selected, kStgScratchChars);
  // A path that cannot be built and a file with the wrong header get the same message, and the
  // dialog stays open for another choice.
  if (!path || DlgIsValidColorProfile(path->c_str()) == 0) {
    UiShowWarningMessage(ctx, dialog, kDlgStringNotAProfile);
    return 1;
  }
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->accepted = 1;
  return 0;
}

}  // namespace

// --- The header check --------------------------------------------------------------

int DlgIsValidColorProfile(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int valid = 1;
  for (const HeaderField& field : kHeaderFields) {
    for (LONG i = 0; i < 4 && valid != 0; ++i) {
      char byte = 0;
      DWORD read = 0;
      // The highest position sought is 51, so the failure value cannot be mistaken for a real
      // position.
      if (SetFilePointer(file, field.offset + i, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
          !ReadFile(file, &byte, 1, &read, nullptr) || read != 1 || byte != field.bytes[i])
        valid = 0;
    }
  }
  CloseHandle(file);
  return valid;
}

// With the folders "C:\" and "icc" and a `selected` of 1, "p.kcm" gives "C:\icc\p.kcm" and
// "\p.kcm" gives "C:\p.kcm". A name with a colon second is taken as it stands. A relative name
// without folders has no answer.
std::optional<std::u16string> DlgJoinProfilePath(std::u16string_view name,
                                                 const std::vector<std::u16string>& folders,
                                                 int selected, size_t limit) {
  std::u16string path;
  if (name.size() >= 2 && name[1] == u':') {
    path = name;
  } else {
    if (folders.empty()) return std::nullopt;
    path = folders[0];
    auto add_separator = [&path] {
      if (path.empty() || path.back() != u'\\') path += u'\\';
    };
    if (!name.empty() && name[0] == u'\\') {
      // The first folder is the drive's root: one backslash between.
      if (!path.empty() && path.back() == u'\\') name.remove_prefix(1);
    } else {
      add_separator();
      for (int i = 1; i <= selected && static_cast<size_t>(i) < folders.size(); ++i) {
        path += folders[static_cast<size_t>(i)];
        add_separator();
      }
    }
    path += name;
  }
  // `limit` counts the terminator, so a path of exactly that length is already too long.
  if (path.size() >= limit) return std::nullopt;
  return path;
}

// --- The file dialog's hook ----------------------------------------------------------

UINT_PTR CALLBACK DlgProfileOpenHookProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Starts up like the common hook but keeps its own handling of commands: OK checks the profile's
  // header, and no file action is recorded. A command that comes before the context is stored is
  // left to the dialog.
  if (message == WM_INITDIALOG) {
    UiStartFileDialogHook(dialog, lparam);
    return 1;
  }
  if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
  if (message != WM_COMMAND) return 0;
  StgContext* ctx = ContextOf(dialog);
  if (ctx == nullptr) return 0;
  switch (LOWORD(wparam)) {
    case IDOK:
      return ConfirmProfile(ctx, dialog, wparam, lparam);
    case IDCANCEL:
      UiClearConflictDialogGuard(ctx, WM_COMMAND, wparam, lparam, 0);
      if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->accepted = 0;
      return 0;
    case kDlgFileTypeChoice:
      if (HIWORD(wparam) == CBN_SELCHANGE) {
        // The pattern depends on the entry now selected in the type list. The IDOK after it meets
        // the wildcard in ConfirmProfile and so filters the list instead of closing the dialog.
        SetDlgItemTextW(dialog, kDlgFileNameField, UiGetFileDialogPattern(CurrentPage(ctx)));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      }
      return 0;
    default:
      return 0;
  }
}
