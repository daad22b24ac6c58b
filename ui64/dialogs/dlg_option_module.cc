/*
 * Runs the page of installable options and paper trays: a check list of options, a list of trays
 * and the controls that show the selected tray's paper, media, orientation and lock. Control
 * events enter at DlgOptionModuleControl and go to the check list, the tray list or the detail
 * controls. Toggling an option writes its settings, then installs what other options require, and
 * the returned flags tell which lists to redraw. The selected tray is kept in the context's state
 * block; it must be set before the details are loaded, because they and the detail controls'
 * writes find their settings through it.
 */
#include "ui64/dialogs/dlg_option_module.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/devmode/devmode_merge.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/control_types.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_item_draw.h"
#include "ui64/dialogs/dlg_lock_module.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

constexpr size_t kTextChars = 256;
// Items without a row that stay greyed while no remote output is fitted.
constexpr uint32_t kRemoteItemFirst = 285;
// The range includes both ends.
constexpr uint32_t kRemoteItemLast = 288;
// The first tray option the list selects when it is listed.
constexpr uint32_t kFirstTrayOption = 2;
// The glyph is drawn anchored at the item's left edge.
constexpr uint32_t kGlyphAtLeft = 1;

// The public functions that write or fill test this first. The file's own helpers use ctx->tables
// without testing again, so a new entry point has to make the same check.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// The state is masked before the comparison, so bits outside the availability mask cannot hide a
// greyed control. A missing control counts as not greyed.
bool Greyed(const StgControlDef* control) {
  return control != nullptr && (control->state & kStgControlAvailabilityMask) == kStgControlGreyed;
}

// The lookup returns a const control. The context is mutable here, so the cast lets callers pass
// the control on to functions that change it.
StgControlDef* FindControl(StgContext* ctx, StgDialogDef* page, uint16_t id) {
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

// This only marks the window as needing paint, so the drawing happens later and reads the settings
// as they are then. A control without a window is passed over.
void Repaint(StgContext* ctx, StgDialogDef* page, uint16_t id) {
  StgControlDef* control = FindControl(ctx, page, id);
  if (control != nullptr && control->window != nullptr)
    InvalidateRect(control->window, nullptr, TRUE);
}

// The property sheet is the parent of the page window, and PSM_CHANGED takes the page as its
// wParam; the sheet then enables its Apply button.
void NotifyChanged(StgDialogDef* page) {
  if (page != nullptr && page->window != nullptr)
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// Builds the wParam of a WM_COMMAND: the control id in the low word and the notification code in
// the high word. Id 0x0123 with code 1 gives 0x00010123.
WPARAM CommandWord(const StgControlDef* control, uint16_t code) {
  return static_cast<WPARAM>(static_cast<uint32_t>(control->control_id) |
                             (static_cast<uint32_t>(code) << 16));
}

// The buffer starts zeroed, so id 0, or a load that writes nothing, gives an empty string.
// FillCheckList relies on that to leave out options without a name.
std::u16string String(StgContext* ctx, uint32_t id) {
  WCHAR text[kTextChars] = {};
  if (id != 0) EnvLoadString(ctx, id, text, kTextChars, TRUE);
  return text;
}

// The list ends at a row whose setting is 0, and a null list is an empty one. Each write stands
// alone: a refused value does not stop the ones after it.
void WriteList(StgContext* ctx, const DlgOptionWrite* list) {
  for (const DlgOptionWrite* w = list; w != nullptr && w->setting != 0; ++w)
    DlgWriteOptionSetting(ctx, w->setting, w->value);
}

// Setting 0 in the second pair means that the option is described by the first pair alone.
void WriteAB(StgContext* ctx, const DlgOptionRow& row) {
  DlgWriteOptionSetting(ctx, row.setting_a, row.value_a);
  if (row.setting_b != 0) DlgWriteOptionSetting(ctx, row.setting_b, row.value_b);
}

// Key 0 marks the end of the table, so a search for id 0 finds nothing. A table without that last
// row would be read past its end.
const DlgOptionRow* FindIn(const DlgOptionRow* rows, uint32_t id) {
  for (const DlgOptionRow* row = rows; row != nullptr && row->key != 0; ++row)
    if (row->key == id) return row;
  return nullptr;
}

// Turns a row's two markers into the bits that ToggleCheckItem reads to decide what to redraw.
int Flags(const DlgOptionRow& row) {
  return (row.tray_flag != 0 ? kDlgOptionTrays : 0) |
         (row.repaint_flag != 0 ? kDlgOptionRepaint : 0);
}

// The selected item's option of a list box; 0 without one.
uint32_t SelectedOption(const StgControlDef* list) {
  if (list == nullptr || list->window == nullptr) return 0;
  const LRESULT row = SendMessageW(list->window, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL answers -1 when nothing is selected. The 0 returned instead matches no option
  // row, so the caller toggles nothing.
  if (row < 0) return 0;
  return static_cast<uint32_t>(
      SendMessageW(list->window, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

// The selected item's data of a combo box; -1 without one.
int64_t ComboChoice(const StgControlDef* combo) {
  if (combo == nullptr || combo->window == nullptr) return -1;
  const LRESULT row = SendMessageW(combo->window, CB_GETCURSEL, 0, 0);
  // Here -1 stands for no choice, since 0 is accepted as an option code by the caller.
  if (row < 0) return -1;
  return static_cast<int64_t>(
      SendMessageW(combo->window, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

// The stored value of a tray's paper or media setting for the option code
// its combo offers.
uint64_t TrayValueOfCode(const StgContext* ctx, uint32_t setting, int64_t code) {
  // Without an entry the code passes through unchanged, but DlgWriteOptionSetting then refuses the
  // write for the same missing entry.
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
  const auto c = static_cast<uint64_t>(code);
  return row != nullptr ? StgMapFromOptionCode(ctx, row, c) : c;
}

// Selects the first item that carries the data; when none does, the present selection stays.
// CB_SETCURSEL raises no CBN_SELCHANGE, so loading a tray's details does not come back as a choice
// of the user.
void SelectComboData(const StgControlDef* combo, uint64_t data) {
  if (combo == nullptr || combo->window == nullptr) return;
  const LRESULT count = SendMessageW(combo->window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<uint64_t>(
            SendMessageW(combo->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) != data)
      continue;
    SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return;
  }
}

// BM_SETCHECK sends no click to the parent, so showing a stored value does not trigger the write a
// real click causes.
void SetCheck(const StgControlDef* control, bool checked) {
  if (control != nullptr && control->window != nullptr)
    SendMessageW(control->window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Checked(const StgControlDef* control) {
  return control != nullptr && control->window != nullptr &&
         SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// --- Check list -----------------------------------------------------------------------

int DrawCheckItem(StgContext* ctx, StgDialogDef* page, StgControlDef* list, LPARAM lparam) {
  // A null result means there is nothing for this list to draw, and answering 0 leaves the message
  // to others.
  const DRAWITEMSTRUCT* item = DlgDrawItemFor(list, lparam);
  if (item == nullptr) return 0;
  const bool entry = DlgDrawsEntry(*item);
  if (entry && item->itemData != 0) {
    const auto id = static_cast<uint32_t>(item->itemData);
    const DlgOptionRow* row = DlgFindOptionRow(id, ctx);
    // Greyed and installed are independent: an option fixed by another setting is greyed yet can
    // still show as on, which is why there are four glyphs.
    const bool greyed = DlgIsOptionItemGreyed(ctx, list, id);
    const bool installed = row != nullptr && DlgIsOptionInstalled(ctx, *row);
    uint32_t glyph = installed ? kDlgGlyphOn : kDlgGlyphOff;
    if (greyed) glyph = installed ? kDlgGlyphOnGreyed : kDlgGlyphOffGreyed;
    const COLORREF background = GetSysColor(greyed ? COLOR_BTNFACE : COLOR_WINDOW);
    UiFillRectSolid(item->hDC, &item->rcItem, background);
    {
      // The colours object lives for this inner block alone, so it is destroyed before the glyph
      // and the focus are drawn.
      DlgItemColours colours(item->hDC, background,
                             GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
      const std::u16string text = String(ctx, id);
      SIZE extent{};
      GetTextExtentPoint32W(item->hDC, text.c_str(), static_cast<int>(text.size()), &extent);
      const RECT& r = item->rcItem;
      // The text starts two text heights from the left to leave room for the glyph and is centred
      // vertically. With a text height of 16 in an item 20 high, it starts 32 to the right and 2
      // down.
      ExtTextOutW(item->hDC, r.left + 2 * extent.cy, r.top + (r.bottom - r.top - extent.cy) / 2,
                  ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), static_cast<UINT>(text.size()),
                  nullptr);
    }
    // The glyph has to come after the text, because ETO_OPAQUE fills the whole item rectangle and
    // would paint over it.
    UiDrawThemedItem(ctx, page, list, item->hDC, &item->rcItem, background, glyph, kGlyphAtLeft);
  }
  // This also runs when no entry was drawn, so a request that concerns the focus alone is still
  // served.
  DlgDrawItemFocus(*item);
  return 1;
}

// The four columns of equal width titled 6001-6004. A rebuilt list keeps
// the columns it has rather than adding four more.
void AddTrayColumns(StgContext* ctx, HWND view) {
  LVCOLUMNW probe{};
  probe.mask = LVCF_WIDTH;
  // Asking for column 0 fails while the view has no columns, and its success is taken to mean that
  // the columns are there.
  if (SendMessageW(view, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe))) return;
  RECT client{};
  GetClientRect(view, &client);
  for (uint32_t n = 0; n < kDlgTrayColumns; ++n) {
    std::u16string title = String(ctx, kDlgTrayColumnTitles + n);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // Integer division drops the remainder: a client width of 403 over four columns gives 100 each
    // and leaves 3 unused.
    column.cx = client.right / static_cast<int>(kDlgTrayColumns);
    // The structure takes a non-const pointer, so title is a mutable string; it stays alive until
    // the insert message has returned.
    column.pszText = title.data();
    column.iSubItem = static_cast<int>(n);
    SendMessageW(view, LVM_INSERTCOLUMNW, n, reinterpret_cast<LPARAM>(&column));
  }
}

void RebuildTrayList(StgContext* ctx, StgDialogDef* page) {
  StgControlDef* trays = FindControl(ctx, page, kDlgOptionTrayList);
  if (trays == nullptr) return;
  // The list must be emptied first, because DlgFillTrayList returns at once when it finds items.
  if (trays->window != nullptr) SendMessageW(trays->window, LVM_DELETEALLITEMS, 0, 0);
  DlgFillTrayList(ctx, page, trays);
}

// Acts on the list's current selection, not on the mouse position, so a click and the space key
// share it. When nothing can be toggled the settings stay, but the command is still dispatched and
// the page refreshed.
int ToggleCheckItem(StgContext* ctx, StgDialogDef* page, StgControlDef* list) {
  const uint32_t id = SelectedOption(list);
  const DlgOptionRow* row = DlgFindOptionRow(id, ctx);
  // The check for a fixed option is made here and not in DlgToggleOption, so another caller of
  // that function would have to make it too.
  if (row != nullptr && !Greyed(list) && !DlgIsOptionFixed(ctx, *row)) {
    const int flags = DlgToggleOption(ctx, *row);
    if ((flags & kDlgOptionRepaint) != 0) Repaint(ctx, page, kDlgOptionCheckList);
    // Installing an option can change which trays exist, so a row marked for it has the tray list
    // built anew rather than just repainted.
    if ((flags & kDlgOptionTrays) != 0) RebuildTrayList(ctx, page);
  }
  if (list->bound_item != nullptr) StgWriteOptionCode(ctx, list->bound_item, 0);
  UiDispatchControlCommand(ctx, page, list, CommandWord(list, 1), 0);
  NotifyChanged(page);
  UiRefreshPage(ctx, page, 0);
  return 0;
}

// The check list lists the table's options when the description gives it
// none.
void FillCheckList(StgContext* ctx, StgControlDef* list) {
  // Runs on each paint of the list; the count test makes every run after a successful fill do
  // nothing, so entries are not added twice.
  if (list->window == nullptr || SendMessageW(list->window, LB_GETCOUNT, 0, 0) > 0) return;
  size_t count = 0;
  const DlgOptionRow* rows = DlgGetOptionTable(&count);
  for (size_t i = 0; i < count; ++i) {
    const std::u16string name = String(ctx, rows[i].key);
    if (name.empty()) continue;
    // The position comes from the answer and not from i, because skipped names and a sorted list
    // box both make the two differ. A negative answer is an error and gets no data.
    const LRESULT at =
        SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at >= 0)
      SendMessageW(list->window, LB_SETITEMDATA, static_cast<WPARAM>(at),
                   static_cast<LPARAM>(rows[i].key));
  }
}

int CheckListEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* list, UINT message,
                   WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      // After the control type's own filling (its initialisation empties
      // the list and subclasses its window, so the clicks reach the row).
      FillCheckList(ctx, list);
      return 0;
    case WM_DRAWITEM:
      return DrawCheckItem(ctx, page, list, lparam);
    case WM_LBUTTONUP:
      return ToggleCheckItem(ctx, page, list);
    case WM_CHAR:
      // Characters other than the space answer 0 and go on through the walk.
      return wparam == u' ' ? ToggleCheckItem(ctx, page, list) : 0;
    default:
      return 0;
  }
}

// --- Tray list ------------------------------------------------------------------------

int DrawTrayItem(StgContext* ctx, StgDialogDef* page, StgControlDef* list, LPARAM lparam) {
  // Draws one tray as a row of four columns: name, paper, orientation glyph and media. The
  // settings are read while drawing, so a repaint is enough to show a changed paper, media or
  // orientation.
  const DRAWITEMSTRUCT* item = DlgDrawItemFor(list, lparam);
  if (item == nullptr) return 0;
  const bool entry = DlgDrawsEntry(*item);
  const auto option = static_cast<uint32_t>(item->itemData);
  const int t = DlgTrayIndex(option);
  if (entry && t >= 0) {
    // Each per-tray setting is a base id plus the tray's index, so the tray with index 2 has its
    // paper in kDlgTrayPaper + 2. An option without an index draws no columns.
    const auto tray = static_cast<uint32_t>(t);
    const bool greyed = Greyed(list);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // Greyed wins over selected, so a disabled list shows no highlight.
    const COLORREF background = GetSysColor(greyed     ? COLOR_BTNFACE
                                            : selected ? COLOR_HIGHLIGHT
                                                       : COLOR_WINDOW);
    const COLORREF text_colour = GetSysColor(greyed     ? COLOR_GRAYTEXT
                                             : selected ? COLOR_HIGHLIGHTTEXT
                                                        : COLOR_MENUTEXT);
    UiFillRectSolid(item->hDC, &item->rcItem, background);
    DlgItemColours colours(item->hDC, background, text_colour);
    // The columns one after the other across their widths.
    RECT column = item->rcItem;
    LONG left = item->rcItem.left;
    // Moves column on to column n. It starts where the last one ended, so the calls must run from
    // 0 to 3 in order. Widths come from the view and are cut at the item's edge: four widths of
    // 100 in an item from 0 to 350 give 0-100, 100-200, 200-300 and 300-350.
    auto next = [&](int n) {
      const LRESULT width = list->window != nullptr ? SendMessageW(list->window, LVM_GETCOLUMNWIDTH,
                                                                   static_cast<WPARAM>(n), 0)
                                                    : 0;
      column.left = left;
      column.right = std::min<LONG>(left + static_cast<LONG>(width), item->rcItem.right);
      left = column.right;
    };
    auto text = [&](const std::u16string& s) {
      RECT r = column;
      DrawTextW(item->hDC, s.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    };
    next(0);
    text(String(ctx, option));
    next(1);
    text(DlgLockValueText(ctx, kDlgTrayPaper + tray, StgGetValue(ctx, kDlgTrayPaper + tray)));
    next(2);
    const bool turned = StgGetValue(ctx, kDlgTrayOrientation + tray) != 0;
    const bool feed = StgGetValue(ctx, kStgIdMachineTypeFeed) == 1;
    // The second glyph is used when the two flags agree. With the feed setting at 1, orientation 0
    // gives the first glyph and 1 the second; with any other feed value it is the reverse.
    UiDrawThemedItem(ctx, page, list, item->hDC, &column, background,
                     kDlgOrientationGlyph + (turned == feed ? 1 : 0), kGlyphAtLeft);
    next(3);
    text(DlgLockValueText(ctx, kDlgTrayMedia + tray, StgGetValue(ctx, kDlgTrayMedia + tray)));
  }
  DlgDrawItemFocus(*item);
  return 1;
}

int TrayListEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* list, UINT message,
                  WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      DlgFillTrayList(ctx, page, list);
      return 1;
    case WM_DRAWITEM:
      return DrawTrayItem(ctx, page, list, lparam);
    // Leaves the switch; the code below it handles WM_NOTIFY alone.
    case WM_NOTIFY:
      break;
    default:
      return 0;
  }
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
  // Notifications of other controls, and other notifications of this list, are turned away before
  // lparam's item fields are used.
  if (change == nullptr || change->hdr.idFrom != list->control_id ||
      change->hdr.code != LVN_ITEMCHANGED)
    return 0;
  // Sent for each item change of this list, also for the item that loses its selection and when
  // the tray stays the same.
  StgBroadcastEvent11(ctx);
  const auto option = static_cast<uint32_t>(change->lParam);
  // One click reports both the item that loses the selection and the one that gains it; only the
  // latter passes. The comparison with the stored tray drops repeats, including any raised while
  // DlgFillTrayList inserts the row it has already chosen.
  if ((change->uNewState & LVIS_SELECTED) != 0 && option != 0 &&
      option != DlgGetSelectedTray(ctx)) {
    // The order matters: DlgLoadTrayDetails asks for the selected tray, and the refresh shows what
    // it has loaded.
    DlgSelectTray(ctx, option);
    DlgLoadTrayDetails(ctx, page);
    UiRefreshPage(ctx, page, 0);
  }
  return 1;
}

// --- Tray details ---------------------------------------------------------------------

int TrayDetailEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam, LPARAM lparam) {
  const uint16_t id = control->control_id;
  const int t = DlgTrayIndex(DlgGetSelectedTray(ctx));
  // Clamped so that the unsigned index is usable in the sums below. With no valid tray it would
  // point at the first one, so each write still tests t.
  const auto tray = static_cast<uint32_t>(std::max(t, 0));
  const bool radio = id == kDlgOptionPortrait || id == kDlgOptionLandscape;
  if ((id == kDlgOptionPaperSize || id == kDlgOptionMedia) && message == WM_PAINT) {
    // The tray choices are bound to no setting, so the control type leaves
    // them empty: they offer their node's options.
    if (control->window != nullptr && SendMessageW(control->window, CB_GETCOUNT, 0, 0) == 0 &&
        control->bound_node != nullptr) {
      // After the filling the details are loaded again, because an earlier load had no items to
      // select from. The count test keeps this from repeating on later paints.
      UiFillFromNodeOptions(ctx, control, true, true);
      DlgLoadTrayDetails(ctx, page);
    }
    return 0;
  }
  if (radio && message == WM_PAINT) {
    // The radios as they stand, written only when they differ.
    if (t < 0 || id != kDlgOptionLandscape) return 0;
    // The landscape radio speaks for the pair: checked means 1 and unchecked 0. Writing just on a
    // difference keeps a mere repaint from changing settings.
    const uint64_t value = Checked(control) ? 1 : 0;
    if (StgGetValue(ctx, kDlgTrayOrientation + tray) != value)
      DlgWriteOptionSetting(ctx, kDlgTrayOrientation + tray, static_cast<int64_t>(value));
    return 0;
  }
  if (message != WM_COMMAND || LOWORD(wparam) != id) return 0;
  switch (id) {
    case kDlgOptionPaperSize:
    case kDlgOptionMedia: {
      // A combo box also reports focus and drop-down events; only a changed selection stores a
      // value.
      if (UiGetCommandNotifyCode(wparam, lparam) != CBN_SELCHANGE) return 0;
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      // The combo's items are option codes; the tray keeps the stored value.
      const int64_t choice = ComboChoice(control);
      const uint32_t setting = (id == kDlgOptionPaperSize ? kDlgTrayPaper : kDlgTrayMedia) + tray;
      if (t >= 0 && choice >= 0)
        DlgWriteOptionSetting(ctx, setting,
                              static_cast<int64_t>(TrayValueOfCode(ctx, setting, choice)));
      Repaint(ctx, page, kDlgOptionTrayList);
      return 1;
    }
    case kDlgOptionPortrait:
    case kDlgOptionLandscape:
      // The command is dispatched before the tray's own setting is written, so that the tray's
      // value is stored last. Portrait stores 0 and landscape 1.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      if (t >= 0)
        DlgWriteOptionSetting(ctx, kDlgTrayOrientation + tray, id == kDlgOptionPortrait ? 0 : 1);
      Repaint(ctx, page, kDlgOptionTrayList);
      NotifyChanged(page);
      UiRefreshPage(ctx, page, 1);
      return 1;
    case kDlgOptionTrayLock:
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      // The check box is read after the dispatch, so the stored lock follows the state it has
      // then.
      if (t >= 0) DlgWriteOptionSetting(ctx, kDlgTrayLock + tray, Checked(control) ? 1 : 0);
      Repaint(ctx, page, kDlgOptionTrayList);
      return 1;
    case kDlgOptionDefault:
      // The dispatch comes first, so that both lists are drawn from the settings it leaves behind.
      // The tray list is rebuilt, as the set of trays may differ.
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      NotifyChanged(page);
      Repaint(ctx, page, kDlgOptionCheckList);
      RebuildTrayList(ctx, page);
      UiRefreshPage(ctx, page, 1);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// --- Entry ------------------------------------------------------------------------------

int DlgOptionModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  // Each module sees the control events of other pages too, so anything not on this page is
  // answered with 0 and passed on.
  if (!Usable(ctx) || page == nullptr || page->id != kDlgOptionPage || control == nullptr) return 0;
  switch (control->control_id) {
    case kDlgOptionCheckList:
      return CheckListEvent(ctx, page, control, message, wparam, lparam);
    case kDlgOptionTrayList:
      return TrayListEvent(ctx, page, control, message, wparam, lparam);
    default:
      // Any other control of the page arrives here; TrayDetailEvent sorts out by id and message
      // what it does not handle and answers 0.
      return TrayDetailEvent(ctx, page, control, message, wparam, lparam);
  }
}

// --- Options ----------------------------------------------------------------------------

const DlgOptionRow* DlgFindOptionRow(uint32_t option_id, const StgContext* /*ctx*/) {
  if (option_id == 0) return nullptr;
  // No count is needed, as the search ends at the row with key 0.
  return FindIn(DlgGetOptionTable(nullptr), option_id);
}

// Both pairs must match. If a row pairs value 1 with a second value 3, the option counts as
// installed while the settings read 1 and 3, and as not installed with 1 and 2.
bool DlgIsOptionInstalled(const StgContext* ctx, const DlgOptionRow& row) {
  if (StgGetValue(ctx, row.setting_a) != row.value_a) return false;
  return row.setting_b == 0 || StgGetValue(ctx, row.setting_b) == row.value_b;
}

// An option is fixed while the setting named by its fixing entry holds the given value; without
// such an entry the user may always toggle it, as far as this test goes.
bool DlgIsOptionFixed(const StgContext* ctx, const DlgOptionRow& row) {
  return row.fixing != nullptr && row.fixing->setting != 0 &&
         StgGetValue(ctx, row.fixing->setting) == row.fixing->value;
}

bool DlgIsOptionItemGreyed(const StgContext* ctx, const StgControlDef* list, uint32_t option_id) {
  if (Greyed(list)) return true;
  const DlgOptionRow* row = DlgFindOptionRow(option_id, ctx);
  if (row != nullptr) return DlgIsOptionFixed(ctx, *row);
  // Items without a row follow the list's state, except this range: 286 is greyed while the remote
  // output setting is 0, but 289 is not.
  return option_id >= kRemoteItemFirst && option_id <= kRemoteItemLast &&
         StgGetValue(ctx, kStgIdOutputOptionTypeRemote) == 0;
}

// The single gate for this file's option and tray writes. A negative value, an unknown setting or
// a value outside a setting's known list is refused with false and nothing is stored; a setting
// without such a list takes any value that is not negative.
bool DlgWriteOptionSetting(StgContext* ctx, uint32_t setting, int64_t value) {
  if (!Usable(ctx) || value < 0 || StgFindEntry(&ctx->tables, setting) == nullptr) return false;
  const auto stored = static_cast<uint64_t>(value);
  if (StgFindKnownValues(setting) != nullptr && StgIsValidSettingValue(setting, stored) == 0)
    return false;
  return StgSetValue(ctx, setting, stored) != FALSE;
}

// Flips the option by its present state and returns what needs redrawing. The second pair is
// written only on installing; on removal the changed first value is enough to make the option
// count as not installed.
int DlgToggleOption(StgContext* ctx, const DlgOptionRow& row) {
  if (!Usable(ctx)) return 0;
  if (!DlgIsOptionInstalled(ctx, row)) {
    WriteAB(ctx, row);
    WriteList(ctx, row.install);
  } else {
    // 1 - A: a row whose value A is above 1 gets its value from the
    // uninstall list alone.
    DlgWriteOptionSetting(ctx, row.setting_a, 1 - static_cast<int64_t>(row.value_a));
    WriteList(ctx, row.uninstall);
  }
  // The requirements are checked after the writes, since they are judged by what is installed now.
  // This matters on removal as well, when another option may have lost the one it needs.
  return Flags(row) | DlgEnforceRequiredOptions(ctx, &row);
}

int DlgEnforceRequiredOptions(StgContext* ctx, const DlgOptionRow* changed) {
  return DlgEnforceRequiredOptionsIn(ctx, DlgGetOptionTable(nullptr), changed);
}

// Goes once through the table and makes sure that an installed option has at least one of its
// required options. The list of required ids ends at 0, and options that are not installed ask for
// nothing.
int DlgEnforceRequiredOptionsIn(StgContext* ctx, const DlgOptionRow* rows,
                                const DlgOptionRow* changed) {
  if (!Usable(ctx) || rows == nullptr) return 0;
  int flags = 0;
  for (const DlgOptionRow* row = rows; row->key != 0; ++row) {
    if (row->required == nullptr || row->required[0] == 0 || !DlgIsOptionInstalled(ctx, *row))
      continue;
    bool satisfied = false;
    for (const uint16_t* id = row->required; *id != 0 && !satisfied; ++id) {
      const DlgOptionRow* required = FindIn(rows, *id);
      satisfied = required != nullptr && DlgIsOptionInstalled(ctx, *required);
    }
    if (satisfied) continue;
    // The first required option is the usual choice, but not when it is the one just changed, as
    // that would undo the user's removal. With required ids 10 and 11, removing 10 installs 11,
    // while removing 11 installs 10. If there is no second id, nothing is written.
    const DlgOptionRow* first = FindIn(rows, row->required[0]);
    const DlgOptionRow* pick = first;
    if (first == nullptr || (changed != nullptr && first->key == changed->key))
      pick = row->required[1] != 0 ? FindIn(rows, row->required[1]) : nullptr;
    if (pick == nullptr) continue;
    WriteAB(ctx, *pick);
    flags |= Flags(*row);
  }
  return flags;
}

// --- Trays ------------------------------------------------------------------------------

const StgChapterTrayRow* DlgFindTrayPairRow(uint32_t option_id) {
  // The result is never null: an unknown id, or 0, gives the closing row, whose code is 0. Callers
  // have to test the code before using the row's index.
  const StgChapterTrayRow* row = StgGetChapterTrayTable();
  const auto code = static_cast<uint16_t>(option_id);
  while (row->code != 0 && (option_id == 0 || row->code != code)) ++row;
  return row;
}

int DlgTrayIndex(uint32_t option_id) {
  const StgChapterTrayRow* row = DlgFindTrayPairRow(option_id);
  // The upper limit keeps base id plus index inside the per-tray settings; a larger index is
  // treated like an unknown tray.
  if (row->code == 0 || row->index >= kDlgTrayCount) return -1;
  return row->index;
}

// Returns the trays to list and records for each tray whether it is available. From options 2, 3,
// 0, 5 with 3 disabled, it returns 2 alone, marks 2 with 1 and 3 with 0, and never reaches 5.
std::vector<uint32_t> DlgMarkTrays(StgContext* ctx, const std::vector<uint32_t>& options,
                                   const std::function<bool(uint32_t)>& disabled) {
  std::vector<uint32_t> listed;
  for (uint32_t option : options) {
    if (option == 0) break;
    // An empty function object counts as nothing disabled, and testing it first avoids calling it.
    const bool off = disabled && disabled(option);
    if (!off) listed.push_back(option);
    const int t = DlgTrayIndex(option);
    // An option without a tray index has no setting to mark, but it has already been listed if it
    // is enabled.
    if (t < 0) continue;
    const uint32_t setting = kDlgTrayInstalled + static_cast<uint32_t>(t);
    const uint64_t mark = off ? 0 : 1;
    if (StgGetValue(ctx, setting) != mark)
      DlgWriteOptionSetting(ctx, setting, static_cast<int64_t>(mark));
  }
  return listed;
}

uint32_t DlgGetSelectedTray(const StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  // Reading does not create the block. The 0 given without one has no tray index, so the details
  // are left alone.
  return block != nullptr ? block->option_tray : 0;
}

void DlgSelectTray(StgContext* ctx, uint32_t option_id) {
  // Writing may create the block; if there is still none, the choice is dropped.
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) block->option_tray = option_id;
}

void DlgFillTrayList(StgContext* ctx, StgDialogDef* page, StgControlDef* list) {
  if (!Usable(ctx) || list == nullptr) return;
  const UiStateBlock* block = UiGetStateBlock(ctx);
  // While the guard is set the whole fill is skipped, including the marks, the selection and the
  // details.
  if (block != nullptr && block->refresh_guard != 0) return;
  if (list->window != nullptr && SendMessageW(list->window, LVM_GETITEMCOUNT, 0, 0) > 0) return;
  const DscNode* node =
      list->bound_node != nullptr ? list->bound_node : DscFindNode(kStgIdDefaultSource, ctx);
  // Stays empty when the node's record cannot be loaded; then no tray is marked or listed, and the
  // selection falls back to the first tray option.
  std::vector<uint32_t> options;
  if (const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node)) {
    UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "tray list",
                          [&](const DscOption&, const void* at) {
                            const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
                            if (id == 0) return true;
                            options.push_back(id);
                            return false;
                          });
  }
  const std::vector<uint32_t> listed = DlgMarkTrays(
      ctx, options, [&](uint32_t id) { return DscIsOptionDisabled(node, id, ctx) != 0; });
  // Trays 2 and 3 select 2, trays 3 and 4 select 3, and an empty list keeps 2. This has to precede
  // the inserts, which compare each option with the selected tray to set its state.
  DlgSelectTray(ctx, kFirstTrayOption);
  if (!listed.empty() && std::find(listed.begin(), listed.end(), kFirstTrayOption) == listed.end())
    DlgSelectTray(ctx, listed.front());
  if (list->window != nullptr) {
    AddTrayColumns(ctx, list->window);
    for (uint32_t option : listed) {
      std::u16string name = String(ctx, option);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
      // The current item count is the next free position, so the rows keep the order of the
      // options.
      item.iItem = static_cast<int>(SendMessageW(list->window, LVM_GETITEMCOUNT, 0, 0));
      item.pszText = name.data();
      item.lParam = static_cast<LPARAM>(option);
      item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      item.state = option == DlgGetSelectedTray(ctx) ? LVIS_SELECTED | LVIS_FOCUSED : 0;
      SendMessageW(list->window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  DlgLoadTrayDetails(ctx, page);
}

namespace {

// The detail controls' own settings take the tray's values too, so that a
// page refresh shows the tray's, not the last tray's.
void LoadBound(StgContext* ctx, const StgControlDef* control, uint64_t code) {
  // Compares first, so loading a tray whose values are already in place writes nothing.
  if (control != nullptr && control->bound_item != nullptr &&
      StgReadOptionCode(ctx, control->bound_item) != code)
    StgWriteOptionCode(ctx, control->bound_item, code);
}

}  // namespace

// Shows the selected tray in the detail controls, both in their bound settings and in their
// windows. Without a valid tray they keep what they show.
void DlgLoadTrayDetails(StgContext* ctx, StgDialogDef* page) {
  if (!Usable(ctx) || page == nullptr) return;
  const int t = DlgTrayIndex(DlgGetSelectedTray(ctx));
  if (t < 0) return;
  const auto tray = static_cast<uint32_t>(t);
  for (const auto& [id, setting] : {std::pair{kDlgOptionPaperSize, kDlgTrayPaper + tray},
                                    std::pair{kDlgOptionMedia, kDlgTrayMedia + tray}}) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
    if (row == nullptr) continue;
    // The combos hold option codes and the tray a stored value, so it is converted here;
    // TrayValueOfCode goes the other way when the user chooses.
    const uint64_t code = StgMapToOptionCode(ctx, row, StgGetValue(ctx, setting));
    LoadBound(ctx, FindControl(ctx, page, id), code);
    SelectComboData(FindControl(ctx, page, id), code);
  }
  const bool turned = StgGetValue(ctx, kDlgTrayOrientation + tray) != 0;
  const bool locked = StgGetValue(ctx, kDlgTrayLock + tray) != 0;
  // The radio group's setting holds the id of the radio that is on.
  LoadBound(ctx, FindControl(ctx, page, kDlgOptionPortrait),
            turned ? kDlgOptionLandscape : kDlgOptionPortrait);
  LoadBound(ctx, FindControl(ctx, page, kDlgOptionTrayLock), locked ? 1 : 0);
  // Both radios are set explicitly, because BM_SETCHECK changes one button and does not clear the
  // others in its group.
  SetCheck(FindControl(ctx, page, kDlgOptionPortrait), !turned);
  SetCheck(FindControl(ctx, page, kDlgOptionLandscape), turned);
  SetCheck(FindControl(ctx, page, kDlgOptionTrayLock), locked);
}
