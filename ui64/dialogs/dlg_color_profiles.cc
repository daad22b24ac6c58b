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
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/core/ui_post_change.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {



constexpr uint16_t kCmdAdd = 111;
constexpr uint16_t kCmdDelete = 112;
// Sent out when kCmdOfferStore arrives. DlgColorProfileCommand does not claim this code itself, so
// a call with it returns 0 there.
constexpr uint16_t kCmdStoreSelected = 113;
constexpr uint16_t kCmdOfferStore = 122;
constexpr uint16_t kCmdOfferAdd = 123;
// The description's options 565-580 stand for the user entries.
constexpr uint32_t kFirstEntryOption = 565;

// The three public functions ask this first; the helpers in this namespace use the context without
// a check of their own.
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

// The name and path settings of the profile dialog.
void EmptyProfileTexts(StgContext* ctx) {
  // A control without a bound setting is passed over, so one of the two texts can be emptied
  // without the other.
  for (const StgControlDef* control : {StgFindCmmNameControl(ctx), StgFindCmmFileControl(ctx)})
    if (const StgItemRow* row = StgGetControlBoundSetting(ctx, control))
      StgSetStringValue(ctx, row, u"");
}

void AddEntry(StgContext* ctx) {
  // The limit is tested before the library is called: with 16 entries of at most 16 the user gets
  // the warning and no command runs.
  if (StgGetColorMatchingCount(ctx) >= StgGetColorMatchingMax(ctx)) {
    UiShowWarningMessage(ctx, nullptr, kDlgStringListFull);
    return;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupColorMatching];
  library.command(ctx, kCmdAdd, nullptr, kStgGroupColorMatching);
}

// Indexes below the default count are built-in entries and stay; a negative index means nothing is
// selected.
void DeleteSelectedEntry(StgContext* ctx) {
  const int32_t n = StgGetSelectedColorMatchingIndex(ctx);
  if (n < 0) return;
  if (n < StgGetColorMatchingDefault(ctx)) {
    OutputDebugStringW(u"TAVOUI: a built-in colour-matching entry is not deleted\n");
    return;
  }
  StgDeleteColorMatchingEntry(ctx, n);
  // After the delete, n names the entry that followed the deleted one. Only when the last entry
  // went is n outside the list: with 5 entries, deleting index 4 leaves a count of 4, and
  // DlgSetColorMatchingSelection(4) then falls back to the combo's first option.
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
  // Without a record the combo stays empty, but the revalidation and the refresh below still run.
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (record) {
    UiWalkList<DscOption>(
        ctx, DscRefAddress(record->options), "colour-matching choice",
        [&](const DscOption&, const void* at) {
          // The callback gives false for an option it added or passed over as disabled, and true
          // at an id of 0 or at a user entry past the end of the list.
          const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
          if (id == 0) return true;
          // With a maximum of 16, ids 565 to 580 are user entries. Id 567 is index 2, so a list of
          // two entries (indexes 0 and 1) has no name for it.
          const bool user =
              id >= kFirstEntryOption && id < kFirstEntryOption + static_cast<uint32_t>(max);
          std::u16string text;
          if (user) {
            const auto n = static_cast<int32_t>(id - kFirstEntryOption);
            if (n >= count) return true;
            WCHAR name[kStgCmmTextChars] = {};
            // The event carries the buffer and its size, so a handler of the broadcast can write
            // the entry's name into it; the text is read back right after.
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
          // The option id travels with the row, at the index the combo reported.
          // DlgSetColorMatchingSelection reads it back with CB_GETITEMDATA, so a row without it
          // could not be turned into a setting value.
          SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at_index), id);
          return false;
        });
  }
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  auto* row = const_cast<StgItemRow*>(control->bound_item);
  // The row is handed over while it still has its old state; after that only the bits under
  // kStgChangeStateMask are replaced by 1 and the other state bits stay.
  StgNoteRowState(row);
  row->state = (row->state & ~kStgChangeStateMask) | 1;
  UiRefreshControl(ctx, page, control);
  return 1;
}

// Browse: page 4003 shows the profile variant while it runs.
int Browse(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
           LPARAM lparam) {
  // The flags sit on the shared page definition, so they must be set before the dialog opens.
  // Afterwards they go to the reference kind, not to a value saved beforehand.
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
  // An OK without a post-change command stores no entry, so the path is not checked and 0 lets the
  // message go on.
  if (ok == nullptr || ok->post_change == 0) return 0;
  WCHAR path[kStgScratchChars] = {};
  const StgItemRow* row = StgGetControlBoundSetting(ctx, StgFindCmmFileControl(ctx));
  // Without a bound file setting the path stays empty and goes through the same check.
  if (row != nullptr) StgGetStringValue(ctx, row, path, std::size(path));
  if (DlgIsValidColorProfile(path) == 0) {
    UiShowWarningMessage(ctx, page->window, kDlgStringNotAProfile);
    return 1;
  }
  if (ok->bound_node == nullptr) UiRunPostChangeAction(ctx, ok->post_change);
  return 0;
}

}  // namespace

// --- The list ------------------------------------------------------------------------

void DlgSetColorMatchingSelection(StgContext* ctx, int n) {
  if (!Usable(ctx)) return;
  const StgControlDef* choice = StgFindCmmSelectControl(ctx);
  const StgItemRow* row = StgGetControlBoundSetting(ctx, choice);
  if (row == nullptr) return;
  // An index inside the list is written as a member value: the list base plus n.
  if (n >= 0 && n < StgGetColorMatchingCount(ctx)) {
    StgWriteMember(ctx, row, kStgCmmListValueBase + static_cast<uint64_t>(n));
    return;
  }
  // For any other n the combo's first row decides. Its item data is an option code, not a member
  // value, hence the different write call below.
  if (choice->window == nullptr || SendMessageW(choice->window, CB_GETCOUNT, 0, 0) <= 0) return;
  const LRESULT option = SendMessageW(choice->window, CB_GETITEMDATA, 0, 0);
  // CB_ERR is -1 and would turn into a huge option code in the unsigned cast.
  if (option == CB_ERR) return;
  StgWriteOptionCode(ctx, row, static_cast<uint64_t>(option));
}

int DlgColorProfileCommand(StgContext* ctx, uint16_t code) {
  // The four codes are claimed with 1 even when the context is unusable; other codes return 0 in
  // either case.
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
      // The count is read after the notification, so count - 1 is the last entry of the list as it
      // is then: with 3 entries, index 2. An empty list gives -1, which selects the combo's first
      // option.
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
      // The dispatch comes first, because the selected index read on the next line has to reflect
      // the user's new choice.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      StgLoadColorMatchingEntry(ctx, StgGetSelectedColorMatchingIndex(ctx));
      return 1;
    }
    return 0;
  }
  if (page->id != kDlgAddProfilePage && page->id != kDlgModifyProfilePage) return 0;
  if (control == nullptr) {
    // The pending flag asks for empty name and path texts once. It is cleared at once, or later
    // page messages would wipe what the user has typed.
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
