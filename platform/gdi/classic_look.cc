/*
 * Draws buttons, statics and other controls in the classic raised and sunken look, straight onto a
 * device context the caller passes in. PaintControl saves the context, chooses a painter by window
 * class name and restores the context afterwards, so fonts and colours set along the way don't
 * leak out. The painters read text, font, style and check state from the window on each call, and
 * ask the parent for a background brush through ParentBrush, which falls back to
 * DefaultControlColor. EraseBackground is a separate entry that finds one brush and fills the
 * client area with it.
 */
#include "platform/gdi/classic_look.h"

#include <algorithm>
#include <string>

#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::gdi {
namespace {

constexpr int kCheckBox = 13;   // the check box's square
constexpr int kRadio = 12;      // the radio button's circle
constexpr int kTextGap = 4;     // from the box to its text
constexpr UINT ODT_STATIC = 5;  // owner-drawn statics

// A failed call gives a length of 0 and so an empty name, which matches none of the classes tested
// for; PaintControl then takes its last branch. Names longer than 63 characters come back cut.
std::u16string ClassOf(HWND window) {
  WCHAR name[64];
  const int n = GetClassNameW(window, name, 64);
  return std::u16string(name, static_cast<size_t>(std::max(n, 0)));
}

bool Is(const std::u16string& cls, std::u16string_view name) { return WStrIEqual(cls, name); }

// The extra element holds the terminator GetWindowTextW writes. The reported length may exceed the
// real one, so the string is cut to what was copied: "OK" reports 2, gets a buffer of 3 and ends
// at 2.
std::u16string TextOf(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Selects the control's font (or the default GUI font) for the scope.
class ControlFont {
 public:
  ControlFont(HWND window, HDC dc) : dc_(dc) {
    // WM_GETFONT answers null for a control that was never given a font, and a handle may have
    // been deleted since; the type check sends both to the stock font. The font stays the
    // control's and is not deleted here.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
    old_ = SelectObject(dc, font != nullptr && GetObjectType(font) == OBJ_FONT
                                ? font
                                : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~ControlFont() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The brush the parent gives for a control, with the colours it set.
HBRUSH ParentBrush(HWND window, HDC dc, UINT message) {
  // The parent may set text and background colours on the dc while it answers, and they stay in
  // force for the caller's drawing. The brush remains the parent's or the system's, so callers
  // must not delete it.
  HWND parent = GetParent(window);
  HBRUSH brush = nullptr;
  if (parent != nullptr) {
    brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(window)));
  }
  // The fallback also resets the dc's text and background colours, replacing what the parent set
  // before giving no usable brush.
  if (brush == nullptr || GetObjectType(brush) != OBJ_BRUSH)
    brush = DefaultControlColor(message, dc);
  return brush;
}

// The WM_CTLCOLOR* a control asks its parent with: an edit that takes
// input and the list kinds the window colours, a read-only or disabled edit
// and the rest the face.
UINT ColorMessage(HWND window, const std::u16string& cls) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (Is(cls, u"EDIT"))
    return (style & ES_READONLY) || !IsWindowEnabled(window) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  if (Is(cls, u"LISTBOX") || Is(cls, u"COMBOBOX") || Is(cls, u"SysTreeView32") ||
      Is(cls, u"SysListView32"))
    return WM_CTLCOLORLISTBOX;
  if (Is(cls, u"SCROLLBAR")) return WM_CTLCOLORSCROLLBAR;
  return WM_CTLCOLORSTATIC;
}

// Draws in the dc's current text colour, so callers set theirs first; a disabled window overrides
// it with grey. Transparent mode keeps the text cells from covering the background already filled.
void DrawLabel(HWND window, HDC dc, RECT area, UINT format) {
  const std::u16string text = TextOf(window);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(window)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

// The rectangle a single-line label takes at a point, for the focus mark.
RECT LabelBox(HWND window, HDC dc, RECT area, UINT format) {
  // DT_CALCRECT measures without drawing, and the vertical centring is then done by hand. In an
  // area from 0 to 20, text 13 high gets top 3 and bottom 16.
  const std::u16string text = TextOf(window);
  RECT box = area;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format | DT_CALCRECT);
  const LONG h = box.bottom - box.top;
  box.top = area.top + (area.bottom - area.top - h) / 2;
  box.bottom = box.top + h;
  return box;
}

void SendDrawItem(HWND window, HDC dc, UINT type, UINT state) {
  DRAWITEMSTRUCT item{};
  item.CtlType = type;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = window;
  item.hDC = dc;
  GetClientRect(window, &item.rcItem);
  // SendMessageW returns after the parent has handled the message, so passing the address of a
  // local struct is sound. Without a parent nothing is drawn.
  if (HWND parent = GetParent(window))
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void PaintPushButton(HWND window, HDC dc, DWORD style, UINT state) {
  RECT r;
  GetClientRect(window, &r);
  HBRUSH back = ParentBrush(window, dc, WM_CTLCOLORBTN);
  FillRect(dc, &r, back);
  const bool pushed = (state & BST_PUSHED) != 0;
  const bool is_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // The default button's black frame takes the outermost pixel and the rest moves in by one: 75 by
  // 23 leaves a face from (1,1) to (74,22).
  if (is_default) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (pushed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
  }
  RECT text = r;
  // The label shifts one pixel right and down while pressed, but the focus mark below is placed
  // from r and stays put.
  if (pushed) text = RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  DrawLabel(window, dc, text, format);
  if (state & BST_FOCUS) {
    RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheck(HWND window, HDC dc, DWORD style, UINT state, bool radio) {
  RECT r;
  GetClientRect(window, &r);
  HBRUSH back = ParentBrush(window, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, back);
  // Kept from the parent's answer and set again before the label, so drawing the box can't affect
  // the label's colour.
  const COLORREF text_color = GetTextColor(dc);
  const int size = radio ? kRadio : kCheckBox;
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  // Centres the box vertically: in a client area 17 high, a 13 pixel box starts at 2.
  const LONG top = r.top + (r.bottom - r.top - size) / 2;
  const LONG left = left_text ? r.right - size : r.left;
  RECT box{left, top, left + size, top + size};
  const bool pushed = (state & BST_PUSHED) != 0, enabled = IsWindowEnabled(window) != FALSE;
  // The low two bits hold unchecked, checked or indeterminate; the pushed and focus flags sit
  // above them.
  const UINT check = state & 3;
  const int face = pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
  if (radio) {
    // The stock DC pen and brush take their colour from the dc, so recolouring them creates no
    // objects that would need deleting.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(DC_PEN));
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCPenColor(dc, GetSysColor(COLOR_BTNSHADOW));
    SetDCBrushColor(dc, GetSysColor(face));
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (check == BST_CHECKED) {
      const COLORREF dot = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
      SetDCPenColor(dc, dot);
      SetDCBrushColor(dc, dot);
      // An inset of 4 on each side of the 12 pixel circle leaves a dot 4 across.
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
  } else {
    RECT inner = box;
    // BF_ADJUST shrinks inner past the two pixel edge, from 13 to 9 across, so the fill doesn't
    // cover the edge.
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &inner, GetSysColorBrush(face));
    if (check != BST_UNCHECKED) {
      // The mark: seven columns three pixels tall, down over the first
      // three and up over the rest.
      const int mark = check == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
      HBRUSH brush = GetSysColorBrush(mark);
      const LONG x0 = inner.left + 1, y0 = inner.top + 2;
      for (int i = 0; i < 7; ++i) {
        // For i from 0 to 6 the column tops are y0 plus 2, 3, 4, 3, 2, 1, 0, so the lowest point
        // is the third column.
        const LONG y = i <= 2 ? y0 + 2 + i : y0 + 6 - i;
        RECT col{x0 + i, y, x0 + i + 1, y + 3};
        FillRect(dc, &col, brush);
      }
    }
  }
  RECT label = r;
  if (left_text) {
    label.right = box.left - kTextGap;
  } else {
    label.left = box.right + kTextGap;
  }
  SetTextColor(dc, text_color);
  const UINT format = DT_SINGLELINE | DT_VCENTER | (left_text ? DT_RIGHT : DT_LEFT);
  DrawLabel(window, dc, label, format);
  if (state & BST_FOCUS) {
    RECT focus = LabelBox(window, dc, label, format);
    focus = RECT{focus.left - 1, focus.top, focus.right + 1, focus.bottom};
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroupBox(HWND window, HDC dc) {
  RECT r;
  GetClientRect(window, &r);
  HBRUSH back = ParentBrush(window, dc, WM_CTLCOLORSTATIC);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // The top line runs through the middle of the caption: with a text height of 16 it lies at 8.
  // The metrics depend on the font PaintButton has already selected.
  RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  const std::u16string text = TextOf(window);
  if (text.empty()) return;
  RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
  RECT box = label;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_SINGLELINE | DT_CALCRECT);
  // The text interrupts the frame's top line.
  RECT gap{box.left - 2, box.top, std::min(box.right + 2, label.right), box.bottom};
  // Must come after the frame and before the caption. The gap stops at the label's right limit, so
  // a long caption leaves the corner standing. The inside of the box isn't filled.
  FillRect(dc, &gap, back);
  DrawLabel(window, dc, label, DT_SINGLELINE | DT_LEFT);
}

bool PaintButton(HWND window, HDC dc) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const UINT state = static_cast<UINT>(SendMessageW(window, BM_GETSTATE, 0, 0));
  ControlFont font(window, dc);
  // The type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole. Plain and default push buttons reach the default case.
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      PaintCheck(window, dc, style, state, false);
      return true;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      PaintCheck(window, dc, style, state, true);
      return true;
    case BS_GROUPBOX:
      PaintGroupBox(window, dc);
      return true;
    case BS_OWNERDRAW:
      // The button asked its parent to draw it (WM_DRAWITEM) before
      // leaving its paint to the system.
      return true;
    default:
      PaintPushButton(window, dc, style, state);
      return true;
  }
}

bool PaintStatic(HWND window, HDC dc) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const DWORD type = style & SS_TYPEMASK;
  RECT r;
  GetClientRect(window, &r);
  ControlFont font(window, dc);
  // The rectangle and frame kinds: 4-6 filled, 7-9 framed in the dark
  // shadow, shadow and highlight colours.
  static const int kShade[3] = {COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
  if (type >= SS_BLACKRECT && type <= SS_BLACKRECT + 2) {
    FillRect(dc, &r, GetSysColorBrush(kShade[type - SS_BLACKRECT]));
    return true;
  }
  if (type >= SS_BLACKRECT + 3 && type <= SS_BLACKRECT + 5) {
    // Type 8 gives index 8 - 4 - 3 = 1, the shadow colour.
    FrameRect(dc, &r, GetSysColorBrush(kShade[type - SS_BLACKRECT - 3]));
    return true;
  }
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDHORZ + 1 || type == SS_ETCHEDFRAME) {
    // The value after SS_ETCHEDHORZ is the vertical line, drawn as a left edge.
    const UINT sides = type == SS_ETCHEDHORZ ? BF_TOP : type == SS_ETCHEDFRAME ? BF_RECT : BF_LEFT;
    DrawEdge(dc, &r, EDGE_ETCHED, sides);
    return true;
  }
  // Returns before the parent is asked for a brush, so the background is left to whoever handles
  // WM_DRAWITEM.
  if (type == SS_OWNERDRAW) {
    SendDrawItem(window, dc, ODT_STATIC, IsWindowEnabled(window) ? 0 : ODS_DISABLED);
    return true;
  }
  HBRUSH back = ParentBrush(window, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, back);
  if (type == SS_BITMAP) {
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(window, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP bm;
    if (bitmap != nullptr && GetObjectW(bitmap, sizeof bm, &bm) != 0) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      // SelectObject fails if the bitmap can't be selected, for instance while another dc holds
      // it; the copy is then skipped. On success the bitmap is taken out again before the memory
      // dc is deleted, and stays the control's own.
      if (old != nullptr) {
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
      }
      DeleteDC(mem);
    }
  } else if (type == SS_ICON) {
    HICON icon = reinterpret_cast<HICON>(SendMessageW(window, STM_GETICON, 0, 0));
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    if (icon != nullptr) DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  } else {
    UINT format = DT_WORDBREAK;
    if (type == SS_CENTER) format |= DT_CENTER;
    if (type == SS_RIGHT) format |= DT_RIGHT;
    // SS_SIMPLE and SS_LEFTNOWORDWRAP keep to one line.
    if (type == 0x0B || type == 0x0C) format = DT_SINGLELINE;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    DrawLabel(window, dc, r, format | DT_EXPANDTABS);
  }
  // Drawn last so that the text or picture can't cover the edge.
  if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  return true;
}

}  // namespace

bool PaintControl(HWND window, HDC dc) {
  if (dc == nullptr) return false;
  const std::u16string cls = ClassOf(window);
  const int saved = SaveDC(dc);
  bool painted = false;
  if (Is(cls, u"BUTTON")) {
    painted = PaintButton(window, dc);
  } else if (Is(cls, u"STATIC")) {
    painted = PaintStatic(window, dc);
  } else {
    // The parent is asked before PaintCommonControl runs, so its colours are already on the dc.
    // The font is put back before RestoreDC.
    ControlFont font(window, dc);
    painted =
        PaintCommonControl(window, dc, cls, ParentBrush(window, dc, ColorMessage(window, cls)));
  }
  if (saved != 0) RestoreDC(dc, saved);
  return painted;
}

bool EraseBackground(HWND window, HDC dc) {
  if (dc == nullptr) return false;
  RECT r;
  GetClientRect(window, &r);
  const std::u16string cls = ClassOf(window);
  HBRUSH brush = nullptr;
  // The dialog class is asked for its own brush, with itself as the control, rather than through
  // its parent.
  if (Is(cls, u"#32770")) {
    brush = reinterpret_cast<HBRUSH>(SendMessageW(
        window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
  } else if (Is(cls, u"LISTBOX")) {
    // The part below the rows shows the brush the parent colours the list
    // with: an owner-drawn list's paint leaves it to the erase. The colours
    // the parent sets stay out of the rows' drawing.
    const int saved = SaveDC(dc);
    brush = ParentBrush(window, dc, WM_CTLCOLORLISTBOX);
    // Restoring the dc drops the colours but leaves the brush handle usable for the fill.
    if (saved != 0) RestoreDC(dc, saved);
  } else {
    WNDCLASSW wc{};
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    // The second lookup, with no instance, finds classes the system registered. The background may
    // be a colour index plus one instead of a handle, which FillRect also accepts.
    if (GetClassInfoW(instance, cls.c_str(), &wc) || GetClassInfoW(nullptr, cls.c_str(), &wc))
      brush = wc.hbrBackground;
  }
  // False tells the caller that nothing was erased, as for a class without a background brush.
  if (brush == nullptr) return false;
  return FillRect(dc, &r, brush) != 0;
}

// With a null dc it just picks the brush. The brushes belong to the system and must not be
// deleted.
HBRUSH DefaultControlColor(UINT message, HDC dc) {
  const bool window_colors = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  if (dc != nullptr) {
    SetTextColor(dc, GetSysColor(window_colors ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(window_colors ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  if (message == WM_CTLCOLORSCROLLBAR) return GetSysColorBrush(COLOR_SCROLLBAR);
  return GetSysColorBrush(window_colors ? COLOR_WINDOW : COLOR_BTNFACE);
}

}  // namespace platform::gdi
