/*
 * Implements the handlers of combo boxes, list boxes, check lists and the favourites list on the
 * settings pages: filling, selecting, reacting to a choice and owner drawing. Filling stores each
 * option's id as the entry's item data, and the other handlers rely on it: selection searches for
 * the data equal to the setting's option code, commands read the chosen code from it, and drawing
 * uses it to find pictures and greyed options. Choices in plain lists and combos go through
 * UiCommitControlValue, check lists write their settings directly, and favourites apply a whole
 * preset inside a change that can be rolled back. Drawing code borrows fields of the shared state
 * block and puts them back or clears them afterwards.
 */
#include "ui64/shell/ui_list_controls.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "common/dsc/queries.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/control_types.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/dlg_preset_list.h"

namespace {

// The empty last row ends the search, so a row with option id 0 would hide those after it. Option
// 13137 of control 2937 shows bitmap 7447, or 7451 while the control is greyed.
constexpr UiComboImage kComboImages[] = {
    {.control_id = 2937, .option_id = 13137, .bitmap = 7447, .disabled_bitmap = 7451},
    {.control_id = 2937, .option_id = 13138, .bitmap = 7446, .disabled_bitmap = 7450},
    {.control_id = 2937, .option_id = 13139, .bitmap = 7445, .disabled_bitmap = 7449},
    {.control_id = 2937, .option_id = 13140, .bitmap = 7448, .disabled_bitmap = 7452},
    {},
};

// The settings the favourites drawing keeps for the selected entry: paper
// source, media type, output tray and colour.
constexpr uint32_t kKeptSettings[] = {13, 54, 53, 15};
// Setting switches that open the node's follow-up dialog after a refused
// favourite.
constexpr uint32_t kFollowUpSwitches[] = {362, 363};
// Part of a preset entry DlgReadPresetEntryText reads: the name.
constexpr int kPresetNamePart = 1;
// Picture-layer modes of the entries' images.
constexpr uint32_t kLayerIconList = 9;
constexpr uint32_t kLayerPlain = 1;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;

// Both ids must match, so the same option in another control has no image.
const UiComboImage* FindComboImage(const StgControlDef* control, uint32_t option_id) {
  if (control == nullptr) return nullptr;
  for (const UiComboImage* row = kComboImages; row->option_id != 0; ++row)
    if (row->control_id == control->control_id && row->option_id == option_id) return row;
  return nullptr;
}

// Reads through the pointer without a null test; callers check the control first.
bool Greyed(const StgControlDef* control) {
  return (control->state & kStgControlAvailabilityMask) != 0;
}

// Having a bound item is the condition for reading or writing a value. The window and the bound
// node are not covered, so code that needs the node tests it separately.
bool Usable(const StgContext* ctx, const StgControlDef* control) {
  return ctx != nullptr && control != nullptr && control->bound_item != nullptr;
}

// The grey-message extra data: its switch and bitmap.
struct GreyMessage {
  uint32_t on = 0;
  uint16_t bitmap = 0;
};
GreyMessage ReadGreyMessage(const StgControlDef* control) {
  const uint16_t* extra = UiGetControlExtra(control, kUiExtraGreyMessage);
  if (extra == nullptr) return {};
  // The switch is 32 bits wide but stored in two 16-bit words, low word first: words 1 and 0 give
  // 1, words 0 and 1 give 0x10000.
  return {.on = extra[1] | (uint32_t{extra[2]} << 16), .bitmap = extra[3]};
}

// A list (or combo) entry's text, read with its length first; empty when
// it is missing or longer than `limit` characters.
std::u16string EntryText(HWND window, bool combo, WPARAM index, size_t limit) {
  const LRESULT length = SendMessageW(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
  // Errors come back as negative numbers and end here with an empty text, as does an overlong
  // entry, which is dropped and not cut short.
  if (length <= 0 || static_cast<size_t>(length) > limit) return {};
  // One more character than the length, since the control also writes the closing null.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT got = SendMessageW(window, combo ? CB_GETLBTEXT : LB_GETTEXT, index,
                                   reinterpret_cast<LPARAM>(text.data()));
  // Cuts off that null and anything unused. A failed read, or one reporting more than was
  // announced, gives an empty text.
  text.resize(got > 0 && got <= length ? static_cast<size_t>(got) : 0);
  return text;
}

// Fills a bound list or combo from the node's options not disabled, at
// most `limit` entries; empty texts for owner-drawn lists.
int FillFromOptions(StgContext* ctx, StgControlDef* control, bool combo, bool with_text,
                    uint64_t limit = UINT64_MAX) {
  // Adds the bound-item test to UiFillFromNodeOptions, which itself needs just a window, and gives
  // callers the 0 they return as handler result.
  if (!Usable(ctx, control)) return 0;
  UiFillFromNodeOptions(ctx, control, combo, with_text, limit);
  return 0;
}

}  // namespace

// Empties the control first, so without a bound node it ends up empty and not with old entries.
// Each option id goes into the item data, where selection and drawing look for it.
void UiFillFromNodeOptions(StgContext* ctx, StgControlDef* control, bool combo, bool with_text,
                           uint64_t limit) {
  if (ctx == nullptr || control == nullptr || control->window == nullptr) return;
  HWND window = control->window;
  SendMessageW(window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  const DscNode* node = control->bound_node;
  if (node == nullptr) return;
  WCHAR text[kStgScratchChars] = {};
  UiForEachNodeOption(ctx, node, [&](uint32_t id) {
    if (static_cast<uint64_t>(SendMessageW(window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0)) >=
        limit)
      return true;
    // Disabled options are left out altogether. Greyed ones do get an entry, and RefuseGreyed
    // deals with them when they are chosen.
    if (DscIsOptionDisabled(node, id, ctx) != 0) return false;
    // The buffer serves all entries; clearing it keeps an earlier string from showing up again
    // when no text is loaded.
    text[0] = 0;
    if (with_text) EnvLoadString(ctx, id, text, std::size(text), FALSE);
    // The returned index is used for the data because a sorting list may put the entry somewhere
    // other than the end. An owner-drawn list without stored strings keeps the passed pointer as
    // its data, which the id then replaces.
    const LRESULT at = SendMessageW(window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(text));
    if (at >= 0)
      SendMessageW(window, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at), id);
    return false;
  });
}

namespace {

// Selects the entry whose data is `value`; none matching clears the
// selection when `clear`.
void SelectByData(HWND window, bool combo, uint64_t value, bool clear) {
  // A failed count is negative, so the loop does not run.
  const LRESULT count = SendMessageW(window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto data = static_cast<uint64_t>(
        SendMessageW(window, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    if (data != value) continue;
    // The selection is set just when it differs, which spares the control a needless repaint. With
    // duplicate data the first entry wins.
    if (SendMessageW(window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0) != i)
      SendMessageW(window, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return;
  }
  if (clear) SendMessageW(window, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// For type codes 2 and 5 only the low 16 bits count, so stored 0x10007 is compared with the
// entries as 7. Other types keep the full code.
uint64_t ComboValue(const StgContext* ctx, const StgControlDef* control) {
  uint64_t value = StgReadOptionCode(ctx, control->bound_item);
  const uint32_t code = StgTypeCode(control->bound_item->type);
  if (code == 2 || code == 5) value &= 0xffff;
  return value;
}

// A greyed option under the grey-message switch with an info string: the
// string in an information box. True when the choice was refused.
bool RefuseGreyed(StgContext* ctx, StgDialogDef* page, const StgControlDef* control,
                  uint64_t option) {
  if (DscIsOptionGrayed(control->bound_node, static_cast<uint32_t>(option), ctx) == 0) return false;
  if (ReadGreyMessage(control).on == 0 || control->info_id == 0) return false;
  WCHAR text[kStgScratchChars] = {};
  EnvLoadString(ctx, control->info_id, text, std::size(text), FALSE);
  MessageBoxW(page != nullptr ? page->window : nullptr, text, u"Information", MB_ICONINFORMATION);
  return true;
}

// The entry's colours while it is drawn, put back by the destructor.
class EntryColours {
 public:
  // The colours apply from construction on, so the object has to live until the entry's text is
  // out.
  EntryColours(HDC dc, COLORREF background, COLORREF text)
      : dc_(dc), background_(SetBkColor(dc, background)), text_(SetTextColor(dc, text)) {}
  ~EntryColours() {
    SetTextColor(dc_, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc_, background_);
  }
  // A copy would run the destructor twice on the same DC.
  EntryColours(const EntryColours&) = delete;
  EntryColours& operator=(const EntryColours&) = delete;

 private:
  HDC dc_;
  COLORREF background_;
  COLORREF text_;
};

// The brush is made and deleted on each call, since an undeleted GDI object would stay allocated
// with every repaint.
void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Greyed comes before selected: a selected entry of a greyed control gets the face colour, not the
// highlight. The favourites drawing also picks its text colour by this result.
COLORREF EntryBackground(const StgControlDef* control, const DRAWITEMSTRUCT& item, COLORREF plain) {
  if (Greyed(control)) return GetSysColor(COLOR_BTNFACE);
  if ((item.itemState & ODS_SELECTED) != 0) return GetSysColor(COLOR_HIGHLIGHT);
  return plain;
}

// False for a request that only moves the focus, for which the entry's content need not be drawn
// again.
bool DrawsEntry(const DRAWITEMSTRUCT& item) {
  return (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
}

// DrawFocusRect inverts pixels, so a second call on the same rectangle removes the first. That is
// why a focus action without the focus state also draws.
void DrawFocus(const DRAWITEMSTRUCT& item) {
  if ((item.itemAction & ODA_FOCUS) != 0 || (item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(item.hDC, &item.rcItem);
}

// Text right of a square as high as the entry, the bitmap fitted into the
// square through the entry's DC.
void DrawTextWithBitmap(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                        const DRAWITEMSTRUCT& item, const std::u16string& text, uint16_t bitmap) {
  const RECT& r = item.rcItem;
  // For an entry from top 20 to bottom 36 the side is 16, so text starts 18 right of the left
  // edge. With a text height of 12 it is placed at 20 + (16 - 12) / 2 = 22.
  const LONG side = r.bottom - r.top;
  RECT square{r.left, r.top, r.left + side, r.bottom};
  SIZE extent{};
  GetTextExtentPoint32W(item.hDC, text.c_str(), static_cast<int>(text.size()), &extent);
  // The opaque flag fills the whole entry with the DC's background colour, so the text must go out
  // before the picture or it would paint over it.
  ExtTextOutW(item.hDC, r.left + side + 2, r.top + (side - extent.cy) / 2, ETO_CLIPPED | ETO_OPAQUE,
              &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  // Sends the picture to the entry's DC for the length of the call. It is cleared right after, as
  // the DC belongs to this draw message.
  block->paint_dc = item.hDC;
  // The square, not the list's window: a window would place the picture in
  // the whole client area, over the other entries.
  UiPlacePictureLayer(ctx, page, control, nullptr, &square, bitmap, 0, TRUE);
  block->paint_dc = nullptr;
}

// Also paints the entry's background through the opaque flag, so the caller must have set the DC's
// background colour, as EntryColours does.
void DrawPlainText(const DRAWITEMSTRUCT& item, const std::u16string& text) {
  const RECT& r = item.rcItem;
  SIZE extent{};
  GetTextExtentPoint32W(item.hDC, text.c_str(), static_cast<int>(text.size()), &extent);
  ExtTextOutW(item.hDC, r.left, r.top + (r.bottom - r.top - extent.cy) / 2,
              ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

// The text of an owner-drawn entry: greyed with the grey-message bitmap,
// else in the entry's colour with the combo image when there is one.
void DrawEntryText(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                   const DRAWITEMSTRUCT& item, const std::u16string& text) {
  // The item data is the option id that filling stored, used for both the grey test and the image
  // lookup.
  const auto option = static_cast<uint32_t>(item.itemData);
  const GreyMessage grey = ReadGreyMessage(control);
  // All four conditions are needed. A greyed option without a grey bitmap is drawn like an
  // ordinary entry below.
  if (control->bound_node != nullptr && grey.on != 0 && grey.bitmap != 0 &&
      DscIsOptionGrayed(control->bound_node, option, ctx) != 0) {
    SetTextColor(item.hDC, GetSysColor(COLOR_GRAYTEXT));
    DrawTextWithBitmap(ctx, page, control, item, text, grey.bitmap);
    return;
  }
  int colour = COLOR_MENUTEXT;
  // Same precedence as EntryBackground, greyed before selected, so text and background colours fit
  // together.
  if (Greyed(control))
    colour = COLOR_GRAYTEXT;
  else if ((item.itemState & ODS_SELECTED) != 0)
    colour = COLOR_HIGHLIGHTTEXT;
  SetTextColor(item.hDC, GetSysColor(colour));
  if (const uint16_t bitmap = UiGetComboItemBitmap(control, option); bitmap != 0)
    DrawTextWithBitmap(ctx, page, control, item, text, bitmap);
  else
    DrawPlainText(item, text);
}

// Returns the state block's brush, a system brush or a stock brush. None is created here, so the
// receiver must not delete it.
LRESULT ListBrush(StgContext* ctx, const StgControlDef* control) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  HBRUSH brush = nullptr;
  if (Greyed(control))
    brush = block != nullptr && block->face_brush != nullptr ? block->face_brush
                                                             : GetSysColorBrush(COLOR_BTNFACE);
  else
    brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  return reinterpret_cast<LRESULT>(brush);
}

// WM_CTLCOLORLISTBOX for the control's own window: the brush through
// DWLP_MSGRESULT. True when answered.
bool AnswerListColour(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      UINT message, LPARAM lparam) {
  // For this message lparam carries the list's window handle. Comparing it keeps the answer to
  // this control when a page has several lists.
  if (message != WM_CTLCOLORLISTBOX || reinterpret_cast<HWND>(lparam) != control->window)
    return false;
  if (page != nullptr && page->window != nullptr)
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, ListBrush(ctx, control));
  return true;
}

// A page gets the draw messages of all its owner-drawn controls, so the control id is compared.
// Callers can use the returned item's DC without testing it again.
const DRAWITEMSTRUCT* DrawItemFor(const StgControlDef* control, UINT message, LPARAM lparam) {
  if (message != WM_DRAWITEM) return nullptr;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (item == nullptr || item->CtlID != control->control_id || item->hDC == nullptr) return nullptr;
  return item;
}

// The check list's setting of row `row`, 0 when the row has none.
uint32_t CheckListSetting(const StgControlDef* control, LRESULT row) {
  const uint16_t* extra = control->extra;
  if (extra == nullptr || row < 0 || row >= extra[0]) return 0;
  return extra[1 + row];
}

}  // namespace

const UiComboImage* UiGetComboImageTable() { return kComboImages; }

// A null control yields no row and returns before Greyed would read it. A row without a disabled
// bitmap shows its normal one when greyed.
uint16_t UiGetComboItemBitmap(const StgControlDef* control, uint32_t option_id) {
  const UiComboImage* row = FindComboImage(control, option_id);
  if (row == nullptr) return 0;
  if (Greyed(control) && row->disabled_bitmap != 0) return row->disabled_bitmap;
  return row->bitmap;
}

uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id) {
  const UiComboImage* row = FindComboImage(control, option_id);
  return row != nullptr ? row->tip_id : 0;
}

// --- Combo boxes ------------------------------------------------------------------

int UiFillComboBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  FillFromOptions(ctx, control, true, true);
  UiSelectComboBySetting(ctx, page, control);
  return 0;
}

// When no entry carries the setting's value the combo is left without a selection, so it does not
// show a wrong choice.
int UiSelectComboBySetting(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  SelectByData(control->window, true, ComboValue(ctx, control), true);
  return 0;
}

// Acts only while the item is marked as changed, and unlike UiSelectComboBySetting keeps the
// present selection if no entry matches.
int UiSelectOwnerDrawCombo(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  if ((control->bound_item->state & kStgChangeStateMask) == 0) return 0;
  SelectByData(control->window, true, ComboValue(ctx, control), false);
  return 0;
}

// Handles a selection change on the page that is the context's current dialog. Returns 1 once a
// choice was dealt with, refused and unchanged ones included, and 0 when the message was not for
// it.
int UiOnComboCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                     LPARAM lparam) {
  if (UiGetCommandNotifyCode(wparam, lparam) != CBN_SELCHANGE) return 0;
  if (!Usable(ctx, control) || page == nullptr || page->id != ctx->dialog_id) return 0;
  const LRESULT selected = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  const auto chosen = static_cast<uint64_t>(
      SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  const uint64_t old = StgReadOptionCode(ctx, control->bound_item);
  // The combo has already moved to the refused entry by the time it notifies, so the entry of the
  // stored value is selected again.
  if (RefuseGreyed(ctx, page, control, chosen)) {
    SelectByData(control->window, true, ComboValue(ctx, control), true);
    return 1;
  }
  // Choosing the current value again writes nothing and sends no event, but still runs the
  // value-changed handling.
  if (chosen == old) {
    UiOnControlValueChanged(ctx, page, control, old, 0);
    return 1;
  }
  UiCommitControlValue(ctx, page, control, chosen);
  // The setting is read again because the commit may leave it as it was; the group event goes out
  // only for a real change. The record is a local, so receivers can use it just during the
  // broadcast.
  if (StgReadOptionCode(ctx, control->bound_item) != old) {
    StgPageEvent record{page, control};
    StgBroadcastGroupEvent(ctx, kUiEventComboChanged, &record);
  }
  return 1;
}

int UiDrawComboItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr) return 0;
  const DRAWITEMSTRUCT* item = DrawItemFor(control, message, lparam);
  if (item == nullptr) return 0;
  if (DrawsEntry(*item)) {
    const COLORREF background = EntryBackground(control, *item, GetSysColor(COLOR_WINDOW));
    EntryColours colours(item->hDC, background, GetSysColor(COLOR_MENUTEXT));
    // The tip is prepared only for the selected entry of an open drop-down, not for the closed
    // field.
    if ((item->itemState & ODS_SELECTED) != 0 && page != nullptr && page->window != nullptr &&
        SendMessageW(control->window, CB_GETDROPPEDSTATE, 0, 0) != 0) {
      RECT combo{};
      GetWindowRect(control->window, &combo);
      // The anchor is the combo's right edge and the entry's top below the combo: right 200,
      // bottom 50 and an entry top of 32 give (200, 82) on the screen, then converted for the page
      // window.
      POINT at{combo.right, combo.bottom + item->rcItem.top};
      ScreenToClient(page->window, &at);
      UiPrepareHoverTip(ctx, control, page->window, at.x, at.y, static_cast<int>(item->itemID));
    }
    std::u16string text;
    // The closed field of a combo without selection is drawn with item id -1. It gets an empty
    // text, yet its background is still painted.
    if (static_cast<int>(item->itemID) >= 0)
      text = EntryText(control->window, true, item->itemID, kStgScratchChars - 1);
    DrawEntryText(ctx, page, control, *item, text);
  }
  // Drawn after EntryColours has gone out of scope, over the finished entry.
  DrawFocus(*item);
  return 1;
}

// --- List boxes ---------------------------------------------------------------------

int UiFillListBox(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  return FillFromOptions(ctx, control, false, true);
}

// Compares the full option code, without the 16-bit masking combos use.
int UiSelectListBoxItem(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  SelectByData(control->window, false, StgReadOptionCode(ctx, control->bound_item), true);
  return 0;
}

// An unchanged choice returns 0 here before the grey test. A refused one selects the old value
// again, but keeps the selection if no entry carries that value.
int UiOnListBoxCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                       LPARAM lparam) {
  if (UiGetCommandNotifyCode(wparam, lparam) != LBN_SELCHANGE || !Usable(ctx, control)) return 0;
  const LRESULT selected = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  const auto chosen = static_cast<uint64_t>(
      SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  const uint64_t old = StgReadOptionCode(ctx, control->bound_item);
  if (chosen == old) return 0;
  if (RefuseGreyed(ctx, page, control, chosen)) {
    SelectByData(control->window, false, old, false);
    return 1;
  }
  UiCommitControlValue(ctx, page, control, chosen);
  return 1;
}

// Adds the entries with empty texts, so the drawing handler must work from the option id in the
// item data.
int UiFillOwnerDrawList(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  FillFromOptions(ctx, control, false, false);
  UiSelectListBoxItem(ctx, page, control);
  return 0;
}

// Answers the list's background colour request as well as its draw requests. A handled message
// returns 1 even when nothing had to be drawn.
int UiDrawListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                   WPARAM, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr) return 0;
  if (AnswerListColour(ctx, page, control, message, lparam)) return 1;
  const DRAWITEMSTRUCT* item = DrawItemFor(control, message, lparam);
  if (item == nullptr) return 0;
  if (!DrawsEntry(*item) || item->itemData == 0) return 1;
  const COLORREF background = EntryBackground(control, *item, GetSysColor(COLOR_WINDOW));
  FillColour(item->hDC, item->rcItem, background);
  // Set by SetAttributes for certain controls of type 0x2F: such an entry is a picture of the
  // option and has no text.
  if ((control->attributes & kUiControlOptionPictures) != 0) {
    UiStateBlock* block = UiGetStateBlock(ctx);
    const COLORREF saved = block != nullptr ? block->background : 0;
    // The picture layer gets the entry's colour through the state block. The old value goes back
    // right after, as other drawing uses the same block.
    if (block != nullptr) block->background = background;
    UiDrawPictureLayer(ctx, item->hDC, &item->rcItem, static_cast<uint32_t>(item->itemData),
                       kLayerIconList);
    if (block != nullptr) block->background = saved;
  } else {
    EntryColours colours(item->hDC, background, GetSysColor(COLOR_MENUTEXT));
    DrawEntryText(ctx, page, control, *item,
                  EntryText(control->window, false, item->itemID, kStgScratchChars - 1));
  }
  DrawFocus(*item);
  return 1;
}

// Handles input too: space or a released mouse button toggles the selected row's setting, and draw
// requests then show the stored state. The settings come from the control's extra data by row
// number, the texts from the option ids in the item data.
int UiDrawIconListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr) return 0;
  if (AnswerListColour(ctx, page, control, message, lparam)) return 1;
  if ((message == WM_CHAR && wparam == u' ') || message == WM_LBUTTONUP) {
    const LRESULT row = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
    if (!Greyed(control)) {
      if (const uint32_t setting = CheckListSetting(control, row); setting != 0) {
        // Any value other than 0 counts as on, so 0 becomes 1 and 1 or 5 becomes 0. The whole list
        // is then invalidated to show the new mark.
        StgSetOptionCode(ctx, setting, StgGetOptionCode(ctx, setting) == 0 ? 1 : 0);
        InvalidateRect(control->window, nullptr, TRUE);
      }
    }
    // Tells the property sheet that the page has changed. It is sent for each such key or click,
    // also if the list is greyed or the row has no setting.
    if (page != nullptr && page->window != nullptr)
      SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    return 1;
  }
  const DRAWITEMSTRUCT* item = DrawItemFor(control, message, lparam);
  if (item == nullptr) return 0;
  const auto option = static_cast<uint32_t>(item->itemData);
  const uint32_t setting = CheckListSetting(control, static_cast<int>(item->itemID));
  const bool on = setting != 0 && StgGetOptionCode(ctx, setting) != 0;
  // Either the whole control or this one option can be greyed. The mark keeps showing on or off
  // and just changes to its greyed picture.
  const bool disabled = Greyed(control) || (control->bound_node != nullptr &&
                                            DscIsOptionGrayed(control->bound_node, option, ctx));
  uint16_t image = on ? kUiCheckListOn : kUiCheckListOff;
  if (disabled) image = on ? kUiCheckListOnGreyed : kUiCheckListOffGreyed;
  const COLORREF background = GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW);
  FillColour(item->hDC, item->rcItem, background);
  {
    EntryColours colours(item->hDC, background,
                         GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    WCHAR text[kStgScratchChars] = {};
    if (option != 0) EnvLoadString(ctx, option, text, std::size(text), FALSE);
    SIZE extent{};
    const int length = static_cast<int>(WStrLen(text));
    GetTextExtentPoint32W(item->hDC, text, length, &extent);
    const RECT& r = item->rcItem;
    // The text starts two text heights in, leaving room for the mark: a height of 16 gives 32
    // pixels. No opaque flag is needed because the background was filled before.
    ExtTextOutW(item->hDC, r.left + 2 * extent.cy, r.top + (r.bottom - r.top - extent.cy) / 2,
                ETO_CLIPPED, &r, text, static_cast<UINT>(length), nullptr);
  }
  UiDrawPictureLayer(ctx, item->hDC, &item->rcItem, image, kLayerPlain);
  DrawFocus(*item);
  return 1;
}

// --- Favourites -----------------------------------------------------------------------

int UiFillFavouritesList(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (!Usable(ctx, control)) return 0;
  HWND window = control->window;
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  if (const DscNode* node = control->bound_node) {
    const uint64_t count = EnvGetPresetCount(ctx);
    WCHAR text[kStgScratchChars] = {};
    UiForEachNodeOption(ctx, node, [&](uint32_t id) {
      // Counts what the list really holds, so skipped options do not use up places.
      if (static_cast<uint64_t>(SendMessageW(window, LB_GETCOUNT, 0, 0)) >= count) return true;
      // Entry n is the option of code 119 + n, as the current preset and
      // the pages' preset combos count: "no preset" (118) is no entry.
      if (id < kUiPresetCodeBase || DscIsOptionDisabled(node, id, ctx) != 0) return false;
      // An entry's text is its option's string: the preset's key.
      text[0] = 0;
      EnvLoadString(ctx, id, text, std::size(text), FALSE);
      const LRESULT at = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // The data is the option code that the command handler later writes into the bound item and
      // UiSelectListBoxItem searches for.
      if (at >= 0) SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
      return false;
    });
  }
  UiSelectListBoxItem(ctx, page, control);
  return 0;
}

// Tries the chosen preset inside a change. Without a conflict the change is kept; otherwise it is
// rolled back and the list's first entry is applied instead. The page is refreshed in both cases.
int UiOnFavouritesCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                          WPARAM wparam, LPARAM lparam) {
  if (UiGetCommandNotifyCode(wparam, lparam) != LBN_SELCHANGE || !Usable(ctx, control)) return 0;
  HWND window = control->window;
  const LRESULT selected = SendMessageW(window, LB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  // Taken from the list before any setting changes, so the preset applied is the one that was
  // clicked.
  const std::u16string key =
      EntryText(window, false, static_cast<WPARAM>(selected), kStgScratchChars - 1);
  EnvPresetSlotCache(ctx, nullptr, kEnvSlotFree);
  // A negative result means no change was opened, and then none may be ended. Both branches below
  // test it for that reason.
  const int opened = StgBeginChange(ctx);
  InstApplyPresetByKey(ctx, key.c_str());
  StgWriteOptionCode(ctx, control->bound_item,
                     static_cast<uint64_t>(
                         SendMessageW(window, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0)));
  const int conflict = UiOnControlValueChanged(ctx, page, control, 0, 0);
  if (conflict != 0) {
    // Rolling back comes before the first entry is applied; done afterwards, it would undo the
    // fallback too.
    if (opened >= 0) StgEndChange(ctx, 1);
    MessageBeep(static_cast<UINT>(-1));
    const std::u16string first = EntryText(window, false, 0, kStgScratchChars - 1);
    InstApplyPresetByKey(ctx, first.c_str());
    StgWriteOptionCode(ctx, control->bound_item,
                       static_cast<uint64_t>(SendMessageW(window, LB_GETITEMDATA, 0, 0)));
    // At most one dialog opens, even if both settings are on, because the loop stops at the first.
    for (const uint32_t setting : kFollowUpSwitches) {
      if (StgGetOptionCode(ctx, setting) == 0) continue;
      UiOpenDependentDialog(ctx, page, control->bound_node, control->post_change);
      break;
    }
    // The list still marks the refused entry, while the bound item now holds the first one's code.
    UiSelectListBoxItem(ctx, page, control);
  } else if (opened >= 0) {
    StgEndChange(ctx, 0);
  }
  UiRefreshPage(ctx, page, 1);
  return 1;
}

// Draws an entry as a name band with a preview picture above it. To get the preview, the entry's
// preset is applied for a moment inside a change, the picture is drawn from those settings, and
// the change is rolled back.
int UiDrawFavouritesItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr) return 0;
  const DRAWITEMSTRUCT* item = DrawItemFor(control, message, lparam);
  if (item == nullptr) return 0;
  if (!DrawsEntry(*item) || static_cast<int>(item->itemID) < 0) return 1;
  // Drawing must leave the settings as they were: without a change to roll
  // back, nothing is applied and only the name is drawn.
  const bool bracketed = StgBeginChange(ctx) >= 0;
  if (bracketed) {
    const std::u16string key =
        EntryText(control->window, false, item->itemID, kStgScratchChars - 1);
    // Has to be read before the preset is applied, which may overwrite these four settings.
    uint64_t kept[std::size(kKeptSettings)] = {};
    for (size_t i = 0; i < std::size(kKeptSettings); ++i)
      kept[i] = StgGetOptionCode(ctx, kKeptSettings[i]);
    InstApplyPresetByKey(ctx, key.c_str());
    // A selected entry that is merely repainted shows the user's present values for the four
    // settings. When the request comes from a selection move, the preset's own values stay.
    if ((item->itemAction & ODA_SELECT) == 0 && (item->itemState & ODS_SELECTED) != 0)
      for (size_t i = 0; i < std::size(kKeptSettings); ++i)
        StgSetOptionCode(ctx, kKeptSettings[i], kept[i]);
    // Only what the preview reads: the node's actions, no event or dialog.
    if (control->bound_node != nullptr) DscApplyNodeActions(control->bound_node, ctx);
  }
  // An entry without an option id draws no band or picture, but still reaches the roll back below.
  if (item->itemData != 0) {
    const COLORREF background = EntryBackground(control, *item, kWhite);
    UiStateBlock* block = UiGetStateBlock(ctx);
    const COLORREF saved = block != nullptr ? block->background : 0;
    if (block != nullptr) block->background = background;
    WCHAR name[kStgScratchChars] = {};
    DlgReadPresetEntryText(ctx, control->window, static_cast<int>(item->itemID), kPresetNamePart,
                           name);
    // Makes sure the name ends inside the buffer, since DrawTextW with length -1 reads up to the
    // null.
    name[kStgScratchChars - 1] = 0;
    COLORREF text_colour = kBlack;
    // Works out the entry's state from the colour EntryBackground chose. Where a colour scheme
    // uses one colour for both, highlight is tested first and decides.
    if (background == GetSysColor(COLOR_HIGHLIGHT))
      text_colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
    else if (background == GetSysColor(COLOR_BTNFACE))
      text_colour = GetSysColor(COLOR_GRAYTEXT);
    // The page's font is used when it has one; without it the DC keeps its own. It must be
    // selected before the measuring below, which depends on it.
    HFONT font = page != nullptr && page->window != nullptr
                     ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                     : nullptr;
    HGDIOBJ old_font = font != nullptr ? SelectObject(item->hDC, font) : nullptr;
    SIZE extent{};
    // Measures a fixed sample with a tall letter and a descender, so the band's height does not
    // depend on the name, even an empty one.
    GetTextExtentPoint32W(item->hDC, u"Ag", 2, &extent);
    RECT band = item->rcItem;
    // The band sits at the bottom with 4 pixels to spare: a text height of 16 and an entry bottom
    // of 120 give a band from 100 to 120.
    band.top = band.bottom - (extent.cy + 4);
    FillColour(item->hDC, band, background);
    const COLORREF old_text = SetTextColor(item->hDC, text_colour);
    // The band is already filled, so the text is drawn without a background of its own. Mode, text
    // colour and font are put back below for later users of the DC.
    const int old_mode = SetBkMode(item->hDC, TRANSPARENT);
    DrawTextW(item->hDC, name, -1, &band, DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER);
    SetBkMode(item->hDC, old_mode);
    SetTextColor(item->hDC, old_text);
    if (old_font != nullptr) SelectObject(item->hDC, old_font);
    // The preview is another control on the same page, named by linked_id, and its picture gets
    // the space above the band. It must be drawn before the change ends, while the preset's
    // settings are in force.
    if (control->linked_id != 0 && page != nullptr) {
      const StgControlDef* preview = StgFindControlById(&ctx->tables, page, control->linked_id);
      RECT above = item->rcItem;
      above.bottom = band.top;
      if (preview != nullptr) UiDrawControlPicture(ctx, page, preview, item->hDC, &above);
    }
    if (block != nullptr) block->background = saved;
  }
  // Rolls back the preset and the kept values written above, so painting the list does not alter
  // the user's settings.
  if (bracketed) StgEndChange(ctx, 1);
  DrawFocus(*item);
  return 1;
}
