/*
 * Builds a hover tip as a hidden pop-up, shows it when a timer runs out, and paints it by hand.
 * UiPrepareHoverTip picks the text, measures it, creates the window and starts the timer;
 * UiShowPendingTip, the timer's step, checks the cursor and shows the window; UiPaintHoverTip
 * draws it. They are tied together by the context's state block: a tip window with a non-zero
 * hover_timer is still waiting, one with a zero timer has had its turn. Measuring and painting
 * both take their font from TipFont, so the box fits the text drawn in it.
 */
#include "ui64/shell/ui_hover_tip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/snapshots.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/control_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/dlg_preset_list.h"

namespace {

// Without WS_VISIBLE the window is created hidden and waits for UiShowPendingTip.
constexpr DWORD kTipStyle = WS_POPUP | WS_BORDER;
constexpr UINT kTipTextFormat = DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS;
constexpr int kTipInset = 2;
// Added to the measured text to get the window size. A text 200 wide gives a window of 208; a
// one-pixel border leaves 206 and the inset on both sides 202, so the text fits.
constexpr int kTipPadX = 8;
constexpr int kTipPadY = 6;
constexpr int kPresetCommentPart = 2;

bool IsCombo(const StgControlDef* control) {
  return control->type == kUiTypeCombo || control->type == kUiTypeComboList;
}

// A font like `base` with its height through UiAdjustTipFontHeight; null
// without a base font.
HFONT TipFont(HDC dc, HFONT base) {
  LOGFONTW lf{};
  if (base == nullptr || GetObjectW(base, sizeof(lf), &lf) == 0) return nullptr;
  lf.lfHeight = UiAdjustTipFontHeight(dc, lf.lfHeight);
  // The caller owns the new font and has to select it out of the DC before deleting it.
  return CreateFontIndirectW(&lf);
}

struct TipText {
  std::u16string text;
  SIZE size{};
};

// Lines cut at `separator`; a CR LF pair counts as one break.
std::vector<std::u16string> Lines(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == separator) {
      lines.emplace_back();
      if (separator == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c != u'\r' || separator != u'\n') {
      // With LF as separator a CR is dropped, so a CR LF pair gives one break under either
      // separator.
      lines.back().push_back(c);
    }
  }
  return lines;
}

SIZE Extent(HDC dc, const std::u16string& line) {
  SIZE size{};
  // An empty line still has a line's height.
  const std::u16string measured = line.empty() ? u" " : line;
  GetTextExtentPoint32W(dc, measured.c_str(), static_cast<int>(measured.size()), &size);
  if (line.empty()) size.cx = 0;
  return size;
}

// Width the widest line; height one line's height times the lines
// (`each` false) or the sum of the lines' heights.
SIZE Measure(HDC dc, const std::vector<std::u16string>& lines, bool each) {
  SIZE total{};
  for (const std::u16string& line : lines) {
    const SIZE s = Extent(dc, line);
    total.cx = std::max(total.cx, s.cx);
    if (each || total.cy == 0) total.cy += s.cy;
  }
  if (!each) total.cy *= static_cast<LONG>(lines.size());
  return total;
}

std::u16string ComboItemText(StgContext* ctx, const StgControlDef* control, int index) {
  HWND combo = control->window;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data != CB_ERR) {
    // A tip string tied to the item's data wins; id 0 falls through to the item's own text.
    if (const uint16_t tip = UiGetComboItemTipId(control, static_cast<uint32_t>(data))) {
      WCHAR text[kStgScratchChars] = {};
      EnvLoadString(ctx, tip, text, kStgScratchChars, FALSE);
      return text;
    }
  }
  // The item's length first: an item longer than any fixed buffer is
  // read whole.
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? std::min(static_cast<size_t>(got), static_cast<size_t>(length)) : 0);
  return text;
}

// The preset comment under (x, y) of an icon list; moves the anchor to
// the cell. Empty when no entry is there.
std::u16string IconListText(StgContext* ctx, const StgControlDef* control, HWND window, int* x,
                            int* y) {
  HWND list = control->window;
  const StgOwnerDrawSize* cell = StgFindOwnerDrawSize(control->control_id);
  RECT r{};
  if (list == nullptr || cell == nullptr || cell->width <= 0 || cell->height <= 0 ||
      !GetWindowRect(list, &r))
    return {};
  POINT corner{r.left, r.top};
  ScreenToClient(window, &corner);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  // The list is treated as one row of cells. With cells 40 wide, the corner at 10 and x at 95 the
  // column is 2; with top index 3 that is item 5, and the anchor moves to 10 + 80 + 20 = 110.
  const int column = (*x - corner.x) / cell->width;
  const LRESULT item = column + top;
  // The division truncates towards zero, so a point just left of the list would count as column 0
  // without the first test.
  if (*x < corner.x || item >= SendMessageW(list, LB_GETCOUNT, 0, 0) ||
      *y >= corner.y + cell->height)
    return {};
  *x = corner.x + column * cell->width + cell->width / 2;
  *y = corner.y + cell->height / 2;
  WCHAR comment[kStgScratchChars] = {};
  // The reader may touch settings: whatever it changes is rolled back.
  const bool bracket = StgBeginChange(ctx) >= 0;
  DlgReadPresetEntryText(ctx, list, static_cast<int>(item), kPresetCommentPart, comment);
  if (bracket) StgEndChange(ctx, 1);
  std::u16string text;
  for (const WCHAR* p = comment; *p != 0; ++p) {
    // A line break is stored as a backslash and an n. It becomes CR LF, which Lines later cuts at
    // the CR.
    if (p[0] == u'\\' && p[1] == u'n') {
      text += u"\r\n";
      ++p;
    } else {
      text.push_back(*p);
    }
  }
  return text;
}

// The screen less the taskbar: a taskbar past the middle of the screen
// limits the side it stands on.
RECT ScreenLimits() {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  RECT limits{0, 0, width, height};
  RECT bar{};
  HWND taskbar = FindWindowW(u"Shell_TrayWnd", nullptr);
  if (taskbar == nullptr || !GetWindowRect(taskbar, &bar)) return limits;
  // A bar along the bottom of a 1920 by 1080 screen, at (0, 1040, 1920, 1080), meets only the last
  // test and sets bottom to 1040.
  if (bar.left > width / 2) limits.right = bar.left;
  if (bar.right < width / 2) limits.left = bar.right;
  if (bar.bottom < height / 2) limits.top = bar.bottom;
  if (bar.top > height / 2) limits.bottom = bar.top;
  return limits;
}

void RemoveTip(UiStateBlock* block, HWND window) {
  // Read before the timer is cleared: a tip still waiting was not yet visible, so its removal
  // needs no repaint below.
  const bool was_pending = block->hover_timer != 0;
  if (was_pending) {
    KillTimer(window, block->hover_timer);
    block->hover_timer = 0;
  }
  const bool had_tip = block->tip_window != nullptr;
  if (had_tip) {
    DestroyWindow(block->tip_window);
    block->tip_window = nullptr;
    // Otherwise the key test in UiPrepareHoverTip would take the destroyed tip for the current
    // one.
    block->tip_control_id = 0;
    block->tip_key = 0;
  }
  // A shown tip leaves a hole in the page. Only then: a paint that removes
  // no tip must not ask for another paint.
  if (had_tip && !was_pending && window != nullptr) PostMessageW(window, WM_PAINT, 0, 0);
}

}  // namespace

LONG UiAdjustTipFontHeight(HDC /*dc*/, LONG height) { return height; }

int32_t UiPrepareHoverTip(StgContext* ctx, const StgControlDef* control, HWND window, int x, int y,
                          int list_index) {
  int32_t key = control != nullptr && control->control_id == kUiPrinterPictureId ? y : x;
  if (control != nullptr && IsCombo(control)) {
    if (list_index >= 0) {
      key = list_index;
    } else {
      // The key stays at the coordinate here; only the text follows the selection. With nothing
      // selected this is CB_ERR (-1), and the combo falls back to its own tip string.
      list_index = static_cast<int>(SendMessageW(control->window, CB_GETCURSEL, 0, 0));
    }
  }
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return key;
  // Tested before RemoveTip, which would take the current tip down and lose the delay already run.
  if (control != nullptr && control->control_id == block->tip_control_id && key == block->tip_key)
    return key;
  if (control == nullptr && block->tip_window != nullptr && block->hover_timer != 0) return key;
  RemoveTip(block, window);
  if (control == nullptr) return key;
  const bool combo_item = IsCombo(control) && list_index >= 0;
  if (control->tip_id == 0 && !combo_item && control->type != kUiTypeIconList) return key;

  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return key;
  HFONT page_font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HFONT font = TipFont(dc, page_font);
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  TipText tip;
  if (control->type == kUiTypeIconList) {
    tip.text = IconListText(ctx, control, window, &x, &y);
    tip.size = Measure(dc, Lines(tip.text, u'\r'), true);
  } else if (combo_item) {
    tip.text = ComboItemText(ctx, control, list_index);
    tip.size = Measure(dc, {tip.text}, false);
  } else {
    WCHAR text[kStgScratchChars] = {};
    EnvLoadString(ctx, control->tip_id, text, kStgScratchChars, FALSE);
    tip.text = text;
    tip.size = Measure(dc, Lines(tip.text, u'\n'), false);
  }
  if (old_font != nullptr) SelectObject(dc, old_font);
  if (font != nullptr) DeleteObject(font);
  DeleteDC(dc);
  // Nothing is recorded in the block, so the next call for this control tries again.
  if (tip.text.empty()) return key;

  const RECT limits = ScreenLimits();
  POINT at{x, y};
  ClientToScreen(window, &at);
  // Near the right edge the tip is moved back: with the limit at 1920, width 200 and x 1800, the
  // sum 2016 is too far and x becomes 1704. A tip too wide for the screen starts at the left
  // margin, which keeps its beginning visible.
  if (at.x + tip.size.cx + kUiTipMarginX > limits.right)
    at.x = std::max(limits.right - tip.size.cx - kUiTipMarginX, limits.left + kUiTipMarginX);
  if (at.y + tip.size.cy + kUiTipMarginY > limits.bottom)
    at.y = std::max(limits.bottom - tip.size.cy - kUiTipMarginY, limits.top + kUiTipMarginY);
  HWND tip_window = CreateWindowExW(0, u"STATIC", tip.text.c_str(), kTipStyle, at.x, at.y,
                                    tip.size.cx + kTipPadX, tip.size.cy + kTipPadY, window, nullptr,
                                    static_cast<HINSTANCE>(EnvLoadResourceModule(ctx)), nullptr);
  if (tip_window == nullptr) return key;
  // The window is lent the page's font, not the copy deleted above; painting reads it back and
  // makes its own copy.
  SendMessageW(tip_window, WM_SETFONT, reinterpret_cast<WPARAM>(page_font), FALSE);
  block->tip_window = tip_window;
  // Set only once the window exists, so id and key describe a tip that was really made.
  block->tip_control_id = control->control_id;
  block->tip_key = key;
  block->hover_timer = SetTimer(window, kUiHoverTimerId, kUiHoverDelayMs, nullptr);
  block->hover_control = control->window;
  return key;
}

int32_t UiShowControlTip(StgContext* ctx, const StgControlDef* control, HWND window, int x, int y) {
  return UiPrepareHoverTip(ctx, control, window, x, y, -1);
}

void UiPaintHoverTip(StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || block->tip_window == nullptr) return;
  HWND tip = block->tip_window;
  HDC dc = GetDC(tip);
  WCHAR text[kStgScratchChars] = {};
  GetWindowTextW(tip, text, static_cast<int>(kStgScratchChars));
  if (IsWindowVisible(tip)) platform::user::RecordEvent("tip " + platform::user::Quoted(text));
  if (dc == nullptr) return;
  HFONT font = TipFont(dc, reinterpret_cast<HFONT>(SendMessageW(tip, WM_GETFONT, 0, 0)));
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT r{};
  GetClientRect(tip, &r);
  HBRUSH brush = CreateSolidBrush(kUiTipColour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  const COLORREF old_colour = SetTextColor(dc, 0);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  RECT inner{r.left + kTipInset, r.top + kTipInset, r.right - kTipInset, r.bottom - kTipInset};
  DrawTextW(dc, text, -1, &inner, kTipTextFormat);
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_colour);
  if (old_font != nullptr) SelectObject(dc, old_font);
  if (font != nullptr) DeleteObject(font);
  ReleaseDC(tip, dc);
  // Drops the paint request raised by showing the window; otherwise the STATIC class would draw
  // over this picture.
  ValidateRect(tip, nullptr);
}

int UiShowPendingTip(StgContext* ctx, HWND window) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return 0;
  // A Windows timer repeats until killed; this one is to fire once.
  KillTimer(window, kUiHoverTimerId);
  // From here the tip no longer counts as waiting, so a null control removes it even if it is not
  // shown below.
  block->hover_timer = 0;
  if (block->tip_window == nullptr || block->hover_control == nullptr) return 0;
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT over{};
  bool inside = GetWindowRect(block->hover_control, &over) && PtInRect(&over, cursor);
  // An open list is a window of its own beyond the combo's rectangle, and the mouse may rest on
  // one of its items.
  if (!inside && SendMessageW(block->hover_control, CB_GETDROPPEDSTATE, 0, 0) != 0) {
    RECT dropped{};
    SendMessageW(block->hover_control, CB_GETDROPPEDCONTROLRECT, 0,
                 reinterpret_cast<LPARAM>(&dropped));
    inside = PtInRect(&dropped, cursor) != FALSE;
  }
  if (!inside) return 0;
  ShowWindow(block->tip_window, SW_SHOWNOACTIVATE);
  UiPaintHoverTip(ctx);
  return 1;
}
