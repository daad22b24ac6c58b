/*
 * Drives the plain controls of a page: static texts, pictures, check boxes, radio buttons and
 * owner-drawn push buttons. Refresh functions carry the bound setting's option code to the window,
 * while command functions compare the window with the setting and commit a new code through
 * UiCommitControlValue. Texts and images come from the usable options of the control's description
 * node, which one shared helper walks. A button's label id travels through the context's state
 * block, so it is set before and cleared after each use. Stepping linked values bypasses the
 * commit and writes the settings directly, clamped to each node's range.
 */
#include "ui64/shell/ui_simple_controls.h"

#include <algorithm>
#include <array>

#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_format.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_proc.h"
#include "ui64/shell/ui_control_types.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// Calls `visit(id)` for each option of the control's node in list order,
// up to the first id of 0, that the constraint engine does not disable;
// a true answer stops the walk.
template <typename Visit>
void ForEachUsableOption(StgContext* ctx, const StgControlDef* control, Visit visit) {
  if (ctx == nullptr || control == nullptr || control->bound_node == nullptr) return;
  const DscNode* node = control->bound_node;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (!record) return;
  bool ended = false;
  UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "option list",
                        [&](const DscOption&, const void* at) {
                          // The id is taken from the record's address in the image, not from the
                          // copy the walk hands over, because UiGetNodeOptionId reads the option
                          // itself.
                          const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
                          // A node that is neither a list nor a text yields id 0 for its first
                          // option, so the walk ends there without a visit.
                          if (id == 0) return ended = true;
                          // A disabled option is only skipped; the walk goes on to the next one.
                          if (DscIsOptionDisabled(node, id, ctx) != 0) return false;
                          return ended = visit(id);
                        });
}

// The node's kind low byte (1: pick one), 0 without a node.
uint16_t NodeKindByte(const StgContext* ctx, const StgControlDef* control) {
  if (control == nullptr || control->bound_node == nullptr) return 0;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, control->bound_node);
  return record ? static_cast<uint16_t>(record->kind & 0xFF) : 0;
}

HWND PageWindow(const StgDialogDef* page) { return page != nullptr ? page->window : nullptr; }

void SetText(HWND window, LPCWSTR text) {
  if (window != nullptr) SetWindowTextW(window, text);
}

// The two-part extra data: the strings and the separator flag.
struct TwoPart {
  uint16_t first = 0;
  uint16_t second = 0;
  bool separator = false;
};
std::optional<TwoPart> TwoPartOf(const StgControlDef* control) {
  const uint16_t* extra = UiGetControlExtra(control, kUiTwoPartTag);
  if (extra == nullptr) return std::nullopt;
  // The flag is a 32-bit value stored as two words, low word first. Words 0 and 1 give 0x10000,
  // which still turns the separator on.
  const uint32_t flag = extra[4] | (static_cast<uint32_t>(extra[5]) << 16);
  return TwoPart{extra[1], extra[2], flag != 0};
}

// Draws the second text below the wrapped height of the first, with both shifted by `dx` right and
// down. If the first text is 26 high from top 8, the second starts at 8 + 26 + 7 = 41 and the
// separator runs at 37, between the two. The separator uses the pen selected in the DC, so the
// caller chooses its colour.
int DrawTexts(HDC dc, const WCHAR* first, const WCHAR* second, RECT rect, bool separator, int dx) {
  rect.left += dx;
  rect.right += dx;
  rect.top += dx;
  rect.bottom += dx;
  const int height = DrawTextW(dc, first, -1, &rect, DT_WORDBREAK);
  rect.top += height + 7;
  DrawTextW(dc, second, -1, &rect, DT_WORDBREAK);
  if (separator) {
    MoveToEx(dc, rect.left, rect.top - 4, nullptr);
    LineTo(dc, rect.right, rect.top - 4);
  }
  return height;
}

// Paints the face first, then the two texts, then the option images over the square at the left.
// The DC belongs to the sender of the draw message, so font, background mode, text colour and pen
// are put back before returning.
void DrawTwoPart(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                 const DRAWITEMSTRUCT& item, const TwoPart& parts, BOOL pressed, BOOL focus) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  UiDrawButtonFace(ctx, page, control, nullptr, dc, &rect, 2, pressed, focus);
  // A window that uses the system font answers null here; the DC then keeps the font it already
  // has.
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  // Transparent mode keeps the button face visible around the letters. It also matters for the
  // embossed case, where an opaque second pass would paint over the white copy.
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const LONG square = rect.bottom - rect.top;
  // The square is as wide as the button is high. On a button 200 by 40 at the origin the images
  // get x 0 to 40 and the text gets x 40 to 192, y 8 to 32.
  RECT text_rect{rect.left + square, rect.top + 8, rect.right - 8, rect.bottom - 8};
  std::array<WCHAR, kStgScratchChars> first{};
  std::array<WCHAR, kStgScratchChars> second{};
  EnvLoadString(ctx, parts.first, first.data(), first.size(), FALSE);
  EnvLoadString(ctx, parts.second, second.data(), second.size(), FALSE);
  const COLORREF old_colour = GetTextColor(dc);
  if (IsWindowEnabled(item.hwndItem)) {
    DrawTexts(dc, first.data(), second.data(), text_rect, parts.separator, 0);
  } else {
    // Embossed: white one pixel down and right, then grey in place.
    HPEN white = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old_pen = SelectObject(dc, white);
    SetTextColor(dc, 0xFFFFFF);
    DrawTexts(dc, first.data(), second.data(), text_rect, parts.separator, 1);
    HPEN grey = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
    SelectObject(dc, grey);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTexts(dc, first.data(), second.data(), text_rect, parts.separator, 0);
    // The original pen goes back in before the deletes, as a pen still selected into a DC must not
    // be deleted.
    SelectObject(dc, old_pen);
    DeleteObject(white);
    DeleteObject(grey);
  }
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
  if (old_font != nullptr) SelectObject(dc, old_font);
  // The options' images, vertically centred in the square at the left.
  const RECT images{rect.left, rect.top, rect.left + square, rect.bottom};
  ForEachUsableOption(ctx, control, [&](uint32_t id) {
    UiDrawPictureLayer(ctx, dc, &images, id, 81);
    return false;
  });
}

// The label id has to be in the state block while the face is drawn, and is cleared straight after
// so that it does not carry over to the next button.
void DrawLabelButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                     const DRAWITEMSTRUCT& item, BOOL pressed, BOOL focus) {
  RECT rect = item.rcItem;
  UiSetButtonLabelId(ctx, control);
  const int label_width =
      UiDrawButtonFace(ctx, page, control, item.hwndItem, item.hDC, &rect, 2, pressed, focus);
  UiClearButtonLabelId(ctx);
  // The images centred, left of the label when there is one.
  RECT images = rect;
  // This is where a centred label of that width begins. With a button from 0 to 100 and a label 40
  // wide, the images are confined to 0 to 30.
  if (label_width > 0) images.right = (rect.left + rect.right - label_width) / 2;
  ForEachUsableOption(ctx, control, [&](uint32_t id) {
    UiDrawPictureLayer(ctx, item.hDC, &images, id, 1);
    return false;
  });
}

}  // namespace

// For a numeric node the options reference leads to a single value block instead of an option
// list, so the kind is checked before the block is read. On a false answer `range` is left
// untouched.
bool UiGetNodeValueRange(const StgContext* ctx, const StgControlDef* control, UiValueRange* range) {
  if (control == nullptr || control->bound_node == nullptr || range == nullptr) return false;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, control->bound_node);
  if (!record || (record->kind & kDscKindMask) != kDscKindNumeric) return false;
  const std::optional<DscNumericValue> block =
      UiLoadRecord<DscNumericValue>(ctx, DscRefAddress(record->options));
  if (!block) return false;
  range->minimum = block->minimum;
  range->maximum = block->maximum;
  return true;
}

// Uses each usable option's string as a format with the setting's code as its number argument.
// Options without a string are passed over, and since the walk is not stopped, the last one with a
// string decides the text. Answers 1 only when a text was set.
int UiRefreshStaticText(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_node == nullptr) return 0;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return 0;
  const uint64_t code =
      control->bound_item != nullptr ? StgReadOptionCode(ctx, control->bound_item) : 0;
  std::array<WCHAR, kStgScratchChars> out{};
  int set = 0;
  ForEachUsableOption(ctx, control, [&](uint32_t id) {
    // The state block's buffer holds the format and `out` the result, so the formatting never
    // reads and writes the same buffer. Whatever the shared buffer held before is lost.
    EnvLoadString(ctx, id, block->text_buffer, kStgScratchChars, FALSE);
    if (block->text_buffer[0] == 0) return false;
    UiFormatResourceMessage(nullptr, out.data(), out.size(), nullptr, block->text_buffer,
                            {UiMessageArg::Number(static_cast<uint32_t>(code))});
    SetText(control->window, out.data());
    set = 1;
    return false;
  });
  return set;
}

// Only marks the window for repainting; the drawing happens when its paint message is handled. The
// background is not marked for erasing.
int UiRefreshPictureControl(StgContext*, StgDialogDef*, StgControlDef* control) {
  if (control == nullptr || control->window == nullptr) return 0;
  InvalidateRect(control->window, nullptr, FALSE);
  return 1;
}

// Draws at once into the window and answers the number of images drawn. Take usable options 5, 7
// and 9 with code 7: a pick-one node without a linked id draws only 7, one with a linked id draws
// only the first, 5, and a node of another kind draws all three.
int UiRefreshPictureImage(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->window == nullptr) return 0;
  const bool pick_one = NodeKindByte(ctx, control) == 1;
  const bool only_current = pick_one && control->linked_id == 0;
  const uint64_t code =
      control->bound_item != nullptr ? StgReadOptionCode(ctx, control->bound_item) : 0;
  int drawn = 0;
  ForEachUsableOption(ctx, control, [&](uint32_t id) {
    if (only_current && id != code) return false;
    UiDrawResourceIconInWindow(ctx, control->window, id);
    ++drawn;
    return pick_one;
  });
  return drawn;
}

int UiRefreshCheckBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr || control->bound_item == nullptr || PageWindow(page) == nullptr) return 0;
  // The option code serves directly as the check state: 0 clears the mark, 1 sets it and 2 is the
  // indeterminate state.
  CheckDlgButton(page->window, control->control_id,
                 static_cast<UINT>(StgReadOptionCode(ctx, control->bound_item)));
  return 1;
}

int UiOnCheckBoxCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM,
                        LPARAM) {
  if (control == nullptr || control->bound_item == nullptr || PageWindow(page) == nullptr) return 0;
  const bool shown = IsDlgButtonChecked(page->window, control->control_id) == BST_CHECKED;
  const uint64_t value = StgReadOptionCode(ctx, control->bound_item);
  // Only two disagreements count: a mark over code 0 commits 1, and no mark over code 1 commits 0.
  // If window and setting already agree, or the code is neither 0 nor 1, nothing is committed.
  if (shown ? value != 0 : value != 1) return 0;
  UiCommitControlValue(ctx, page, control, value == 0 ? 1 : 0);
  return 1;
}

// Works from the setting alone, without asking the window for its mark: 0 becomes 1, and any other
// code becomes 0.
int UiToggleCheckValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT, WPARAM,
                       LPARAM) {
  if (control == nullptr || control->bound_item == nullptr) return 0;
  UiCommitControlValue(ctx, page, control, StgReadOptionCode(ctx, control->bound_item) == 0);
  return 1;
}

int UiRefreshRadioButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr || control->bound_item == nullptr || PageWindow(page) == nullptr) return 0;
  // A radio button's control id doubles as the option code it stands for, so a button with id 1203
  // is on exactly when the setting reads 1203.
  const bool on = StgReadOptionCode(ctx, control->bound_item) == control->control_id;
  CheckDlgButton(page->window, control->control_id, on ? BST_CHECKED : BST_UNCHECKED);
  return 1;
}

int UiOnRadioCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM, LPARAM) {
  if (control == nullptr || control->bound_item == nullptr || PageWindow(page) == nullptr) return 0;
  const bool shown = IsDlgButtonChecked(page->window, control->control_id) == BST_CHECKED;
  const bool equal = StgReadOptionCode(ctx, control->bound_item) == control->control_id;
  // When mark and setting already agree there is nothing to commit, so a command that merely
  // repeats the current state ends here.
  if (shown == equal) return 0;
  UiCommitControlValue(ctx, page, control, control->control_id);
  return 1;
}

int UiSelectRadioValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT, WPARAM,
                       LPARAM) {
  if (control == nullptr || control->bound_item == nullptr) return 0;
  UiCommitControlValue(ctx, page, control, control->control_id);
  return 1;
}

// Fetches the label id through the state block and copies its string to the window. Id 0 leaves
// the window's text alone, while kUiNoButtonLabel blanks it.
int UiInitLabelButton(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (control == nullptr) return 0;
  UiSetButtonLabelId(ctx, control);
  const UiStateBlock* block = UiGetStateBlock(ctx);
  const uint16_t label = block != nullptr ? block->button_label_id : 0;
  if (label != 0) {
    // A row of 0xFFFF has no string: the loaded text is empty.
    std::array<WCHAR, kStgScratchChars> text{};
    if (label != kUiNoButtonLabel) EnvLoadString(ctx, label, text.data(), text.size(), FALSE);
    SetText(control->window, text.data());
  }
  UiClearButtonLabelId(ctx);
  return 1;
}

// Sets both strings, joined by a space, as the window text. DrawTwoPart loads the strings again by
// id and does not read this text.
int UiInitTwoPartButton(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  const std::optional<TwoPart> parts = TwoPartOf(control);
  if (!parts) return 0;
  std::array<WCHAR, kStgScratchChars> first{};
  std::array<WCHAR, kStgScratchChars> second{};
  EnvLoadString(ctx, parts->first, first.data(), first.size(), FALSE);
  EnvLoadString(ctx, parts->second, second.data(), second.size(), FALSE);
  std::array<WCHAR, kStgScratchChars> text{};
  UiFormatResourceMessage(nullptr, text.data(), text.size(), nullptr, u"%s %s",
                          {UiMessageArg::Text(first.data()), UiMessageArg::Text(second.data())});
  SetText(control->window, text.data());
  return 1;
}

int UiOnButtonCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM, LPARAM) {
  if (control == nullptr) return 0;
  // The dependent dialog opens only when the conflict handler answers 0. The command counts as
  // handled either way, even for a button without a node.
  if (control->bound_node != nullptr &&
      UiHandleSettingConflict(ctx, page, control->bound_node) == 0)
    UiOpenDependentDialog(ctx, page, control->bound_node, control->post_change);
  return 1;
}

// Answers the two owner-draw messages for this control's id, and 0 for other messages or ids so
// that the caller can go on looking. Controls that carry the two-part extra data get the two-text
// layout, the rest the label layout.
int UiDrawButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message, WPARAM,
                 LPARAM lparam) {
  if (control == nullptr || lparam == 0) return 0;
  if (message == WM_MEASUREITEM) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    if (item->CtlID != control->control_id) return 0;
    RECT client{};
    // The button asks for the size its window already has, so measuring does not change the layout
    // of the page.
    GetClientRect(control->window, &client);
    item->itemWidth = static_cast<UINT>(client.right - client.left);
    item->itemHeight = static_cast<UINT>(client.bottom - client.top);
    return 1;
  }
  if (message != WM_DRAWITEM) return 0;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (item->CtlID != control->control_id) return 0;
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) == 0) return 1;
  // Focus counts both when it is the reason for this draw and when the item merely holds it during
  // another redraw.
  const BOOL focus = (item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0;
  const BOOL pressed = (item->itemState & ODS_SELECTED) != 0;
  if (const std::optional<TwoPart> parts = TwoPartOf(control))
    DrawTwoPart(ctx, page, control, *item, *parts, pressed, focus);
  else
    DrawLabelButton(ctx, page, control, *item, pressed, focus);
  return 1;
}

LRESULT CALLBACK UiButtonWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages reach UiControlWndProc only while the window's user data is set; until then each is
  // answered with 0.
  if (GetWindowLongPtrW(window, GWLP_USERDATA) == 0) return 0;
  return UiControlWndProc(window, message, wparam, lparam);
}

// The extra data holds a row count in word 1, then pairs of control id and signed step from word 2
// on: row 0 is words 2 and 3, row 1 words 4 and 5. A step word of 0xFFFF means -1. Rows whose
// control is not found, is unbound or has no numeric range are skipped, and the others still step.
int UiStepLinkedValues(StgContext* ctx, StgDialogDef* page, StgControlDef* button) {
  if (button == nullptr) return 0;
  const uint16_t* extra = UiGetControlExtra(button, kUiRepeatTag);
  if (extra == nullptr || ctx == nullptr || page == nullptr) return 1;
  const int rows = static_cast<int16_t>(extra[1]);
  for (int i = 0; i < rows; ++i) {
    const uint16_t id = extra[2 + 2 * i];
    const int16_t step = static_cast<int16_t>(extra[3 + 2 * i]);
    auto* target = const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
    UiValueRange range;
    if (target == nullptr || target->bound_item == nullptr ||
        !UiGetNodeValueRange(ctx, target, &range))
      continue;
    // A wide sum: a step never wraps the value around before the clamp.
    int64_t value = static_cast<int32_t>(StgReadOptionCode(ctx, target->bound_item));
    value += step;
    // With a maximum of 100, 98 stepped by 5 gives 103 and is stored as 100. The minimum is
    // applied last, so it wins if the two limits ever cross.
    value = std::min<int64_t>(value, range.maximum);
    value = std::max<int64_t>(value, range.minimum);
    // This write neither checks constraints nor refreshes the page, so the new values are not
    // shown by this function itself.
    UiSetControlValue(ctx, target, static_cast<uint64_t>(value));
  }
  return 1;
}
