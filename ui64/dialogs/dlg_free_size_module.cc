/*
 * Drives the ten free paper size slots, the page where one user-defined size is entered, and the
 * dialog that switches the display unit. Only one slot at a time is open for editing: its values
 * are copied into the edit settings, and the UI state block remembers its index. Leaving a slot
 * therefore means storing the edit settings under the old index before another slot is loaded over
 * them. Control events usually go to the control type first, so that the setting holds the new
 * value, and are then followed up here. Commands and notifications this module does not answer are
 * passed to the library's own row.
 */
#include "ui64/dialogs/dlg_free_size_module.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/devmode/group_answers.h"
#include "common/devmode/group_rows.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/dialogs/dlg_item_draw.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_paper.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

// dmPaperSize of the user-defined size.
constexpr uint64_t kUserDefinedPaper = 256;
// Slot indexes run from 0 to 9, and the string ids of the slot names run on from
// kDlgFreeSizeFirstName in the same order.
constexpr int kSlotCount = 10;
constexpr size_t kNameChars = 128;

// The entry points and the slot and binding functions test this before they touch settings, so a
// half-built context makes them return without effect.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

template <size_t N>
bool Holds(const uint16_t (&ids)[N], uint32_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// The value is narrowed to a signed 32-bit number, so a stored 0xFFFFFFFF reads as -1; the side
// conversions below raise such negatives to 0.
int32_t Get(const StgContext* ctx, uint32_t id) {
  return static_cast<int32_t>(StgGetValue(ctx, id));
}
void Set(StgContext* ctx, uint32_t id, int64_t value) {
  StgSetValue(ctx, id, static_cast<uint64_t>(value));
}

// The inch entry of the paper size is in use: a user-defined size shown in
// inches, the entry dialog editing the paper size.
bool InchEntry(const StgContext* ctx) {
  return EnvIsCustomSizeWithUnit(ctx) && StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
}

// The library lookup returns a const record, but the binding functions write into the controls of
// this context's tables, hence the cast. The result can be null.
StgDialogDef* FindPage(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}
StgControlDef* FindControl(StgContext* ctx, StgDialogDef* page, uint16_t id) {
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

// --- Page 1017 ------------------------------------------------------------------

bool IsSizeEdit(uint32_t id) {
  // The spins are left out on purpose: they report through WM_VSCROLL and FreeSizePageEvent
  // handles them in a branch of their own.
  constexpr uint16_t kEdits[] = {
      kDlgFreeSizeNameEdit, kDlgFreeSizeLengthMm,  kDlgFreeSizeLengthInch, kDlgFreeSizeLengthMisc,
      kDlgFreeSizeWidthMm,  kDlgFreeSizeWidthInch, kDlgFreeSizeWidthMisc};
  return Holds(kEdits, id);
}

// Builds the wparam of a WM_COMMAND, with the control id in the low word and the notification code
// in the high word. Id 2384 with code 1 gives 0x00010950.
WPARAM CommandWord(const StgControlDef* control, uint16_t code) {
  return static_cast<WPARAM>(static_cast<uint32_t>(control->control_id) |
                             (static_cast<uint32_t>(code) << 16));
}

// DrawSlot takes the highlight from the shown slot and not from the list's own selection, so the
// whole list has to be redrawn when the shown slot may have changed.
void RepaintList(StgContext* ctx, StgDialogDef* page) {
  StgControlDef* list = FindControl(ctx, page, kDlgFreeSizeSlotList);
  if (list != nullptr && list->window != nullptr) InvalidateRect(list->window, nullptr, TRUE);
}

// The list shows the slot shown as its selection.
void SelectShown(StgContext* ctx, StgDialogDef* page) {
  StgControlDef* list = FindControl(ctx, page, kDlgFreeSizeSlotList);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so this cannot lead back into SlotListEvent.
  if (list != nullptr && list->window != nullptr)
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(DlgGetShownFreeSizeSlot(ctx)), 0);
}

// Slot n shown and the list's control type told (notification 0x10000).
void ShowSlotInList(StgContext* ctx, StgDialogDef* page, StgControlDef* list, int n) {
  // The slot must be shown first, because SelectShown reads the index this call records and the
  // command after it finds that slot's values in the edit settings.
  DlgShowFreeSizeSlot(ctx, n);
  SelectShown(ctx, page);
  UiDispatchControlCommand(ctx, page, list, CommandWord(list, 1), 0);
}

// Prepares the list when the page opens: the controls are bound, the rows are added if needed, and
// slot 0 becomes the shown one.
int InitSlotList(StgContext* ctx, StgDialogDef* page, StgControlDef* list) {
  DlgBindFreeSizePage(ctx);
  HWND window = list->window;
  // A list that already has its ten rows is kept, so a second WM_INITDIALOG adds no duplicates.
  // Any other count is cleared and filled again.
  if (window != nullptr && SendMessageW(window, LB_GETCOUNT, 0, 0) != kSlotCount) {
    SendMessageW(window, LB_RESETCONTENT, 0, 0);
    for (int n = 0; n < kSlotCount; ++n) {
      WCHAR name[kNameChars] = {};
      EnvLoadString(ctx, kDlgFreeSizeFirstName + static_cast<uint32_t>(n), name, kNameChars, TRUE);
      const LRESULT at = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      // The row carries its name's string id as item data, which is how DrawSlot tells which slot
      // it paints. A negative result means the row was not added, so there is nothing to mark.
      if (at >= 0)
        SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(at),
                     static_cast<LPARAM>(kDlgFreeSizeFirstName + static_cast<uint32_t>(n)));
    }
  }
  // Runs even when the rows were kept, so the page opens on slot 0 with the edit settings loaded
  // from it.
  ShowSlotInList(ctx, page, list, 0);
  return 1;
}

int DrawSlot(StgContext* ctx, const StgControlDef* list, LPARAM lparam) {
  const DRAWITEMSTRUCT* item = DlgDrawItemFor(list, lparam);
  if (item == nullptr) return 0;
  // Item data 0 means that no name is attached to the row; then only the focus step below runs.
  if (DlgDrawsEntry(*item) && item->itemData != 0) {
    const bool greyed = (list->state & kStgControlAvailabilityMask) == kStgControlGreyed;
    // Subtracting the first name's id gives the slot number. With slot 3 shown, the row whose data
    // is kDlgFreeSizeFirstName + 3 is highlighted, whatever selection state Windows reports for
    // it.
    const bool shown = static_cast<int64_t>(item->itemData) - kDlgFreeSizeFirstName ==
                       DlgGetShownFreeSizeSlot(ctx);
    // Greyed is tested before shown, so a greyed list has no highlighted row.
    const COLORREF background = GetSysColor(greyed  ? COLOR_BTNFACE
                                            : shown ? COLOR_HIGHLIGHT
                                                    : COLOR_WINDOW);
    const COLORREF text_colour = GetSysColor(greyed  ? COLOR_GRAYTEXT
                                             : shown ? COLOR_HIGHLIGHTTEXT
                                                     : COLOR_MENUTEXT);
    UiFillRectSolid(item->hDC, &item->rcItem, background);
    WCHAR text[kNameChars] = {};
    EnvLoadString(ctx, static_cast<uint32_t>(item->itemData), text, kNameChars, TRUE);
    DlgItemColours colours(item->hDC, background, text_colour);
    // DrawTextW takes a writable rectangle while the draw item is const, so it is given a copy.
    RECT r = item->rcItem;
    DrawTextW(item->hDC, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  DlgDrawItemFocus(*item);
  return 1;
}

// Answers 1 for the events it has dealt with and 0 for the others. Only WM_COMMAND goes on past
// the switch to the notification codes.
int SlotListEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* list, UINT message,
                  WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return InitSlotList(ctx, page, list);
    case WM_DRAWITEM:
      return DrawSlot(ctx, list, lparam);
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  if (LOWORD(wparam) != list->control_id) return 0;
  switch (UiGetCommandNotifyCode(wparam, lparam)) {
    case LBN_SELCHANGE: {
      // The edit settings still belong to the slot being left, because the shown index has not
      // changed yet. With slot 2 shown and row 5 clicked, this command and the store below write
      // the edits to slot 2, and only then is slot 5 loaded.
      UiDispatchControlCommand(ctx, page, list, wparam, lparam);
      DlgStoreShownFreeSizeSlot(ctx);
      const LRESULT selected =
          list->window != nullptr ? SendMessageW(list->window, LB_GETCURSEL, 0, 0) : -1;
      // Without a window or a selection the value is negative, and the slot shown so far stays.
      if (selected >= 0 && selected < kSlotCount)
        DlgShowFreeSizeSlot(ctx, static_cast<int>(selected));
      // The control type is told a second time, now that the edit settings hold the newly selected
      // slot.
      UiDispatchControlCommand(ctx, page, list, wparam, lparam);
      RepaintList(ctx, page);
      UiRefreshPage(ctx, page, 0);
      return 1;
    }
    case LBN_SETFOCUS:
      SelectShown(ctx, page);
      // The page window gets a left click at its client point (0, 0). SendMessageW returns only
      // after the message is processed, so press and release arrive as a pair before this event
      // ends.
      if (page->window != nullptr) {
        SendMessageW(page->window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(page->window, WM_LBUTTONUP, 0, 0);
      }
      return 1;
    case LBN_KILLFOCUS:
      return 1;
    default:
      return 0;
  }
}

// The list and the spins are tested first because they also act on messages other than WM_COMMAND.
// Everything below them needs a WM_COMMAND that names this very control.
int FreeSizePageEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  if (id == kDlgFreeSizeSlotList) return SlotListEvent(ctx, page, control, message, wparam, lparam);
  if (Holds(kDlgFreeSizeSpins, id) && message == WM_VSCROLL) {
    // The dispatch has to come before the store: it puts the spun value into the edit settings,
    // which the store then copies into the shown slot.
    UiDispatchControlMessage(ctx, page, control, message, wparam, lparam);
    SelectShown(ctx, page);
    DlgStoreShownFreeSizeSlot(ctx);
    RepaintList(ctx, page);
    return 1;
  }
  if (message != WM_COMMAND || LOWORD(wparam) != id) return 0;
  if (id == kDlgFreeSizeTrayChoice) {
    // The slot selected in the list takes the edit settings; the control
    // type then stores the tray.
    StgControlDef* list = FindControl(ctx, page, kDlgFreeSizeSlotList);
    // If the list has no window, the slot recorded in the state block stands in for the selection.
    const LRESULT selected = list != nullptr && list->window != nullptr
                                 ? SendMessageW(list->window, LB_GETCURSEL, 0, 0)
                                 : DlgGetShownFreeSizeSlot(ctx);
    if (selected >= 0 && selected < kSlotCount)
      EnvEditToFreeSizeSlot(ctx, static_cast<int>(selected));
    return 0;
  }
  if (IsSizeEdit(id)) {
    const uint16_t code = UiGetCommandNotifyCode(wparam, lparam);
    // Other edit notifications, such as EN_SETFOCUS, change no text and are left unhandled.
    if (code != EN_KILLFOCUS && code != EN_CHANGE) return 0;
    // As with the spins, the setting takes the typed text first and the slot is written from the
    // setting afterwards.
    UiDispatchControlCommand(ctx, page, control, wparam, lparam);
    SelectShown(ctx, page);
    DlgStoreShownFreeSizeSlot(ctx);
    RepaintList(ctx, page);
    return 1;
  }
  if (id == kDlgFreeSizeDefaultButton) {
    InstLoadFreeSizeDefaults(ctx);
    // Each slot in turn is loaded into the edit settings, passed through the button's own command
    // and written back. The shown index is not touched in this loop.
    for (int n = 0; n < kSlotCount; ++n) {
      EnvFreeSizeSlotToEdit(ctx, n);
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      EnvEditToFreeSizeSlot(ctx, n);
    }
    // After the loop the edit settings hold slot 9 while the shown index still names the earlier
    // slot. Showing slot 0 makes the two agree again; a store before that would copy slot 9's
    // values into the wrong slot.
    DlgShowFreeSizeSlot(ctx, 0);
    SelectShown(ctx, page);
    RepaintList(ctx, page);
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  return 0;
}

// --- Page 1041 ------------------------------------------------------------------

bool IsInputSizeControl(uint32_t id) {
  // Takes in the spins as well as the fields, because DlgBindFreeSizeInput looks for an own
  // description node for both.
  return Holds(kDlgFreeInputLengths, id) || Holds(kDlgFreeInputLengthSpins, id) ||
         Holds(kDlgFreeInputWidths, id) || Holds(kDlgFreeInputWidthSpins, id);
}

int FreeSizeInputEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Opened without command 200 or 201: the size the input type names.
    const StgControlDef* length = FindControl(ctx, page, kDlgFreeInputLengths[0]);
    // The first length field stands for the whole page, since DlgBindFreeSizeInput binds it
    // together with the others. A binding made by an earlier command is not replaced.
    if (length != nullptr && length->bound_item == nullptr)
      DlgBindFreeSizeInput(ctx, StgGetValue(ctx, kStgIdInputFreeSizeType) == 1);
    return 0;
  }
  if (control == nullptr || message != WM_COMMAND || LOWORD(wparam) != control->control_id)
    return 0;
  const uint16_t id = control->control_id;
  // Only these controls affect the inch size from outside the size fields. Without an inch entry
  // in use they too are answered with 0.
  const bool recomputes =
      id == kDlgFreeInputTray || Holds(kDlgFreeInputOrientation, id) || id == kDlgFreeInputDefault;
  if (!recomputes || !InchEntry(ctx)) return 0;
  // StgUpdateInchPaperSize is given nothing but the context, so the new choice must be in the
  // settings before it is called.
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  StgUpdateInchPaperSize(ctx);
  return 1;
}

// --- Unit dialog ----------------------------------------------------------------

// One side after a change of unit. `dots_id` is the 1200-dpi side, `inch_id`
// the inch entry's.
void SideToInches(StgContext* ctx, uint32_t dots_id, uint32_t inch_id, int length) {
  // Here and in SideToDots, `length` is 1 for the length side and 0 for the width; it selects the
  // range item and the description value to compare with.
  const int32_t dots = Get(ctx, dots_id);
  // A side equal to the description's current value is converted directly, without the detour
  // through millimetres and without the range limits.
  if (DlgIsFreeSizeBaseValue(ctx, dots, length) != 0) {
    Set(ctx, inch_id, StgGetLengthInDisplayUnits(ctx, 0, dots));
    return;
  }
  // A negative side counts as 0, because the conversion takes an unsigned number.
  const uint32_t mm =
      StgDotsToUnits(kStgUnitMm10, static_cast<uint32_t>(std::max(dots, 0)), kStgBaseDpi);
  int64_t inches = EnvMmToInch(mm);
  const StgControlDef* item = StgFindFreeSizeRangeItem(ctx, kDlgFreeSizeInputPage, length);
  int32_t lo = 0, hi = 0;
  if (item != nullptr && DlgGetFreeSizeRangeOnPage(ctx, kDlgFreeSizeInputPage, item, &lo, &hi)) {
    // The limits are in dots, so they are converted to display units before the inch value is held
    // between them. std::clamp requires the lower limit not to exceed the upper one.
    inches = std::clamp<int64_t>(inches, StgGetLengthInDisplayUnits(ctx, 0, lo),
                                 StgGetLengthInDisplayUnits(ctx, 0, hi));
  }
  Set(ctx, inch_id, inches);
}

// The way back from inches to dots. A side that still has the description's current value is left
// alone, so switching units to and fro does not shift it through whole-number rounding.
void SideToDots(StgContext* ctx, uint32_t dots_id, uint32_t inch_id, int length) {
  if (DlgIsFreeSizeBaseValue(ctx, Get(ctx, dots_id), length) != 0) return;
  const uint32_t inches = static_cast<uint32_t>(std::max(Get(ctx, inch_id), 0));
  int64_t dots = StgUnitsToDots(kStgUnitMm10, EnvInchToMm(inches), kStgBaseDpi);
  const StgControlDef* item = StgFindFreeSizeRangeItem(ctx, kDlgFreeSizeInputPage, length);
  int32_t lo = 0, hi = 0;
  // Here the limits and the value are both in dots, so no conversion is needed. If no range is
  // found, the value is stored unlimited.
  if (item != nullptr && DlgGetFreeSizeRangeOnPage(ctx, kDlgFreeSizeInputPage, item, &lo, &hi))
    dots = std::clamp<int64_t>(dots, lo, hi);
  Set(ctx, dots_id, dots);
}

// The unit labels of a size dialog name the display unit the fields hold.
void ShowUnitLabels(StgContext* ctx, HWND dialog) {
  // The unit dialog passes its owner window, which GetWindow returns as null when there is none.
  if (dialog == nullptr) return;
  WCHAR unit[kStgNameChars] = {};
  EnvLoadString(ctx, StgIsMetricDisplay(ctx) ? kEnvStringUnitMm : kEnvStringUnitInch, unit,
                std::size(unit), FALSE);
  for (uint16_t id : {kDlgFreeSizeWidthUnit, kDlgFreeSizeLengthUnit})
    if (HWND label = GetDlgItem(dialog, id)) SetWindowTextW(label, unit);
}

int UnitDialogEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam) {
  // OK arrives without a control record. The answer stays 0 in every case, so the event does not
  // count as handled here.
  if (control == nullptr && message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    // The unit must be applied before the labels are set, because ShowUnitLabels reads the unit
    // then in force.
    DlgApplyDisplayUnit(ctx);
    // The size dialog that opened this one shows the new unit.
    if (page->window != nullptr) ShowUnitLabels(ctx, GetWindow(page->window, GW_OWNER));
  }
  return 0;
}

}  // namespace

// --- Entries ----------------------------------------------------------------------

int DlgFreeSizeModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  // The module's own codes form one unbroken range. Inside it the answer is 1 even if the context
  // is unusable, so the library row is not asked about them.
  if (code >= kDlgCommandBindPaperSize && code <= kDlgCommandStoreSlot) {
    if (!Usable(ctx)) return 1;
    switch (code) {
      case kDlgCommandBindPaperSize:
      case kDlgCommandBindPrintSize:
        DlgBindFreeSizeInput(ctx, code == kDlgCommandBindPaperSize);
        break;
      case kDlgCommandOrderSides:
        DlgOrderFreeSizeSides(ctx);
        break;
      case kDlgCommandPaperTray:
        UiApplyTrayDefault(ctx, static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize)), 1);
        break;
      case kDlgCommandOutputPaperTray:
        UiApplyTrayDefault(ctx, static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize)), 1);
        break;
      default:
        // Within the range tested above, what remains is the command that stores the shown slot.
        DlgStoreShownFreeSizeSlot(ctx);
        break;
    }
    return 1;
  }
  // Codes outside the range go to the library's row with their arguments unchanged; a row without
  // a command function answers 0.
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupCustomSize];
  return library.command != nullptr ? library.command(ctx, code, data, row) : 0;
}

int DlgFreeSizeModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  if (!Usable(ctx) || page == nullptr) return 0;
  // A null control means the event concerns the page itself, so the labels are set by that event
  // and not again for each control.
  if ((page->id == kDlgFreeSizePage || page->id == kDlgFreeSizeInputPage) && control == nullptr &&
      message == WM_INITDIALOG)
    ShowUnitLabels(ctx, page->window);
  switch (page->id) {
    case kDlgUnitPage:
      return UnitDialogEvent(ctx, page, control, message, wparam);
    case kDlgFreeSizePage:
      return FreeSizePageEvent(ctx, page, control, message, wparam, lparam);
    case kDlgFreeSizeInputPage:
      return FreeSizeInputEvent(ctx, page, control, message, wparam, lparam);
    default:
      return 0;
  }
}

int DlgFreeSizeModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (event == kStgEventSizeRange && Usable(ctx)) {
    auto* record = static_cast<StgSizeFieldEvent*>(arg);
    int32_t lo = 0, hi = 0;
    if (record != nullptr && DlgGetFreeSizeRange(ctx, record->control, &lo, &hi) != 0) {
      // The upper limit is handed back in `value` and the lower one in `minimum`. If no range is
      // found, the record is left as it came and the event is still answered with 1.
      record->value = hi;
      record->minimum = lo;
      record->valid = 1;
    }
    return 1;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupCustomSize];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

// --- Ranges -----------------------------------------------------------------------

int DlgGetFreeSizeRangeInUnits(StgContext* ctx, const StgControlDef* control, int32_t* minimum,
                               int32_t* maximum) {
  int32_t lo = 0, hi = 0;
  // On failure both outputs keep what the caller had in them.
  if (DlgGetFreeSizeRange(ctx, control, &lo, &hi) == 0) return 0;
  *minimum = StgGetLengthInDisplayUnits(ctx, 0, lo);
  *maximum = StgGetLengthInDisplayUnits(ctx, 0, hi);
  return 1;
}

// Answers 1 if `value` equals the current value in the printer description for that side. Every
// missing link on the way, from the range item to the numeric block, gives 0, and the callers then
// convert the side in the ordinary way.
int DlgIsFreeSizeBaseValue(StgContext* ctx, int32_t value, int length) {
  if (ctx == nullptr) return 0;
  const StgControlDef* item = StgFindFreeSizeRangeItem(ctx, kDlgFreeSizeInputPage, length);
  if (item == nullptr) return 0;
  // The node bound to the control is preferred; the search by key serves controls that have not
  // been bound.
  const DscNode* node =
      item->bound_node != nullptr ? item->bound_node : DscFindNodeByKey(item->key, ctx);
  if (node == nullptr) return 0;
  const DscNode record = DscLoad<DscNode>(node);
  // The options are read as a DscNumericValue further down, which holds only for a numeric node.
  if ((record.kind & kDscKindMask) != kDscKindNumeric) return 0;
  const void* block = DscRefAddress(record.options);
  if (block == nullptr) return 0;
  return DscLoad<DscNumericValue>(block).current == value ? 1 : 0;
}

// --- Commands ---------------------------------------------------------------------

void DlgBindFreeSizeInput(StgContext* ctx, bool paper) {
  // One page serves both the paper size and the print size, so each call points its controls at
  // the settings of the chosen one and overwrites the earlier binding.
  if (!Usable(ctx)) return;
  StgDialogDef* page = FindPage(ctx, kDlgFreeSizeInputPage);
  if (page == nullptr) return;
  struct Binding {
    uint16_t control;
    uint32_t setting;
  };
  const uint32_t length = paper ? kStgIdPaperFreeSizeLength : kStgIdPrintFreeSizeLength;
  const uint32_t width = paper ? kStgIdPaperFreeSizeWidth : kStgIdPrintFreeSizeWidth;
  const uint32_t orientation = paper ? kStgIdPaperFreeSizeOrient : kStgIdPrintFreeSizeOrient;
  const uint32_t orientation2 = paper ? kStgIdPaperFreeSizeOrient2 : kStgIdPrintFreeSizeOrient2;
  // The three fields and three spins of a side share one setting, so whichever of them is in use
  // edits the same value.
  const Binding bindings[] = {
      {kDlgFreeInputLengths[0], length},
      {kDlgFreeInputLengths[1], length},
      {kDlgFreeInputLengths[2], length},
      {kDlgFreeInputLengthSpins[0], length},
      {kDlgFreeInputLengthSpins[1], length},
      {kDlgFreeInputLengthSpins[2], length},
      {kDlgFreeInputWidths[0], width},
      {kDlgFreeInputWidths[1], width},
      {kDlgFreeInputWidths[2], width},
      {kDlgFreeInputWidthSpins[0], width},
      {kDlgFreeInputWidthSpins[1], width},
      {kDlgFreeInputWidthSpins[2], width},
      {kDlgFreeInputTray, paper ? kStgIdPaperFreeSizeTray : kStgIdPrintFreeSizeTray},
      {kDlgFreeInputOrientation[0], orientation},
      {kDlgFreeInputOrientation[1], orientation},
      {kDlgFreeInputOrientation2[0], orientation2},
      {kDlgFreeInputOrientation2[1], orientation2},
  };
  for (const Binding& b : bindings) {
    StgControlDef* control = FindControl(ctx, page, b.control);
    if (control == nullptr) continue;
    control->bound_item = StgFindEntry(&ctx->tables, b.setting);
    // A size edit keeps its own node (a spin its edit's): the description's
    // rules on it show only the display unit's field.
    const DscNode* own = nullptr;
    if (IsInputSizeControl(b.control)) {
      const StgControlDef* edit =
          control->linked_id != 0 ? FindControl(ctx, page, control->linked_id) : control;
      // A spin has a linked id and takes the node of the edit it names; an edit without one uses
      // its own key. Key 0 means no own node, and the setting's node is used instead.
      if (edit != nullptr && edit->key != 0) own = DscFindNodeByKey(edit->key, ctx);
    }
    control->bound_node = own != nullptr ? own : DscFindNode(b.setting, ctx);
  }
}

void DlgBindFreeSizePage(StgContext* ctx) {
  if (!Usable(ctx)) return;
  StgDialogDef* page = FindPage(ctx, kDlgFreeSizePage);
  if (page == nullptr) return;
  struct Binding {
    uint16_t control;
    uint32_t setting;
  };
  constexpr Binding kBindings[] = {
      {kDlgFreeSizeNameEdit, kStgIdFreeSizeName},
      {kDlgFreeSizeLengthMm, kStgIdFreeSizeLength},
      {kDlgFreeSizeLengthInch, kStgIdFreeSizeLength},
      {kDlgFreeSizeLengthMisc, kStgIdFreeSizeLength},
      {2221, kStgIdFreeSizeLength},
      {2393, kStgIdFreeSizeLength},
      {2401, kStgIdFreeSizeLength},
      {kDlgFreeSizeWidthMm, kStgIdFreeSizeWidth},
      {kDlgFreeSizeWidthInch, kStgIdFreeSizeWidth},
      {kDlgFreeSizeWidthMisc, kStgIdFreeSizeWidth},
      {2225, kStgIdFreeSizeWidth},
      {2395, kStgIdFreeSizeWidth},
      {2399, kStgIdFreeSizeWidth},
      {kDlgFreeSizeTrayChoice, kStgIdFreeSizeTray},
  };
  for (const Binding& b : kBindings) {
    StgControlDef* control = FindControl(ctx, page, b.control);
    // Unlike the input page, this page always edits the same settings, so an existing binding is
    // kept and repeated calls change nothing.
    if (control == nullptr || control->bound_item != nullptr) continue;
    control->bound_item = StgFindEntry(&ctx->tables, b.setting);
    if (control->bound_node == nullptr) control->bound_node = DscFindNode(b.setting, ctx);
  }
}

// Makes the length the longer side of each size. A length of 100 with a width of 150 becomes 150
// by 100, and equal sides stay as they are.
void DlgOrderFreeSizeSides(StgContext* ctx) {
  if (!Usable(ctx)) return;
  struct Pair {
    uint32_t length;
    uint32_t width;
  };
  constexpr Pair kPairs[] = {
      {kStgIdFreeSizeLength, kStgIdFreeSizeWidth},
      {kStgIdPaperFreeSizeLength, kStgIdPaperFreeSizeWidth},
      {kStgIdPrintFreeSizeLength, kStgIdPrintFreeSizeWidth},
  };
  for (const Pair& p : kPairs) {
    const uint64_t length = StgGetValue(ctx, p.length);
    const uint64_t width = StgGetValue(ctx, p.width);
    if (length < width) {
      // Both values were read beforehand, so the first write does not lose the one the second
      // write needs.
      StgSetValue(ctx, p.length, width);
      StgSetValue(ctx, p.width, length);
    }
    // The first pair is the edit copy of the shown slot, so the slot is written back at once,
    // whether or not the sides were exchanged.
    if (p.length == kStgIdFreeSizeLength) DlgStoreShownFreeSizeSlot(ctx);
  }
  // The inch sides are kept in settings of their own and need the same ordering, but only while
  // the inch entry is in use.
  if (!InchEntry(ctx)) return;
  const uint64_t length = StgGetValue(ctx, kStgIdPaperINCHLength);
  const uint64_t width = StgGetValue(ctx, kStgIdPaperINCHWidth);
  if (length < width) {
    StgSetValue(ctx, kStgIdPaperINCHLength, width);
    StgSetValue(ctx, kStgIdPaperINCHWidth, length);
  }
}

void DlgApplyDisplayUnit(StgContext* ctx) {
  if (!Usable(ctx)) return;
  const uint64_t unit = StgGetValue(ctx, kStgIdTdmDspUnit);
  // With the unit unchanged the sides are not converted again.
  if (unit == StgGetValue(ctx, kStgIdWdmDspUnit)) return;
  // Written before the sides are converted, because StgGetLengthInDisplayUnits has only the
  // context from which to learn the unit.
  StgSetValue(ctx, kStgIdWdmDspUnit, unit);
  // InchEntry would not do here: it also depends on inches being displayed, which is no longer so
  // after a change back to millimetres.
  const bool user_size = StgGetValue(ctx, kStgIdPaperSize) == kUserDefinedPaper &&
                         StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
  if (!user_size) return;
  // A nonzero unit fills the inch settings from the dots, and 0 fills the dots from the inch
  // settings.
  if (unit != 0) {
    SideToInches(ctx, kStgIdPaperFreeSizeLength, kStgIdPaperINCHLength, 1);
    SideToInches(ctx, kStgIdPaperFreeSizeWidth, kStgIdPaperINCHWidth, 0);
  } else {
    SideToDots(ctx, kStgIdPaperFreeSizeLength, kStgIdPaperINCHLength, 1);
    SideToDots(ctx, kStgIdPaperFreeSizeWidth, kStgIdPaperINCHWidth, 0);
  }
}

// --- Slots ------------------------------------------------------------------------

int DlgGetShownFreeSizeSlot(StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return 0;
  // The result can be used as a slot index without a further check: a stored 12 gives 9 and a
  // stored -1 gives 0.
  return std::clamp<int>(block->free_size_shown, 0, kSlotCount - 1);
}

// Records the index and loads the slot over the edit settings. Nothing is saved first, so a caller
// that wants to keep pending edits must call DlgStoreShownFreeSizeSlot beforehand. An index
// outside 0 to 9 is ignored.
void DlgShowFreeSizeSlot(StgContext* ctx, int n) {
  if (!Usable(ctx) || n < 0 || n >= kSlotCount) return;
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->free_size_shown = n;
  EnvFreeSizeSlotToEdit(ctx, n);
}

// Copies the edit settings into the slot the state block names, so it must run while that index
// still matches the values being edited.
void DlgStoreShownFreeSizeSlot(StgContext* ctx) {
  if (!Usable(ctx)) return;
  EnvEditToFreeSizeSlot(ctx, DlgGetShownFreeSizeSlot(ctx));
}
