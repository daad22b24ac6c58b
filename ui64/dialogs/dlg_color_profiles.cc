// The user's colour profiles: the header check, the file dialog's hook, the
// list commands that need the dialogs and the colour-matching dialogs.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/group_answers.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/no_trace.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_quality_module.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"
#include "ui64/entry/ui_message_box.h"
#include "ui64/entry/ui_post_change.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

// The twenty header bytes the module's profiles carry.
struct HeaderField {
  LONG offset;
  char bytes[5];
};
constexpr HeaderField kHeaderFields[] = {
    {4, "KVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "HLVO"}};

// Hosts that replace the window procedures of the windows they show.
constexpr const WCHAR* kHostsReplacingProcs[] = {u"CorelDRAW 8.0", u"CorelDRAW 9.0"};
constexpr int kClassNameChars = 48;

constexpr uint16_t kCmdAdd = 111;
constexpr uint16_t kCmdDelete = 112;
constexpr uint16_t kCmdStoreSelected = 113;
constexpr uint16_t kCmdOfferStore = 122;
constexpr uint16_t kCmdOfferAdd = 123;
// The description's options 565-580 stand for the user entries.
constexpr uint32_t kFirstEntryOption = 565;

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

StgDialogDef* FindPage(StgContext* ctx, uint32_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

StgDialogDef* CurrentPage(StgContext* ctx) {
  return FindPage(ctx, static_cast<uint32_t>(ctx->dialog_id));
}

void RefreshCurrentPage(StgContext* ctx) { UiRefreshPage(ctx, CurrentPage(ctx), 0); }

StgContext* ContextOf(HWND dialog) {
  return reinterpret_cast<StgContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool HasWildcard(std::u16string_view name) {
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

// The folder list's items up to the selected one.
std::vector<std::u16string> FolderItems(HWND dialog, int* selected) {
  std::vector<std::u16string> items;
  HWND list = GetDlgItem(dialog, kDlgFolderList);
  *selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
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
  if (!path || DlgIsValidColorProfile(path->c_str()) == 0) {
    UiShowWarningMessage(ctx, dialog, kDlgStringNotAProfile);
    return 1;
  }
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->accepted = 1;
  return 0;
}

BOOL CALLBACK RestoreClassProc(HWND child, LPARAM) {
  WCHAR name[kClassNameChars] = {};
  if (GetClassNameW(child, name, kClassNameChars) <= 0) return TRUE;
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, name, &wc) && wc.lpfnWndProc != nullptr)
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
  return TRUE;
}

// The name and path settings of the profile dialog.
void EmptyProfileTexts(StgContext* ctx) {
  for (const StgControlDef* control : {StgFindCmmNameControl(ctx), StgFindCmmFileControl(ctx)})
    if (const StgItemRow* row = StgGetControlBoundSetting(ctx, control))
      StgSetStringValue(ctx, row, u"");
}

void AddEntry(StgContext* ctx) {
  if (StgGetColorMatchingCount(ctx) >= StgGetColorMatchingMax(ctx)) {
    UiShowWarningMessage(ctx, nullptr, kDlgStringListFull);
    return;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupColorMatching];
  library.command(ctx, kCmdAdd, nullptr, kStgGroupColorMatching);
}

void DeleteSelectedEntry(StgContext* ctx) {
  const int32_t n = StgGetSelectedColorMatchingIndex(ctx);
  if (n < 0) return;
  if (n < StgGetColorMatchingDefault(ctx)) {
    OutputDebugStringW(u"TAVOUI: a built-in colour-matching entry is not deleted\n");
    return;
  }
  StgDeleteColorMatchingEntry(ctx, n);
  if (n >= StgGetColorMatchingCount(ctx)) DlgSetColorMatchingSelection(ctx, n);
  StgSaveColorMatchingSubMode(ctx);
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  RefreshCurrentPage(ctx);
}

// Choice 2256's initialisation: the description's options, a user entry
// by its name from the list.
int FillColorMatchingChoice(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control->bound_item == nullptr) return 0;
  const int32_t count = StgGetColorMatchingCount(ctx);
  const int32_t max = StgGetColorMatchingMax(ctx);
  HWND combo = control->window;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const DscNode* node = control->bound_node;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (record) {
    UiWalkList<DscOption>(
        ctx, DscRefAddress(record->options), "colour-matching choice",
        [&](const DscOption&, const void* at) {
          const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
          if (id == 0) return true;
          const bool user =
              id >= kFirstEntryOption && id < kFirstEntryOption + static_cast<uint32_t>(max);
          std::u16string text;
          if (user) {
            const auto n = static_cast<int32_t>(id - kFirstEntryOption);
            if (n >= count) return true;
            WCHAR name[kStgCmmTextChars] = {};
            StgListTextEvent e{id, name, std::size(name)};
            StgBroadcastGroupEvent(ctx, kStgEventListValueText, &e);
            text = name;
          } else {
            if (DscIsOptionDisabled(node, id, ctx) != 0) return false;
            WCHAR name[kStgCmmTextChars] = {};
            EnvLoadString(ctx, UiRemapDisplayCode(id), name, std::size(name), TRUE);
            text = name;
          }
          const LRESULT at_index =
              SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
          SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at_index), id);
          return false;
        });
  }
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  auto* row = const_cast<StgItemRow*>(control->bound_item);
  StgNoteRowState(row);
  row->state = (row->state & ~kStgChangeStateMask) | 1;
  UiRefreshControl(ctx, page, control);
  return 1;
}

// Browse: page 4003 shows the profile variant while it runs.
int Browse(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
           LPARAM lparam) {
  StgDialogDef* files = FindPage(ctx, kDlgFileReferPage);
  if (files != nullptr) files->flags = kDlgFileKindProfile;
  if (control->bound_node != nullptr) {
    UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  } else {
    // A description without the button's node: the file dialog all the same.
    UiOpenSubUi(ctx, kUiOpenModal, kDlgFileReferPage, page->window);
  }
  if (files != nullptr) files->flags = kDlgFileKindReference;
  return 1;
}

// OK of a profile dialog: the file must be a profile (10077 keeps the
// dialog open; a typed path never went through the file dialog's hook).
// The OK record's command stores the entry (123 adds, 122 stores the
// selected): the page engine runs it through the OK's description node;
// without one it is run here.
int ConfirmProfileDialog(StgContext* ctx, StgDialogDef* page) {
  const StgControlDef* ok = StgFindControlById(&ctx->tables, page, IDOK);
  if (ok == nullptr || ok->post_change == 0) return 0;
  WCHAR path[kStgScratchChars] = {};
  const StgItemRow* row = StgGetControlBoundSetting(ctx, StgFindCmmFileControl(ctx));
  if (row != nullptr) StgGetStringValue(ctx, row, path, std::size(path));
  if (DlgIsValidColorProfile(path) == 0) {
    UiShowWarningMessage(ctx, page->window, kDlgStringNotAProfile);
    return 1;
  }
  if (ok->bound_node == nullptr) UiRunPostChangeAction(ctx, ok->post_change);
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
      if (SetFilePointer(file, field.offset + i, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
          !ReadFile(file, &byte, 1, &read, nullptr) || read != 1 || byte != field.bytes[i])
        valid = 0;
    }
  }
  CloseHandle(file);
  return valid;
}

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
  if (path.size() >= limit) return std::nullopt;
  return path;
}

// --- The file dialog's hook ----------------------------------------------------------

UINT_PTR CALLBACK DlgProfileOpenHookProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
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
        SetDlgItemTextW(dialog, kDlgFileNameField, UiGetFileDialogPattern(CurrentPage(ctx)));
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      }
      return 0;
    default:
      return 0;
  }
}

void InstRestoreHostWindowProcs(StgContext*, HWND dialog) {
  if (dialog == nullptr) return;
  bool present = false;
  for (const WCHAR* host : kHostsReplacingProcs) present |= FindWindowW(host, nullptr) != nullptr;
  if (!present) return;
  UiNoteCall("InstRestoreHostWindowProcs");
  EnumChildWindows(dialog, RestoreClassProc, 0);
}

// --- The list ------------------------------------------------------------------------

void DlgSetColorMatchingSelection(StgContext* ctx, int n) {
  if (!Usable(ctx)) return;
  const StgControlDef* choice = StgFindCmmSelectControl(ctx);
  const StgItemRow* row = StgGetControlBoundSetting(ctx, choice);
  if (row == nullptr) return;
  if (n >= 0 && n < StgGetColorMatchingCount(ctx)) {
    StgWriteMember(ctx, row, kStgCmmListValueBase + static_cast<uint64_t>(n));
    return;
  }
  if (choice->window == nullptr || SendMessageW(choice->window, CB_GETCOUNT, 0, 0) <= 0) return;
  const LRESULT option = SendMessageW(choice->window, CB_GETITEMDATA, 0, 0);
  if (option == CB_ERR) return;
  StgWriteOptionCode(ctx, row, static_cast<uint64_t>(option));
}

int DlgColorProfileCommand(StgContext* ctx, uint16_t code) {
  if (code != kCmdAdd && code != kCmdDelete && code != kCmdOfferStore && code != kCmdOfferAdd)
    return 0;
  if (!Usable(ctx)) return 1;
  switch (code) {
    case kCmdAdd:
      AddEntry(ctx);
      break;
    case kCmdDelete:
      DeleteSelectedEntry(ctx);
      break;
    case kCmdOfferStore:
      StgNotifySettingChanged(ctx, kCmdStoreSelected);
      RefreshCurrentPage(ctx);
      break;
    default:
      StgNotifySettingChanged(ctx, kCmdAdd);
      DlgSetColorMatchingSelection(ctx, StgGetColorMatchingCount(ctx) - 1);
      RefreshCurrentPage(ctx);
      break;
  }
  return 1;
}

// --- The dialogs -----------------------------------------------------------------------

int DlgColorProfileControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr) return 0;
  if (page->id == kDlgColorMatchingPage) {
    if (control == nullptr || control->control_id != kDlgColorMatchingChoice) return 0;
    if (message == WM_INITDIALOG) return FillColorMatchingChoice(ctx, page, control);
    if (message == WM_COMMAND && LOWORD(wparam) == control->control_id) {
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      StgLoadColorMatchingEntry(ctx, StgGetSelectedColorMatchingIndex(ctx));
      return 1;
    }
    return 0;
  }
  if (page->id != kDlgAddProfilePage && page->id != kDlgModifyProfilePage) return 0;
  if (control == nullptr) {
    if ((StgGetPendingFlags(ctx) & kDlgPendingEmptyProfile) != 0) {
      EmptyProfileTexts(ctx);
      StgClearPendingFlags(ctx, kDlgPendingEmptyProfile);
    }
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) return ConfirmProfileDialog(ctx, page);
    return 0;
  }
  if (control->control_id == kDlgProfileBrowse && message == WM_COMMAND &&
      LOWORD(wparam) == control->control_id)
    return Browse(ctx, page, control, wparam, lparam);
  return 0;
}
