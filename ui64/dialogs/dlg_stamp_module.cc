/*
 * Answers control and notification events for the stamp edit page, the three stamp dialogs, the
 * margin page and the copy protection page. The stamp list lives in a combo box whose item index,
 * item data and stored stamp number are kept equal, and the handlers for new, edited and deleted
 * stamps depend on that. A stamp is worked on through the context's settings: it is loaded into
 * them, changed there by a modal dialog and saved back under its number. The edit page tells a
 * dialog what to do through the context's pending word, which the dialog reads and clears when it
 * opens. The three pages with a font choice share one set of functions that list the screen's
 * fonts and store the chosen face as text. Events that the notification entry does not take go on
 * to the library's stamp group.
 */
#include "ui64/dialogs/dlg_stamp_module.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/devmode/group_answers.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/desc_records.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/core/ui_message_format.h"
#include "ui64/dialogs/dlg_font_subst.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_neighbours.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_preview.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

constexpr size_t kNameChars = 261;
constexpr size_t kFaceChars = LF_FACESIZE;
// The pending word carries a 16-bit id in its low half, either a control or a string, and flags
// say which. Both are set and cleared together, so no old id mixes with the next request.
constexpr uint32_t kPendingIdMask = 0xFFFF;

// A kind's dialog, the default button whose dependent dialog a new stamp
// opens first, its name setting and the title of an edited stamp.
struct StampKind {
  // Compared with and stored in kStgIdWmKind, so these numbers must match the ones StampName
  // switches on.
  uint64_t kind = 0;
  uint16_t new_button = 0;
  uint16_t page = 0;
  // Control id that OnNewStamp packs into the pending word and InitStampDialog looks up on the
  // opened page.
  uint16_t default_button = 0;
  // String id that OnEditStamp packs into the pending word in the same way.
  uint16_t title = 0;
};
constexpr StampKind kKinds[] = {
    {1, kDlgNewTextStampButton, kDlgStampCharPage, kDlgCharDefaultButton, kDlgStringEditTextStamp},
    {2, kDlgNewImageStampButton, kDlgStampImagePage, kDlgImageDefaultButton,
     kDlgStringEditImageStamp},
    {3, kDlgNewOverlayButton, kDlgOverlayPage, kDlgOverlayDefaultButton, kDlgStringEditOverlay},
};

// Null for a value outside the table, as when a stamp could not be read; OnEditStamp then opens no
// dialog.
const StampKind* KindByValue(uint64_t kind) {
  for (const StampKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}
const StampKind* KindByButton(uint32_t id) {
  for (const StampKind& k : kKinds)
    if (k.new_button == id) return &k;
  return nullptr;
}
const StampKind* KindByPage(uint32_t id) {
  for (const StampKind& k : kKinds)
    if (k.page == id) return &k;
  return nullptr;
}

// The settings the six name, text and file edits of the dialogs stand for.
constexpr uint32_t kStampTexts[] = {kStgIdWmCharName, kStgIdWmImageName, kStgIdWmChar,
                                    kStgIdWmImage};

// A new text stamp over a density of 0 would print white: it starts at
// half density, grey over the text, as the demo's own text stamp does.
constexpr uint64_t kNewTextStampDensity = 50;

// The entry points test this first; the helpers in this namespace use the context without testing
// it again.
bool Usable(const StgContext* ctx) { return ctx != nullptr && ctx->block != nullptr; }

const StgItemRow* Row(StgContext* ctx, uint32_t id) { return StgFindEntry(&ctx->tables, id); }

// Gives an empty string when the setting has no text to read, so callers cannot tell a failed read
// from an empty text.
std::u16string Text(StgContext* ctx, uint32_t id) {
  WCHAR text[kNameChars] = {};
  if (StgGetStringValue(ctx, Row(ctx, id), text, kNameChars) == nullptr) return {};
  return text;
}
void SetText(StgContext* ctx, uint32_t id, LPCWSTR text) {
  StgSetStringValue(ctx, Row(ctx, id), text);
}

// The buffer starts zeroed and the load's result is not looked at, so a string that was not
// written comes back empty; InitStampDialog tests for that.
std::u16string String(StgContext* ctx, uint32_t id) {
  WCHAR text[kNameChars] = {};
  EnvLoadString(ctx, id, text, kNameChars, TRUE);
  return text;
}

// A stamp's name as the list shows it, by its kind.
std::u16string StampName(StgContext* ctx) {
  // Kinds 2 and 3 share one name setting. An unknown kind still yields a text, so the combo gets
  // an item for that stamp and the later items keep their numbers.
  switch (StgGetValue(ctx, kStgIdWmKind)) {
    case 1:
      return Text(ctx, kStgIdWmCharName);
    case 2:
    case 3:
      return Text(ctx, kStgIdWmImageName);
    default:
      return String(ctx, kDlgStringStampReadError);
  }
}

// True for a command sent by this very control: the low word of wparam is the sender's id, the
// high word its notification code, which callers test themselves.
bool OwnCommand(const StgControlDef* control, UINT message, WPARAM wparam) {
  return control != nullptr && message == WM_COMMAND && LOWORD(wparam) == control->control_id;
}
bool IsControl(const StgControlDef* control, uint16_t id) {
  return control != nullptr && control->control_id == id;
}

// Null while the page has no window or lacks the control; callers test for it before sending
// messages.
HWND Item(const StgDialogDef* page, int id) {
  return page != nullptr && page->window != nullptr ? GetDlgItem(page->window, id) : nullptr;
}

int Count(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }
// CB_ERR, which is -1, when nothing is selected; callers treat a negative index as no choice.
int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
// An index of -1 clears the selection, so the result of FindByData can be passed on as it is.
void Select(HWND combo, int i) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0); }
std::u16string ItemText(HWND combo, int i) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length == CB_ERR) return {};
  // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence the extra place; the
  // string is cut back to its real length afterwards.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(WStrLen(text.c_str()));
  return text;
}
// A negative `at` appends, otherwise the item goes in at that index. The item data is set for the
// new item alone, so inserting before others leaves their data one behind until Renumber runs. A
// failed insert returns a negative index.
int Insert(HWND combo, int at, const std::u16string& text) {
  const auto i = static_cast<int>(SendMessageW(combo, at < 0 ? CB_ADDSTRING : CB_INSERTSTRING,
                                               static_cast<WPARAM>(at < 0 ? 0 : at),
                                               reinterpret_cast<LPARAM>(text.c_str())));
  if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), i);
  return i;
}
// Item data equals the item's index after every change of the list.
void Renumber(HWND combo) {
  const int n = Count(combo);
  for (int i = 0; i < n; ++i) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), i);
}
// The item whose data is `value`, or -1.
int FindByData(HWND combo, uint64_t value) {
  const int n = Count(combo);
  for (int i = 0; i < n; ++i)
    if (static_cast<uint64_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
        value)
      return i;
  return -1;
}

void Log(LPCWSTR format, uint32_t number) {
  WCHAR line[128];
  WFormat(line, std::size(line), format, number);
  OutputDebugStringW(line);
}

// DlgStampModuleNotify greys the new-stamp buttons by the number of items, so they are drawn again
// once the list may have grown.
void RepaintButtons(const StgDialogDef* page) {
  for (int id :
       {kDlgStampEditButton, kDlgNewTextStampButton, kDlgNewImageStampButton, kDlgNewOverlayButton})
    if (HWND w = Item(page, id)) InvalidateRect(w, nullptr, TRUE);
}

// --- The stamp combo --------------------------------------------------------------

int InitStampCombo(StgContext* ctx, StgControlDef* control, HWND combo) {
  // Filling just an empty list keeps a repeated WM_INITDIALOG from adding the stamps twice.
  if (Count(combo) == 0) {
    const uint32_t n = std::min(EnvGetStampCount(ctx), kDlgStampLimit);
    // The list's names are read by loading each stamp: the settings the
    // page shows must not change for it.
    if (n > 0 && StgBeginChange(ctx) < 0) {
      Log(u"TAVOUI: no room for a change to read the %u stamps\n", n);
    } else if (n > 0) {
      for (uint32_t i = 0; i < n; ++i) {
        // Loading puts the stamp into the context's settings, which is where StampName then reads
        // the kind and the name. Appending in order of i makes the item index the stamp number.
        EnvLoadStamp(ctx, i);
        StgSetOptionCode(ctx, kStgIdWmID, i);
        Insert(combo, -1, StampName(ctx));
      }
      // Closes the change opened above and is reached on the branch where StgBeginChange
      // succeeded; the two calls must stay paired.
      StgEndChange(ctx, 1);
    }
  }
  // The control's value is a stamp number. If no item carries it, for instance because the list
  // stayed empty, FindByData gives -1 and nothing is selected.
  Select(combo, FindByData(combo, UiGetControlValue(ctx, control)));
  return 1;
}

int OnStampSelected(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam, HWND combo) {
  const int i = Selection(combo);
  if (i < 0) return 0;
  // The number comes from the item data, so the data must have been renumbered after every change
  // of the list.
  const auto n = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
  // The stamp's settings are loaded before the command is dispatched, so whatever the dispatch
  // reads already belongs to the new choice.
  EnvLoadStamp(ctx, n);
  UiSetControlValue(ctx, control, n);
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  return 1;
}

int OnStampCheck(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                 LPARAM lparam) {
  const bool checked =
      control->window != nullptr && SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const uint64_t on = StgGetValue(ctx, kStgIdFuncSelectWaterMark);
  // Goes on when box and setting disagree: checked with 0, or unchecked with 1. A checked box with
  // the setting already at 1 returns 0 and changes nothing.
  if (!((checked && on == 0) || (!checked && on == 1))) return 0;
  // Switching on also makes the selected item the current stamp. Without a combo or a selection,
  // the settings stay with the stamp loaded before.
  if (checked) {
    HWND combo = Item(page, kDlgStampCombo);
    const int i = combo != nullptr ? Selection(combo) : -1;
    if (i >= 0) {
      const auto n = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
      EnvLoadStamp(ctx, n);
      StgSetOptionCode(ctx, kStgIdWmID, n);
    }
  }
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  return 1;
}

// After a confirmed new or edit action: the selected item becomes the
// current stamp and is stored as its list entry. A refused store takes the
// change out of the list again (`old_name` empty: the item was new).
void StoreSelectedStamp(StgContext* ctx, StgDialogDef* page, HWND combo, uint64_t previous,
                        const std::u16string* old_name) {
  const int i = Selection(combo);
  if (i < 0) return;
  // The item index becomes the stamp number and is set before saving, so setting, list and stored
  // entry agree.
  StgSetOptionCode(ctx, kStgIdWmID, static_cast<uint64_t>(i));
  Select(combo, i);
  if (EnvSaveStamp(ctx, static_cast<uint32_t>(i)) == kEnvStampSaveFailed) {
    // Undoes the caller's change of the list. For a new stamp the item simply goes; for an edited
    // one its old name returns at the same index, so the number of items stays as it was before
    // the edit.
    SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
    if (old_name != nullptr) Insert(combo, i, *old_name);
    Renumber(combo);
    // The earlier stamp is taken if its number still exists, else stamp 0. With 5 items left,
    // previous 3 gives 3, while previous 7 gives 0.
    const uint64_t back = previous < static_cast<uint64_t>(Count(combo)) ? previous : 0;
    // Loading replaces the values that the dialog left in the settings and that could not be
    // stored.
    if (Count(combo) > 0) EnvLoadStamp(ctx, static_cast<uint32_t>(back));
    StgSetOptionCode(ctx, kStgIdWmID, back);
    // Finding the item by its data works because Renumber has just run.
    Select(combo, FindByData(combo, back));
    UiShowWarningMessage(ctx, page->window, kDlgStringStampNotStored);
    return;
  }
  Renumber(combo);
}

int OnNewStamp(StgContext* ctx, StgDialogDef* page, const StampKind& kind, HWND combo) {
  // Taken before the dialog opens, so a refused store can go back to the stamp that was current.
  const uint64_t previous = StgGetOptionCode(ctx, kStgIdWmID);
  const uint64_t editing = StgGetValue(ctx, kStgIdWorkFuncValidDefaultStamp);
  if (kind.kind == 1) StgSetValue(ctx, kStgIdWorkFuncValidDefaultStamp, 0);
  // Must come before the dialog opens: InitStampDialog reads the flag and the button id during
  // WM_INITDIALOG.
  StgAddPendingFlags(ctx, kDlgPendingNewStamp | kind.default_button);
  // The dialog is modal, so this call returns after it has closed, and on IDOK the settings hold
  // the new stamp's values.
  const bool confirmed = UiOpenSubUi(ctx, kUiOpenModal, kind.page, page->window) == IDOK;
  // A dialog that never opened leaves its request behind.
  StgClearPendingFlags(ctx, kDlgPendingNewStamp | kPendingIdMask);
  if (confirmed) {
    StgSetValue(ctx, kStgIdWmKind, kind.kind);
    // StampName depends on the kind set just before. If the insert fails, its negative index
    // leaves nothing selected, and StoreSelectedStamp then returns without saving.
    Select(combo, Insert(combo, -1, StampName(ctx)));
    if (Count(combo) > 0) StoreSelectedStamp(ctx, page, combo, previous, nullptr);
  } else {
    // A cancelled dialog leaves the settings as they were.
    StgSetValue(ctx, kStgIdWorkFuncValidDefaultStamp, editing);
  }
  RepaintButtons(page);
  return 1;
}

int OnEditStamp(StgContext* ctx, StgDialogDef* page, HWND combo) {
  // With an empty list there is nothing to edit, and the command counts as not handled.
  if (Count(combo) == 0) return 0;
  const uint64_t previous = StgGetOptionCode(ctx, kStgIdWmID);
  const uint64_t editing = StgGetValue(ctx, kStgIdWorkFuncValidDefaultStamp);
  StgSetValue(ctx, kStgIdWorkFuncValidDefaultStamp, 1);
  // The item the user chose: opening a dialog refreshes the page, which
  // may move the combo's selection.
  const int i = Selection(combo);
  // The kind is read from the loaded settings, not from the combo, so the stamp in the settings
  // must be the selected one.
  const StampKind* kind = KindByValue(StgGetValue(ctx, kStgIdWmKind));
  bool confirmed = false;
  if (kind != nullptr) {
    // The title's string id travels in the low half of the pending word, and InitStampDialog sets
    // the window text from it.
    StgAddPendingFlags(ctx, kDlgPendingStampTitle | kind->title);
    confirmed = UiOpenSubUi(ctx, kUiOpenModal, kind->page, page->window) == IDOK;
    StgClearPendingFlags(ctx, kDlgPendingStampTitle | kPendingIdMask);
  }
  if (confirmed && i >= 0) {
    // The old name must be read before the item is deleted, since StoreSelectedStamp needs it to
    // restore the list.
    const std::u16string old_name = ItemText(combo, i);
    // A combo box has no message to rename an item, so it is deleted and inserted again at the
    // same index. Deleting the selected item also drops the selection, which is why it is set
    // again below.
    SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
    Insert(combo, i, StampName(ctx));
    Select(combo, i);
    StoreSelectedStamp(ctx, page, combo, previous, &old_name);
  } else {
    StgSetValue(ctx, kStgIdWorkFuncValidDefaultStamp, editing);
  }
  RepaintButtons(page);
  return 1;
}

int OnDeleteStamp(StgContext* ctx, StgDialogDef* page, HWND combo) {
  const int i = Selection(combo);
  // The built-in stamps hold the first indexes. An empty selection is -1 and also falls below the
  // limit, so it gets the same warning and nothing is deleted.
  if (i < static_cast<int>(kDlgBuiltInStamps)) {
    UiShowWarningMessage(ctx, page->window, kDlgStringBuiltInStamp);
    return 1;
  }
  const StgControlDef* overlay = StgFindControlById(&ctx->tables, page, kDlgNewOverlayButton);
  // Selects between two wordings of the question; the deletion itself does not depend on it.
  const bool overlay_hidden =
      overlay != nullptr && (overlay->state & kStgControlShownMask) == kStgControlHidden;
  if (UiShowWarningMessageEx(
          ctx, page->window,
          overlay_hidden ? kDlgStringDeleteStampNoOverlay : kDlgStringDeleteStamp) != IDOK)
    return 1;
  SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
  // The stored entry has the index of the item just removed, so `i` must be used before the list
  // is renumbered or selected anew.
  InstDeleteStampEntry(ctx, i);
  Renumber(combo);
  const uint64_t current = StgGetOptionCode(ctx, kStgIdWmID);
  // The current number stays if it is still within the shortened list. With number 9 current and 9
  // items left, 9 < 9 fails and stamp 0 is taken.
  const uint64_t next = current < static_cast<uint64_t>(Count(combo)) ? current : 0;
  EnvLoadStamp(ctx, static_cast<uint32_t>(next));
  StgSetOptionCode(ctx, kStgIdWmID, next);
  Select(combo, FindByData(combo, next));
  InvalidateRect(combo, nullptr, TRUE);
  // This is the setting that OnStampCheck compares with the check box. After a deletion it is 0,
  // so the user has to tick the box again for the stamp that is now current.
  StgSetValue(ctx, kStgIdFuncSelectWaterMark, 0);
  return 1;
}

// Routes the events of the edit page. The combo comes first because it also needs WM_INITDIALOG;
// past that branch, commands sent by the control itself are the sole events handled.
int EditPageControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  HWND combo = Item(page, kDlgStampCombo);
  if (id == kDlgStampCombo) {
    if (combo == nullptr) return 0;
    if (message == WM_INITDIALOG) return InitStampCombo(ctx, control, combo);
    if (OwnCommand(control, message, wparam) && HIWORD(wparam) == CBN_SELCHANGE)
      return OnStampSelected(ctx, page, control, wparam, lparam, combo);
    return 0;
  }
  if (!OwnCommand(control, message, wparam)) return 0;
  if (id == kDlgStampCheck) return OnStampCheck(ctx, page, control, wparam, lparam);
  if (id == kDlgEditDefaultButton) {
    UiDispatchControlCommand(ctx, page, control, wparam, lparam);
    // The dispatch may change the stamp number, so the stamp is loaded after it, by the number
    // that then holds.
    EnvLoadStamp(ctx, static_cast<uint32_t>(StgGetOptionCode(ctx, kStgIdWmID)));
    return 1;
  }
  // The check box and the default button work without the combo; the handlers below send messages
  // to it and need it.
  if (combo == nullptr) return 0;
  if (const StampKind* kind = KindByButton(id)) return OnNewStamp(ctx, page, *kind, combo);
  if (id == kDlgStampEditButton) return OnEditStamp(ctx, page, combo);
  if (id == kDlgStampDeleteButton) return OnDeleteStamp(ctx, page, combo);
  return 0;
}

// --- The stamp dialogs ---------------------------------------------------------------

std::u16string DialogFace(const StgDialogDef* page) {
  // Starts with a usable fallback, which is replaced when the window has a font, its full LOGFONTW
  // can be read and the face name is not empty.
  WCHAR face[kFaceChars] = u"MS Shell Dlg";
  if (page->window != nullptr) {
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(page->window, WM_GETFONT, 0, 0));
    LOGFONTW logfont{};
    if (font != nullptr && GetObjectW(font, sizeof logfont, &logfont) == sizeof logfont &&
        logfont.lfFaceName[0] != 0)
      WStrCopy(face, kFaceChars, logfont.lfFaceName);
  }
  return face;
}

void InitStampDialog(StgContext* ctx, StgDialogDef* page, const StampKind& kind) {
  // A copy is kept because the word is cleared before the id in its low half is used.
  const uint32_t pending = StgGetPendingFlags(ctx);
  if ((pending & kDlgPendingNewStamp) != 0) {
    StgClearPendingFlags(ctx, kDlgPendingNewStamp | kPendingIdMask);
    // The default button's dependent dialog is opened before the texts are emptied, so anything it
    // puts into those four settings is overwritten below.
    const StgControlDef* button = StgFindControlById(&ctx->tables, page, pending & kPendingIdMask);
    if (button != nullptr && button->bound_node != nullptr)
      UiOpenDependentDialog(ctx, page, button->bound_node, button->post_change);
    for (uint32_t id : kStampTexts) SetText(ctx, id, u"");
    // The face is set after the dependent dialog, for each kind of new stamp; a text stamp shows
    // it in its font choice.
    SetText(ctx, kStgIdWmFontName, DialogFace(page).c_str());
    // Only a density of 0 is replaced, by 50; another value left by the steps above is kept.
    if (kind.kind == 1 && StgGetValue(ctx, kStgIdWmDensity) == 0)
      StgSetValue(ctx, kStgIdWmDensity, kNewTextStampDensity);
  } else if ((pending & kDlgPendingStampTitle) != 0) {
    StgClearPendingFlags(ctx, kDlgPendingStampTitle | kPendingIdMask);
    const std::u16string title = String(ctx, pending & kPendingIdMask);
    // If the string cannot be loaded, the window keeps the title it opened with.
    if (!title.empty() && page->window != nullptr) SetWindowTextW(page->window, title.c_str());
  }
  // Runs for new, edited and plainly opened dialogs alike, so the kind setting matches the dialog
  // on screen.
  StgSetValue(ctx, kStgIdWmKind, kind.kind);
}

// The first shown numeric field of a stamp dialog whose value lies outside
// the range of its node, with that range; null when every value is inside.
const StgControlDef* FieldOutsideItsRange(StgContext* ctx, const StgDialogDef* page, int32_t* low,
                                          int32_t* high) {
  for (size_t i = 0; i < page->control_count; ++i) {
    // Fields that are hidden, unbound or without a window are passed over, since the user could
    // not correct them.
    const StgControlDef& c = page->controls[i];
    if (c.type != kUiTypeNumericEdit || c.window == nullptr || c.bound_item == nullptr ||
        (c.state & kStgControlShownMask) != 0)
      continue;
    const std::optional<DscNode> node = UiLoadRecord<DscNode>(ctx, c.bound_node);
    // A field whose node is missing or not numeric has no range to test and counts as inside.
    if (!node || (node->kind & kDscKindMask) != kDscKindNumeric) continue;
    const std::optional<DscNumericValue> range =
        UiLoadRecord<DscNumericValue>(ctx, DscRefAddress(node->options));
    if (!range) continue;
    // The 64-bit value is cut to 32 bits and read as signed, so low bits of 0xFFFFFFFB compare as
    // -5 with a range that may start below zero.
    const auto value = static_cast<int32_t>(UiGetControlValue(ctx, &c));
    // Both ends belong to the range: for 0 to 100, a value of 100 passes and 101 is reported.
    if (value >= range->minimum && value <= range->maximum) continue;
    *low = range->minimum;
    *high = range->maximum;
    // `low` and `high` are written when a field is returned and are left alone otherwise. The
    // pointer leads into the page's own control array.
    return &c;
  }
  return nullptr;
}

// OK of a stamp dialog: refused (1) with the range named and the field
// focused while a field's value lies outside its range.
int RefuseValueOutsideItsRange(StgContext* ctx, const StgDialogDef* page) {
  int32_t low = 0, high = 0;
  const StgControlDef* field = FieldOutsideItsRange(ctx, page, &low, &high);
  // An answer of 0 leaves the OK command to go on as usual.
  if (field == nullptr) return 0;
  const std::u16string format = String(ctx, kDlgStringStampOutOfRange);
  WCHAR text[kNameChars] = {};
  UiFormatResourceMessage(EnvLoadResourceModule(ctx), text, std::size(text), nullptr,
                          format.c_str(), {UiMessageArg::Signed(low), UiMessageArg::Signed(high)});
  MessageBoxW(page->window, text, EnvGetPrinterName(ctx), MB_OK | MB_ICONWARNING);
  // The focus is set after the message box has closed, because the box takes it while open.
  // Selecting the whole text lets the next typing replace the bad value.
  SetFocus(field->window);
  SendMessageW(field->window, EM_SETSEL, 0, -1);
  return 1;
}

// A font choice `choice` over `setting`, with its default button.
int FontChoiceControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam, uint16_t choice, uint16_t default_button,
                      uint32_t setting) {
  // Shared by the character, margin and copy protection pages, which pass their own control ids
  // and face setting. The list is filled on WM_INITDIALOG and stored when the selection changes;
  // other events of the choice answer 0.
  if (IsControl(control, choice)) {
    if (message == WM_INITDIALOG && control->window != nullptr) {
      DlgFillFontChoice(ctx, control->window, setting);
      return 1;
    }
    if (OwnCommand(control, message, wparam) && HIWORD(wparam) == CBN_SELCHANGE) {
      DlgTakeFontChoice(ctx, control, setting);
      return 1;
    }
    return 0;
  }
  if (IsControl(control, default_button) && OwnCommand(control, message, wparam)) {
    // The dispatch comes first, because DlgResetFontChoice may read the face setting again and
    // must find the value the dispatch left there.
    UiDispatchControlCommand(ctx, page, control, wparam, lparam);
    if (HWND combo = Item(page, choice)) DlgResetFontChoice(ctx, page, combo, setting);
    return 1;
  }
  return 0;
}

// --- Fonts ------------------------------------------------------------------------

int FindText(HWND combo, const std::u16string& text) {
  // Compares exactly, upper and lower case included, unlike the combo box's own search messages.
  // The first match wins.
  const int n = Count(combo);
  for (int i = 0; i < n; ++i)
    if (ItemText(combo, i) == text) return i;
  return -1;
}

// The installed face the screen draws `face` with: a locale's default face
// that the machine lacks ("Arial") is drawn with a face of its own, which
// the list names. Empty when the screen cannot say.
std::u16string DrawnFace(const std::u16string& face) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return {};
  LOGFONTW request{};
  request.lfCharSet = DEFAULT_CHARSET;
  WStrCopy(request.lfFaceName, LF_FACESIZE, face.c_str());
  std::u16string drawn;
  if (HFONT font = CreateFontIndirectW(&request)) {
    // The font must be selected into the device context before GetTextFaceW can name the face
    // really used.
    HGDIOBJ old = SelectObject(dc, font);
    WCHAR name[LF_FACESIZE] = {};
    if (GetTextFaceW(dc, LF_FACESIZE, name) > 0) drawn = name;
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
  return drawn;
}

// Selects `face`, else the face the screen draws it with, else item 0, and
// stores the selected face.
void SelectFace(StgContext* ctx, HWND combo, const std::u16string& face, uint32_t setting) {
  int i = FindText(combo, face);
  // An example: "Arial" is not in the list, so the face that the screen draws in its place is
  // looked up and, if listed, selected and stored instead of "Arial".
  if (i < 0) i = FindText(combo, DrawnFace(face));
  // With an empty list the index is -1, nothing is selected and the setting keeps its text.
  if (i < 0) i = Count(combo) > 0 ? 0 : -1;
  Select(combo, i);
  if (i >= 0) SetText(ctx, setting, ItemText(combo, i).c_str());
}

std::u16string DefaultFace(StgContext* ctx) {
  WCHAR face[kFaceChars] = {};
  StgGetDefaultFontFace(ctx, face, kFaceChars);
  return face;
}

}  // namespace

// --- Entries ----------------------------------------------------------------------

int DlgStampModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam, void* /*data*/) {
  // The tests here cover the context and the page; a null control is let through, because it marks
  // an event of the dialog itself.
  if (!Usable(ctx) || page == nullptr) return 0;
  switch (page->id) {
    case kDlgEditPage:
    case kDlgStampCharPage:
    case kDlgStampImagePage:
    case kDlgOverlayPage:
      return DlgStampEditControl(ctx, page, control, message, wparam, lparam);
    case kDlgMarginPage:
      return DlgMarginControl(ctx, page, control, message, wparam, lparam);
    case kDlgCopyProtectPage:
      // Commands of the dialog itself or of another control are dropped here, while messages such
      // as WM_INITDIALOG pass through.
      if (message == WM_COMMAND && (control == nullptr || LOWORD(wparam) != control->control_id))
        return 0;
      return DlgCopyProtectControl(ctx, page, control, message, wparam, lparam);
    default:
      return 0;
  }
}

// Answers the greying of the new and delete buttons and draws the page picture. Other events, and
// availability queries for other controls, go on to the library's handler.
int DlgStampModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (event == kStgEventControlAvailability && arg != nullptr) {
    auto* query = static_cast<StgControlAvailabilityEvent*>(arg);
    const StgControlDef* control = query->control;
    const bool delete_button = IsControl(control, kDlgStampDeleteButton);
    const bool new_button = IsControl(control, kDlgNewTextStampButton) ||
                            IsControl(control, kDlgNewImageStampButton) ||
                            IsControl(control, kDlgNewOverlayButton);
    if (delete_button || new_button) {
      // The query brings a control but no page, so the combo is found through the parent of the
      // control's window. Without it the answer is 0 and the library is not asked.
      HWND page = control->window != nullptr ? GetParent(control->window) : nullptr;
      HWND combo = page != nullptr ? GetDlgItem(page, kDlgStampCombo) : nullptr;
      if (combo == nullptr) return 0;
      // The delete button is greyed for the built-in items and for no selection (-1), the same
      // cases OnDeleteStamp refuses. The new buttons are greyed once the list holds kDlgStampLimit
      // items, the most InitStampCombo reads.
      const bool greyed = delete_button
                              ? Selection(combo) <= static_cast<int>(kDlgBuiltInStamps) - 1
                              : Count(combo) >= static_cast<int>(kDlgStampLimit);
      if (greyed) return DlgAnswerAvailability(query, 1);
      return 1;
    }
  } else if (event == kUiEventPagePicture && arg != nullptr && Usable(ctx)) {
    const auto* picture = static_cast<const UiPagePictureEvent*>(arg);
    // The watermark is drawn before the overlay, so where both paint, the overlay lies on top.
    UiDrawWatermarkPreview(ctx, picture->control, picture->frame_width, picture->frame_height,
                           picture->dc, picture->rect);
    UiDrawOverlayPreview(ctx, picture->control, picture->frame_width, picture->frame_height,
                         picture->dc, picture->rect);
    return 1;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupStamps];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

// The edit page has its own router. For the dialogs a null control means an event of the dialog:
// opening prepares the settings, and OK is held back while a number lies outside its range.
int DlgStampEditControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr) return 0;
  if (page->id == kDlgEditPage) return EditPageControl(ctx, page, control, message, wparam, lparam);
  const StampKind* kind = KindByPage(page->id);
  if (kind == nullptr) return 0;
  if (control == nullptr) {
    if (message == WM_INITDIALOG) InitStampDialog(ctx, page, *kind);
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK)
      return RefuseValueOutsideItsRange(ctx, page);
    return 0;
  }
  // The character dialog is the one stamp dialog with a font choice.
  if (page->id != kDlgStampCharPage) return 0;
  return FontChoiceControl(ctx, page, control, message, wparam, lparam, kDlgCharFontChoice,
                           kDlgCharDefaultButton, kStgIdWmFontName);
}

int DlgMarginControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                     WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr) return 0;
  if (control == nullptr) {
    // Without this feature bit the page is opened with its edge group folded away.
    if (message == WM_INITDIALOG && !StgTestFeatureBit(kDlgFeatureBitEdgeGroup))
      DlgCollapseMarginPage(page);
    return 0;
  }
  switch (control->control_id) {
    case kDlgMarginFaceEdit:
    case kDlgMarginBackEdit:
    case kDlgMarginEdit:
    case kDlgMarginTopBottomEdit:
      // Edits react both while typing and on leaving the field. The value is dispatched before the
      // page is refreshed, so the refresh shows what follows from it.
      if (!OwnCommand(control, message, wparam) ||
          (HIWORD(wparam) != EN_KILLFOCUS && HIWORD(wparam) != EN_CHANGE))
        return 0;
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      UiRefreshPage(ctx, page, 0);
      return 1;
    default:
      return FontChoiceControl(ctx, page, control, message, wparam, lparam,
                               kDlgHeaderFooterFontChoice, kDlgMarginDefaultButton,
                               kStgIdHFFontName);
  }
}

int DlgCopyProtectControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr || control == nullptr) return 0;
  return FontChoiceControl(ctx, page, control, message, wparam, lparam, kDlgCopyProtectFontChoice,
                           kDlgCopyProtectDefaultButton, kStgIdCopyProtectFontName);
}

// Folds a group of controls away: they shrink to one pixel at the reference point, the buttons
// below move up and the dialog loses the height set free. If the point or the OK button cannot be
// placed, nothing is moved.
void DlgCollapseMarginPage(StgDialogDef* page) {
  if (page == nullptr || page->window == nullptr) return;
  HWND dialog = page->window;
  // A control's rectangle in the dialog's client coordinates.
  auto place = [dialog](int id, RECT* r) {
    HWND w = GetDlgItem(dialog, id);
    if (w == nullptr || !GetWindowRect(w, r)) return static_cast<HWND>(nullptr);
    // GetWindowRect gives screen coordinates, while MoveWindow places a child in its parent's
    // client area, so both corners are converted.
    POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
    ScreenToClient(dialog, &corners[0]);
    ScreenToClient(dialog, &corners[1]);
    *r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return w;
  };
  RECT point{};
  RECT ok{};
  // Both rectangles are taken before anything moves; the later steps count on the old place of the
  // OK button.
  if (place(kDlgMarginPoint, &point) == nullptr || place(IDOK, &ok) == nullptr) return;
  for (int id = kDlgMarginFirstGroupControl; id <= kDlgMarginLastGroupControl; ++id)
    if (HWND w = GetDlgItem(dialog, id)) MoveWindow(w, point.left, point.top, 1, 1, TRUE);
  for (int id : {kDlgMarginCreepPicture, kDlgMarginEdgeCornerChoice})
    if (HWND w = GetDlgItem(dialog, id)) MoveWindow(w, point.left, point.top, 1, 1, TRUE);
  // Each button keeps its column and size and takes the top of the reference point.
  for (int id :
       {IDOK, IDCANCEL, static_cast<int>(IDHELP), static_cast<int>(kDlgMarginDefaultButton)}) {
    RECT r{};
    if (HWND w = place(id, &r))
      MoveWindow(w, r.left, point.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  RECT unit{};
  RECT anchor{};
  if (HWND w = place(kDlgMarginUnitButton, &unit);
      w != nullptr && place(kDlgMarginUnitAnchor, &anchor))
    MoveWindow(w, unit.left, anchor.top, unit.right - unit.left, unit.bottom - unit.top, TRUE);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  // The dialog keeps its place unless it has a parent; then it goes to the parent's left edge,
  // lower than its top by the height of the OK button.
  POINT at{frame.left, frame.top};
  RECT owner{};
  if (HWND parent = GetParent(dialog); parent != nullptr && GetWindowRect(parent, &owner))
    at = {owner.left, owner.top + (ok.bottom - ok.top)};
  // The height set free is the gap between the reference point and the old OK button. A point
  // ending at 100 and a button at 260 take 160 off; a button at 90 gives -10, and the height
  // stays.
  const LONG shorter = ok.top - point.bottom;
  MoveWindow(dialog, at.x, at.y, frame.right - frame.left,
             frame.bottom - frame.top - (shorter > 0 ? shorter : 0), TRUE);
}

// --- Font choices ----------------------------------------------------------------------

int CALLBACK DlgAddFontFamily(const LOGFONTW* font, const TEXTMETRICW* /*metric*/, DWORD type,
                              LPARAM lparam) {
  // Called by EnumFontFamiliesExW for each font. It returns 1 on every path, since 0 would stop
  // the enumeration at the first font passed over.
  auto* target = reinterpret_cast<DlgFontListTarget*>(lparam);
  if (font == nullptr || target == nullptr || target->window == nullptr) return 1;
  // Takes TrueType fonts and leaves out names starting with "@", which Windows uses for the
  // vertical-writing variants.
  if ((type & TRUETYPE_FONTTYPE) == 0 || font->lfFaceName[0] == u'@') return 1;
  if (target->kind == DlgFontListKind::kCombo) {
    Insert(target->window, -1, font->lfFaceName);
  } else {
    const std::u16string row = DlgFormatSubstRow(target->ctx, font->lfFaceName);
    SendMessageW(target->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
  return 1;
}

// TRUE says that a screen device context was available, not that a font was added. The enumeration
// ends before the return, so `target` may live on the caller's stack.
BOOL DlgEnumScreenFonts(DlgFontListTarget* target) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return FALSE;
  LOGFONTW request{};
  request.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &request, DlgAddFontFamily, reinterpret_cast<LPARAM>(target), 0);
  ReleaseDC(nullptr, dc);
  return TRUE;
}

int DlgFillFontChoice(StgContext* ctx, HWND combo, uint32_t setting) {
  if (!Usable(ctx) || combo == nullptr) return -1;
  // Emptying the list first lets it be filled again without double entries.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  DlgFontListTarget target{ctx, combo, DlgFontListKind::kCombo};
  DlgEnumScreenFonts(&target);
  // If the stored face is listed, it is selected and the setting is left untouched.
  const int i = FindText(combo, Text(ctx, setting));
  if (i >= 0) {
    Select(combo, i);
    return i;
  }
  SelectFace(ctx, combo, DefaultFace(ctx), setting);
  return Selection(combo);
}

void DlgTakeFontChoice(StgContext* ctx, const StgControlDef* control, uint32_t setting) {
  if (!Usable(ctx) || control == nullptr || control->window == nullptr) return;
  const int i = Selection(control->window);
  if (i < 0) return;
  // The control takes the item's index, the setting the face name; the index has a meaning only
  // within the list as it is filled now.
  UiSetControlValue(ctx, control, static_cast<uint64_t>(i));
  SetText(ctx, setting, ItemText(control->window, i).c_str());
}

void DlgResetFontChoice(StgContext* ctx, const StgDialogDef* page, HWND combo, uint32_t setting) {
  if (!Usable(ctx) || combo == nullptr) return;
  std::u16string face = DefaultFace(ctx);
  // With locked defaults, the margin and copy protection pages go back to the face in their own
  // setting. The character page has no such setting here and keeps the default face.
  if (StgIsDefaultLocked(ctx) != 0 && page != nullptr) {
    // The locked face, an 8-bit text of at most 32 characters.
    const uint32_t locked = page->id == kDlgMarginPage        ? kStgIdHFFontName
                            : page->id == kDlgCopyProtectPage ? kStgIdCopyProtectFontName
                                                              : 0;
    if (locked != 0) face = Text(ctx, locked).substr(0, 32);
  }
  SelectFace(ctx, combo, face, setting);
}
