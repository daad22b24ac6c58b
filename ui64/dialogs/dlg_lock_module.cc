/*
 * Answers a module row's commands, control events and notifications for setting locks, and passes
 * codes and events it does not know to the library handler for locks. The limitation dialog turns
 * locked values into display strings and changes lock settings through the engine's own command
 * handling. Stamp operations share one section name built from the stamp number, which they load,
 * save or delete in the private INI. Package operations check the caller's path, work on a private
 * copy of it, and rewrite its index and extension to visit one file after another. Settings in the
 * context are the state they all share, so the steps that save, restore or roll back values depend
 * on their order.
 */
#include "ui64/dialogs/dlg_lock_module.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/devmode/group_answers.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/lock_propagation.h"
#include "common/env/preset_list.h"
#include "common/env/printer_store.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_merge.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

using env_settings_file::PrinterNameSlot;

namespace {

// Shared by two kinds of name: the stamp lock sections in the private INI and the entry keys in
// package files.
constexpr WCHAR kLockSuffix[] = u"Lock";
// No INI value holds a line break: this default says "absent".
constexpr WCHAR kAbsent[] = u"\n";
// Room for 1024 characters and the terminator.
constexpr size_t kValueChars = 1025;
// The current preset's option code less this base is its index: code 121 gives 121 - 119 = 2.
constexpr uint64_t kPresetBase = 119;
// The stamp list read from the INI drives the loops: never past the list's
// own bound.
constexpr uint32_t kStampLimit = 32;
// Print types that are never remembered for the lock.
constexpr uint64_t kUnlockedPrintTypes[] = {2, 5, 7};
// A package file's name: "K", the six-character code, the index character,
// "." and the three-letter extension.
constexpr size_t kPackageNameChars = 12;
// These offsets count back from the path's end, so the folder's length does not matter. In a bare
// 12-character name the code starts at 12 - 11 = 1, the index is at 12 - 5 = 7, the dot at 12 - 4
// = 8 and the extension at 9.
constexpr size_t kCodeChars = 6;
constexpr size_t kCodeFromEnd = 11;
constexpr size_t kIndexFromEnd = 5;
constexpr size_t kDotFromEnd = 4;
// The resolution group of the quality files.
constexpr uint32_t kResolutionSettings[] = {kStgIdDstResolutionBoth, kStgIdDstResolutionW,
                                            kStgIdDstResolutionH};

// The precondition of the entry points here: a context with both its block and its workspace.
// Without it they do nothing or return their empty answer.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// The format takes exactly one number; the finished line has to fit 128 characters.
void Log(LPCWSTR format, uint32_t number) {
  WCHAR line[128];
  WFormat(line, std::size(line), format, number);
  OutputDebugStringW(line);
}

// Path buffers of one file operation (kEnvPathChars characters each, zero
// filled). A failed allocation is logged and leaves `ok()` false.
class PathBuffers {
 public:
  // The count is capped at the three slots of the array. The loop goes on after a failed
  // allocation, so ok() has to be asked before a buffer is used.
  PathBuffers(size_t count, uint32_t event) : count_(std::min(count, std::size(buffers_))) {
    for (size_t i = 0; i < count_; ++i) {
      buffers_[i] = static_cast<LPWSTR>(StgAllocZero(kEnvPathChars * sizeof(WCHAR)));
      if (buffers_[i] == nullptr) ok_ = false;
    }
    if (!ok_) Log(u"TAVOUI: no memory for the paths of lock event %u\n", event);
  }
  // Frees on every return of the event, early ones included; callers must not keep a pointer taken
  // from operator[].
  ~PathBuffers() {
    for (size_t i = 0; i < count_; ++i) StgFreeMem(buffers_[i]);
  }
  // A copy would free the same buffers a second time.
  PathBuffers(const PathBuffers&) = delete;
  PathBuffers& operator=(const PathBuffers&) = delete;
  bool ok() const { return ok_; }
  LPWSTR operator[](size_t i) const { return buffers_[i]; }

 private:
  LPWSTR buffers_[3] = {};
  size_t count_;
  bool ok_ = true;
};

uint32_t StampCount(StgContext* ctx) { return std::min(EnvGetStampCount(ctx), kStampLimit); }

// One character per file index: 9 gives '9', 10 gives 'A' and 12 gives 'C'.
WCHAR IndexCharacter(uint32_t i) { return static_cast<WCHAR>(i < 10 ? u'0' + i : u'A' + (i - 10)); }

// Upper case only, unlike the leading K and the extension, which are accepted in either case.
bool IsCodeCharacter(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); }

// Folds ASCII letters only, independent of the locale; other characters come back unchanged.
WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// The extension of a package file ("ksb", "ksd" or "ksq", any case).
bool IsPackageExtension(LPCWSTR ext) {
  // The tests stop at the first mismatch, so a short string is not read past its terminator. The
  // last test demands that nothing follows the third letter.
  if (Lower(ext[0]) != u'k' || Lower(ext[1]) != u's' || ext[3] != 0) return false;
  const WCHAR last = Lower(ext[2]);
  return last == u'b' || last == u'd' || last == u'q';
}

// Overwrites four characters in place; the length, the dot and the terminator stay. With length
// 12, index '3' and "ksd", KAB12CD0.ksb becomes KAB12CD3.ksd. The path must already have the
// package shape.
void SetIndexAndExtension(LPWSTR path, size_t length, WCHAR index, LPCWSTR extension) {
  path[length - kIndexFromEnd] = index;
  for (size_t i = 0; i < 3; ++i) path[length - 3 + i] = extension[i];
}

// Copies `path` into `copy` when it names a package file inside a package
// folder of the context's data directory (`probe` is scratch); its length,
// or 0 with one debug line when it does not.
size_t TakePackagePath(StgContext* ctx, LPCWSTR path, LPWSTR copy, LPWSTR probe, uint32_t event) {
  // A null path counts as length 0 and so fails the shape test. The upper bound leaves room for
  // the terminator in the copy.
  const size_t length = path != nullptr ? WStrLen(path) : 0;
  bool shaped = length >= kPackageNameChars && length < kEnvPathChars;
  if (shaped) {
    WStrCopy(copy, kEnvPathChars, path);
    // The name must fill the whole path or follow a backslash; testing for the path's start first
    // keeps name[-1] inside the buffer.
    const LPCWSTR name = copy + length - kPackageNameChars;
    shaped = (name == copy || name[-1] == u'\\') && Lower(name[0]) == u'k' &&
             copy[length - kDotFromEnd] == u'.' && IsPackageExtension(copy + length - 3) &&
             IsCodeCharacter(copy[length - kIndexFromEnd]);
    // Checks the six code characters; the loop ends at the first one that does not fit.
    for (size_t i = 0; shaped && i < kCodeChars; ++i)
      shaped = IsCodeCharacter(copy[length - kCodeFromEnd + i]);
  }
  if (shaped) {
    // The bundle of the same code must be a package's.
    WStrCopy(probe, kEnvPathChars, copy);
    // Only the scratch path gets index 1 and the bundle extension, so the copy handed back still
    // names the caller's file.
    SetIndexAndExtension(probe, length, u'1', u"ksb");
    shaped = InstIsPackageBundlePath(probe, ctx) != FALSE;
  }
  if (!shaped) {
    Log(u"TAVOUI: lock event %u passes over a path that is not a package file's\n", event);
    return 0;
  }
  return length;
}

// Deletes `key` + "Lock" in `section` of `file` when the file holds it; a
// file without the entry (or without the file) is left alone.
void DeleteLockEntry(LPCWSTR file, LPCWSTR section, const std::u16string& key) {
  // Reads before it writes, so a file without the entry is not touched. An entry that exists with
  // an empty value differs from the line-break default and is still removed.
  const std::u16string lock_key = key + kLockSuffix;
  WCHAR value[kValueChars] = {};
  EnvIniReadString(section, lock_key.c_str(), kAbsent, value, kValueChars, file);
  if (WStrCmp(value, kAbsent) == 0) return;
  if (!EnvIniWriteString(section, lock_key.c_str(), nullptr, file))
    EnvLogUnwritten(u"a lock entry's removal", file);
}

// An id without a member name gives an empty string, because a string cannot be built from a null
// pointer.
std::u16string Member(StgContext* ctx, uint32_t id) {
  LPCWSTR member = StgGetMemberName(&ctx->tables, id);
  return member != nullptr ? std::u16string(member) : std::u16string();
}

StgDialogDef* FindPage(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

// The check of a box: its window's when it has one.
bool Checked(const StgControlDef* control) {
  // Anything but BST_CHECKED, the indeterminate state included, counts as not checked, and so does
  // a control without a window.
  return control->window != nullptr &&
         SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Rebuilds the text from the current settings, so call it after the lock settings have been
// changed.
void SetNupText(StgContext* ctx, StgDialogDef* page) {
  if (page == nullptr || page->window == nullptr) return;
  SetDlgItemTextW(page->window, kDlgLimitNupEdit, DlgFillNupLockText(ctx).c_str());
}

// The limitation dialog's OK: the confirmation decides.
int ConfirmLimitation(StgContext* ctx, StgDialogDef* page) {
  // Settings are touched only after IDOK. Any other answer returns 1, which keeps the dialog open;
  // 0 lets the engine go on and close it.
  const int answer = UiShowWarningMessageEx(ctx, page != nullptr ? page->window : nullptr,
                                            kDlgStringConfirmLimitation);
  if (answer != IDOK) return 1;
  StgSetValue(ctx, kStgIdLock007Info, StgGetValue(ctx, kStgIdLockDstResolutionBoth));
  // The resolution lock is copied even when the context has no state block; only the pending flag
  // is then left out.
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->lock_values_pending = 1;
  return 0;
}

}  // namespace

// 11 - 5 = 6: the code must end right before the index character, or rewriting the index would
// damage the code.
static_assert(kCodeFromEnd - kIndexFromEnd == kCodeChars);

// --- Entries ----------------------------------------------------------------------

int DlgLockModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  // A context that is not usable skips this row's codes, and the library's handler gets the
  // command instead.
  if (Usable(ctx)) {
    if (code >= kDlgCommandFirstLockedStamp && code <= kDlgCommandLastLockedStamp) {
      // Without the master lock the answer is 0 at once; the library is not asked about these
      // codes.
      if (StgIsDefaultLocked(ctx) == 0) return 0;
      // The stamp number is the distance from the first code: 320 - 318 = 2. The answer is 1
      // whether or not the load succeeded.
      DlgLoadLockedStamp(ctx, code - kDlgCommandFirstLockedStamp);
      return 1;
    }
    if (code == kDlgCommandReloadDefaults) {
      DlgReloadPrinterDefaults(ctx);
      return 1;
    }
    if (code == kDlgCommandLockPrintMethod) {
      // For print types 2, 5 and 7 the remembered value stays as it was, and the command still
      // answers 1.
      const uint64_t method = StgGetValue(ctx, kStgIdPrnMethod);
      if (std::find(std::begin(kUnlockedPrintTypes), std::end(kUnlockedPrintTypes), method) ==
          std::end(kUnlockedPrintTypes))
        StgSetValue(ctx, kStgIdLockPrnMethod, method);
      return 1;
    }
  }
  // A row without a command function answers 0.
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupLocks];
  return library.command != nullptr ? library.command(ctx, code, data, row) : 0;
}

int DlgLockModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam, void* /*data*/) {
  if (ctx == nullptr || page == nullptr) return 0;
  if (page->id == kDlgLimitationPage)
    return DlgLimitationControl(ctx, page, control, message, wparam, lparam);
  // The status text is rebuilt on the list's own WM_PAINT. The answer stays 0, so the paint
  // message is not claimed here.
  if (page->id == kDlgLimitationStatusPage && message == WM_PAINT && control != nullptr &&
      control->control_id == kDlgLimitStatusList)
    DlgBuildSettingsSummary(ctx, page, control);
  return 0;
}

int DlgLockModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  // The row's four events answer 1 even when their function returned early, so the answer does not
  // tell whether anything was written. Events 63 and 64 read arg as a wide string; the other two
  // ignore it.
  switch (event) {
    case kDlgEventWriteStampLocks:
      DlgWriteStampLockSections(ctx);
      return 1;
    case kDlgEventDeleteStampLocks:
      DlgDeleteStampLockSections(ctx);
      return 1;
    case kDlgEventPackagePresetLocks:
      DlgStripPresetFileLocks(ctx, static_cast<LPCWSTR>(arg));
      return 1;
    case kDlgEventPackageQualityLocks:
      DlgStripQualityFileLocks(ctx, static_cast<LPCWSTR>(arg));
      return 1;
    default:
      break;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupLocks];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

// --- The limitation dialog --------------------------------------------------------

int DlgLimitationControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam) {
  // A null control means a message for the page itself; the rest of the function handles commands
  // of single controls.
  if (!Usable(ctx) || page == nullptr) return 0;
  if (control == nullptr) {
    if (message == WM_INITDIALOG) {
      DlgFillLimitationTexts(ctx, page);
      // The subtraction is done in signed 64 bits, so a code below the base gives a negative index
      // and does not wrap to a huge one.
      InstLoadPresetTexts(ctx, static_cast<int64_t>(StgGetOptionCode(ctx, kStgIdPresetNo)) -
                                   static_cast<int64_t>(kPresetBase));
      return 0;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) return ConfirmLimitation(ctx, page);
    return 0;
  }
  // The engine offers a page's command to each of its controls.
  if (message != WM_COMMAND || LOWORD(wparam) != control->control_id) return 0;
  // By now the message is a WM_COMMAND that names this very control, so a command offered to every
  // control of the page is acted on once.
  switch (control->control_id) {
    case kDlgLimitResolutionBox:
      // The engine's handling runs first; the lock bit is then set from the box itself, so the box
      // has the last word.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      StgSetValue(ctx, kStgIdLock000InfoBitResolution, Checked(control) ? 1 : 0);
      return 1;
    case kDlgLimitNupAllBox: {
      // Read before the engine's handling, because the flip below starts from this value.
      const uint64_t all = StgGetValue(ctx, kStgIdLock000InfoBitNupKindAll);
      const bool checked = Checked(control);
      // Goes on only when box and setting disagree: checked with 0 stores 1, unchecked with 1
      // stores 0. A command that arrives when they already agree answers 0 and flips nothing.
      if (!((checked && all == 0) || (!checked && all == 1))) return 0;
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      StgSetValue(ctx, kStgIdLock000InfoBitNupKindAll, all == 0 ? 1 : 0);
      // The setting has to be stored first, since it decides whether the text lists all the kinds
      // or just the locked one.
      SetNupText(ctx, page);
      UiRefreshPage(ctx, page, 0);
      return 1;
    }
    case kDlgLimitDefaultButton:
      // The N-up text is built after the engine has handled the button, so that it shows the
      // settings as the button left them.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      SetNupText(ctx, page);
      UiRefreshPage(ctx, page, 0);
      return 1;
    default:
      return 0;
  }
}

// The value goes through the setting's own row to an option code, whose low 16 bits are remapped
// to a string id. An unusable context or a setting without a row gives an empty text.
std::u16string DlgLockValueText(StgContext* ctx, uint32_t setting_id, uint64_t value) {
  if (!Usable(ctx)) return {};
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  if (row == nullptr) return {};
  const uint64_t code = StgMapToOptionCode(ctx, row, value);
  WCHAR text[kValueChars] = {};
  EnvLoadString(ctx, UiRemapDisplayCode(static_cast<uint32_t>(code) & 0xffff), text, kValueChars,
                TRUE);
  return text;
}

std::u16string DlgFillNupLockText(StgContext* ctx) {
  if (!Usable(ctx)) return {};
  // Zero means one locked kind, shown as a single string; any other value goes on to list the
  // kinds.
  if (StgGetValue(ctx, kStgIdLock000InfoBitNupKindAll) == 0)
    return DlgLockValueText(ctx, kStgIdNUPPOSTKind, StgGetValue(ctx, kStgIdLock003Info));
  // The list of the edit page when it is bound, else the N-up kind's node.
  const StgControlDef* list =
      StgFindControlById(&ctx->tables, FindPage(ctx, kDlgNupKindPage), kDlgNupKindList);
  // The node bound to the list control is preferred; the lookup by setting covers a page, list or
  // binding that is not there.
  const DscNode* node = list != nullptr && list->bound_node != nullptr
                            ? list->bound_node
                            : DscFindNode(kStgIdNUPPOSTKind, ctx);
  // The walk starts from a loaded copy of the node's record; when it cannot be loaded the text
  // stays empty.
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  std::u16string text;
  if (!record) return text;
  size_t lines = 0;
  // The callback finds an option's id from its address, so it ignores the copy it is given.
  // Skipping and appending both return false, so a disabled option does not end the walk
  // differently from a listed one.
  UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "N-up kind list",
                        [&](const DscOption&, const void* at) {
                          const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
                          if (id == 0 || DscIsOptionDisabled(node, id, ctx) != 0) return false;
                          WCHAR option[kValueChars] = {};
                          EnvLoadString(ctx, UiRemapDisplayCode(id), option, kValueChars, TRUE);
                          // The counter rises only for options that are listed, so no break comes
                          // first or doubles up: A, a disabled B and C give A, CR LF, C.
                          if (lines++ > 0) text += u"\r\n";
                          text += option;
                          return false;
                        });
  return text;
}

// Called when the page is initialised. Without a window there is no edit to fill, and nothing is
// read.
void DlgFillLimitationTexts(StgContext* ctx, StgDialogDef* page) {
  if (!Usable(ctx) || page == nullptr || page->window == nullptr) return;
  struct ValueText {
    uint16_t edit;
    uint32_t setting;
    uint32_t lock_value;
  };
  // Each row pairs an edit with the setting whose entry supplies the strings and the setting that
  // holds the locked value.
  constexpr ValueText kTexts[] = {
      {kDlgLimitSourceTrayEdit, kStgIdDefaultSource, kStgIdLock001Info},
      {kDlgLimitMediaTypeEdit, kStgIdTdmMediaType, kStgIdLock002Info},
      {kDlgLimitPrintTypeEdit, kStgIdPrnMethod, kStgIdLock006Info},
      {kDlgLimitColorEdit, kStgIdColor, kStgIdLock008Info},
  };
  for (const ValueText& t : kTexts) {
    const std::u16string text = DlgLockValueText(ctx, t.setting, StgGetValue(ctx, t.lock_value));
    SetDlgItemTextW(page->window, t.edit, text.c_str());
  }
  SetNupText(ctx, page);
}

// --- Stamps -----------------------------------------------------------------------

BOOL DlgFormatStampLockSection(LPWSTR buffer, size_t capacity, uint32_t n, StgContext* ctx) {
  // With no buffer or no capacity there is nowhere to write even an empty string, so this test
  // comes before all others.
  if (buffer == nullptr || capacity == 0) return FALSE;
  if (!EnvFormatStampSection(buffer, capacity, n, ctx)) return FALSE;
  // The plain section name is taken out into a string first, because the buffer is both the source
  // and the target.
  std::u16string section = buffer;
  section += kLockSuffix;
  if (!WStrCopy(buffer, capacity, section)) {
    // Clears the buffer so that a caller cannot take a cut-off name, or the stamp's ordinary
    // section, for the lock section.
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL DlgLoadLockedStamp(StgContext* ctx, uint32_t n) {
  if (!Usable(ctx)) return FALSE;
  WCHAR section[kEnvSectionChars];
  if (!DlgFormatStampLockSection(section, kEnvSectionChars, n, ctx)) return FALSE;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  BOOL loaded = FALSE;
  {
    // The loader finds its section through the printer-name slot. The inner block ends the loan,
    // so the slot holds its own name again before the stamp number is set.
    PrinterNameSlot slot(ctx);
    slot.Set(section);
    loaded = InstLoadSettingsFile(ctx->printer, ini.c_str(), kEnvFileStamp, ctx);
  }
  // Set even when the load failed; only the return value tells the caller about that.
  StgSetOptionCode(ctx, kStgIdWmID, n);
  return loaded;
}

void DlgReloadPrinterDefaults(StgContext* ctx) {
  if (!Usable(ctx)) return;
  // Both bytes are saved before the default devmode is loaded over the settings and put back right
  // after it, ahead of the reading of the printer settings and the merge.
  const BYTE bidi_active = StgGetStateByte(ctx, kStgIdBiDirect);
  const BYTE bidi_configured = StgGetStateByte(ctx, kStgIdBidiFunc);
  EnvLoadPrinterDefaultDevmode(ctx);
  StgSetStateByte(ctx, kStgIdBiDirect, bidi_active);
  StgSetStateByte(ctx, kStgIdBidiFunc, bidi_configured);
  EnvReadPrinterSettings(ctx->printer, 1, ctx);
  StgSetStateFlag718(ctx, 1);
  // The merge comes last so that it works on the reloaded settings.
  UiMergeDevmode(ctx, nullptr, kUiMergeWordFeatureDialog);
}

void DlgWriteStampLockSections(StgContext* ctx) {
  if (!Usable(ctx)) return;
  PathBuffers paths(1, kDlgEventWriteStampLocks);
  if (!paths.ok()) return;
  const uint32_t count = StampCount(ctx);
  // Leaves before a change is begun, so there is nothing to end on this path.
  if (count == 0) return;
  // Loading a stamp replaces the current stamp settings, so the loop runs inside a change. If none
  // can be begun, nothing is loaded.
  if (StgBeginChange(ctx) < 0) {
    Log(u"TAVOUI: lock event %u found no room for a change\n", kDlgEventWriteStampLocks);
    return;
  }
  for (uint32_t n = 0; n < count; ++n) {
    // A stamp that cannot be read is not written as another's copy.
    if (!EnvLoadStamp(ctx, n) || !DlgFormatStampLockSection(paths[0], kEnvPathChars, n, ctx))
      continue;
    // A failed write is logged and the loop goes on, so the other stamps still get their sections.
    if (!EnvStoreStampSection(ctx, paths[0]))
      Log(u"TAVOUI: the lock section of stamp %u was not written\n", n);
  }
  // Rolls the settings back to what they were before the first stamp was loaded. The loop must not
  // return early, or the change would stay open.
  StgEndChange(ctx, 1);
}

void DlgDeleteStampLockSections(StgContext* ctx) {
  if (!Usable(ctx)) return;
  PathBuffers paths(2, kDlgEventDeleteStampLocks);
  if (!paths.ok()) return;
  const uint32_t count = StampCount(ctx);
  // The second buffer holds the INI path for the whole loop; an empty path ends the event before
  // anything is deleted.
  WStrCopy(paths[1], kEnvPathChars, EnvGetPrivateIniPath(ctx));
  if (count == 0 || paths[1][0] == 0) return;
  for (uint32_t n = 0; n < count; ++n) {
    if (!DlgFormatStampLockSection(paths[0], kEnvPathChars, n, ctx)) continue;
    // A null key removes the whole section, not a single entry.
    EnvIniWriteString(paths[0], nullptr, nullptr, paths[1]);
  }
}

// --- Package files ----------------------------------------------------------------

void DlgStripPresetFileLocks(StgContext* ctx, LPCWSTR package_path) {
  if (!Usable(ctx)) return;
  PathBuffers paths(2, kDlgEventPackagePresetLocks);
  if (!paths.ok()) return;
  // After this the first buffer holds the checked copy and the second was only scratch. A length
  // of 0 means the path was refused.
  const size_t length =
      TakePackagePath(ctx, package_path, paths[0], paths[1], kDlgEventPackagePresetLocks);
  if (length == 0) return;
  const std::u16string section = EnvGetLanguageSectionName(ctx);
  size_t group_count = 0;
  const EnvLockGroup* groups = EnvGetPresetLockGroups(&group_count);
  const uint32_t count = std::min(EnvGetPresetCount(ctx), kEnvPresetLimit);
  for (uint32_t n = 0; n < count; ++n) {
    // Only the index and extension change between rounds, so the copy is reused: the third preset
    // (n = 2) gets index '2' and "ksd".
    SetIndexAndExtension(paths[0], length, IndexCharacter(n), u"ksd");
    // Held for one file at a time and released at the end of each round, so other holders can get
    // in between files.
    EnvGlobalMutexHold mutex(ctx);
    for (size_t g = 0; g < group_count; ++g) {
      // A group whose lock is off now keeps its entries in the file; ids of 0 in a group's list
      // are passed over.
      if (StgGetValue(ctx, groups[g].lock_id) == 0) continue;
      for (uint32_t id : groups[g].settings)
        if (id != 0) DeleteLockEntry(paths[0], section.c_str(), Member(ctx, id));
    }
  }
}

void DlgStripQualityFileLocks(StgContext* ctx, LPCWSTR package_path) {
  if (!Usable(ctx)) return;
  PathBuffers paths(2, kDlgEventPackageQualityLocks);
  if (!paths.ok()) return;
  const size_t length =
      TakePackagePath(ctx, package_path, paths[0], paths[1], kDlgEventPackageQualityLocks);
  if (length == 0) return;
  // Steps the code inside the private copy, before the loop. Later rounds rewrite only the index
  // and extension, so the stepped code holds for every quality file.
  InstNextBundleCode(paths[0] + length - kCodeFromEnd);
  // With the resolution unlocked no quality file is opened.
  if (StgIsResolutionLocked(ctx) == 0) return;
  const std::u16string section = EnvGetLanguageSectionName(ctx);
  const uint32_t count = std::min(EnvGetQualityCount(ctx), kEnvQualityLimit);
  for (uint32_t n = 0; n < count; ++n) {
    SetIndexAndExtension(paths[0], length, IndexCharacter(n), u"ksq");
    EnvGlobalMutexHold mutex(ctx);
    for (uint32_t id : kResolutionSettings)
      DeleteLockEntry(paths[0], section.c_str(), Member(ctx, id));
  }
}
