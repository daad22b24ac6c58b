// The list-shaped control types: list boxes, combo boxes, their
// owner-drawn forms, the check list and the favourites (preset) list. Each
// is filled from the allowed options of its description node (item data the
// option id), keeps its selection in step with the bound setting, turns a
// selection into a change through the change road, and draws its own
// entries where the type is owner-drawn.
//
// Thread safety: the thread that owns the page windows. Message boxes run
// message loops, so a handler may be re-entered through the page.
#ifndef UI64_SHELL_UI_LIST_CONTROLS_H_
#define UI64_SHELL_UI_LIST_CONTROLS_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_setting_access.h"

struct StgContext;

// Calls `visit(id)` for every option of the node in list order, an option
// of value 0 as any other (a combo without a value list offers 0); a visit
// answering true ends the walk. A node of a kind without option ids (not
// a list, not kind 16) has none.
template <typename Visit>
void UiForEachNodeOption(StgContext* ctx, const DscNode* node, Visit visit) {
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (!record) return;
  const uint16_t kind = record->kind & 0xff;
  if (kind != 1 && kind != 2 && kind != 16) return;
  UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "option list",
                        [&](const DscOption&, const void* at) {
                          return visit(UiGetNodeOptionId(ctx, node, at, nullptr));
                        });
}

// Tag of the grey-message extra data of list and combo controls: u16 tag;
// u32 switch (non-zero refuses a greyed option with the control's info
// string); u16 bitmap drawn beside greyed entries.
inline constexpr uint16_t kUiExtraGreyMessage = 4;
// Group event sent after a combo changed its setting ({control}).
inline constexpr uint32_t kUiEventComboChanged = 67;
// The check list's images: off, off greyed, on, on greyed.
inline constexpr uint16_t kUiCheckListOff = 7001;
inline constexpr uint16_t kUiCheckListOffGreyed = 7002;
inline constexpr uint16_t kUiCheckListOn = 7003;
inline constexpr uint16_t kUiCheckListOnGreyed = 7004;

// One row of the combo image table.
struct UiComboImage {
  uint16_t control_id = 0;
  uint16_t option_id = 0;
  uint16_t bitmap = 0;
  uint16_t disabled_bitmap = 0;
  uint16_t tip_id = 0;
};
// The table, ended by a row whose option id is 0.
const UiComboImage* UiGetComboImageTable();
// The bitmap of a combo entry: the disabled one while the control is greyed
// (state bits 2-3) and it has one, else the plain one; 0 for an unknown
// pair or a null control.
uint16_t UiGetComboItemBitmap(const StgControlDef* control, uint32_t option_id);
// The tip string of a combo entry, 0 when unknown.
uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id);

// Empties a list box or combo box and fills it from its node's options
// that are not disabled (entry text the option's string when `with_text`,
// item data its id), at most `limit` entries; whether or not the control
// is bound to a setting.
void UiFillFromNodeOptions(StgContext* ctx, StgControlDef* control, bool combo, bool with_text,
                           uint64_t limit = UINT64_MAX);

// --- Combo boxes -------------------------------------------------------------
// Fills from the node's options that are not disabled (entry text the
// option's string, item data its id), then selects by the setting. 0.
int UiFillComboBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Selects the entry whose data is the current option code (low 16 bits for
// 16-bit members); none matching clears the selection.
int UiSelectComboBySetting(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// As above, only while the setting carries a change mark, and never clears.
int UiSelectOwnerDrawCombo(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// CBN_SELCHANGE on the active page: a greyed option under the grey-message
// switch is refused with a box and the old entry reselected; the current
// value is checked again; another value is committed, and event 67 follows
// when the value read back changed. 1 handled, else 0.
int UiOnComboCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                     LPARAM lparam);
// WM_DRAWITEM of an owner-drawn combo entry. 1 drawn; 0 for anything else.
int UiDrawComboItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam, LPARAM lparam);

// --- List boxes --------------------------------------------------------------
// As UiFillComboBox, without selecting. 0.
int UiFillListBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Selects the entry whose data is the current option code, else none.
int UiSelectListBoxItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// LBN_SELCHANGE with a selection that differs from the value: the grey
// refusal as for combos, else the value committed. 1 handled, else 0.
int UiOnListBoxCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                       LPARAM lparam);
// As UiFillListBox with empty entry texts, then selects. 0.
int UiFillOwnerDrawList(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// The owner-drawn list: its background brush (WM_CTLCOLORLISTBOX, answered
// through DWLP_MSGRESULT) and its entries (WM_DRAWITEM).
int UiDrawListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                   WPARAM wparam, LPARAM lparam);

// The check list's extra data: word 0 the row count, then one setting id a
// row; a row toggles its setting between 0 and 1. Rows past the count
// toggle nothing.
// Brush, toggles (a blank or a left button up) and entries of the check
// list.
int UiDrawIconListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam);

// --- Favourites --------------------------------------------------------------
// One entry per option not disabled (entry text the preset's key), never
// more than there are stored presets; then selects. 0.
int UiFillFavouritesList(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// LBN_SELCHANGE: applies the chosen preset inside a change; a conflict
// rolls it back, beeps and applies entry 0 instead. Refreshes the page. 1
// handled, else 0.
int UiOnFavouritesCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                          WPARAM wparam, LPARAM lparam);
// WM_DRAWITEM of a favourite: the preset's preview above its name. The
// preset is applied inside a change that is rolled back, with only the
// node's actions run (no event, no dialog), so drawing leaves the settings
// as they were.
int UiDrawFavouritesItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam);

#endif  // UI64_SHELL_UI_LIST_CONTROLS_H_
