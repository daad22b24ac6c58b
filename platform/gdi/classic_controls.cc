// The classic look of the edit, list, combo, scroll bar, trackbar, tab and
// tree controls (classic_look.h says what each shows). Each painter reads
// the control's state through its own messages, as an application would.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/gdi/classic_look.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/combo_cue.h"
#include "platform/user/control_types.h"
#include "platform/user/list_rows.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"

namespace platform::gdi {
namespace {

constexpr int kThumbWidth = 11;  // a trackbar's thumb
constexpr int kThumbHeight = 21;
constexpr int kTreeIndent = 16;  // a tree level
constexpr int kTreeBox = 9;      // a tree's expand box
constexpr int kTextMargin = 2;   // inside edits and list rows

DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)); }
DWORD ExStyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)); }

LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(w, m, wp, lp); }

void Fill(HDC dc, RECT r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

// The control's border: a sunken client edge, or a black line for WS_BORDER.
RECT Border(HWND w, HDC dc, RECT r) {
  if (ExStyleOf(w) & WS_EX_CLIENTEDGE) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else if (StyleOf(w) & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  return r;
}

// The control's client area filled with `back` (null: its owner has
// painted it) and its border drawn over it; the part inside the border.
RECT Framed(HWND w, HDC dc, HBRUSH back) {
  RECT r;
  GetClientRect(w, &r);
  if (back != nullptr) FillRect(dc, &r, back);
  return Border(w, dc, r);
}

void Text(HDC dc, std::u16string_view text, RECT r, UINT format) {
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
}

LONG Width(HDC dc, std::u16string_view text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// An arrow of a scroll bar or combo box: a small filled triangle pointing
// one way (0 up, 1 down, 2 left, 3 right), centred in the box.
void Arrow(HDC dc, RECT box, int way, bool enabled) {
  const LONG cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  POINT p[3];
  switch (way) {
    case 0:
      p[0] = {cx - 3, cy + 1}, p[1] = {cx + 3, cy + 1}, p[2] = {cx, cy - 2};
      break;
    case 1:
      p[0] = {cx - 3, cy - 1}, p[1] = {cx + 3, cy - 1}, p[2] = {cx, cy + 2};
      break;
    case 2:
      p[0] = {cx + 1, cy - 3}, p[1] = {cx + 1, cy + 3}, p[2] = {cx - 2, cy};
      break;
    default:
      p[0] = {cx - 1, cy - 3}, p[1] = {cx - 1, cy + 3}, p[2] = {cx + 2, cy};
      break;
  }
  const COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const int saved = SaveDC(dc);
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SetDCPenColor(dc, c);
  SetDCBrushColor(dc, c);
  Polygon(dc, p, 3);
  RestoreDC(dc, saved);
}

void RaisedBox(HDC dc, RECT r) {
  Fill(dc, r, COLOR_BTNFACE);
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// A line of an edit's text: where it starts and how long it is, without
// its line break.
struct EditLine {
  size_t start = 0;
  size_t length = 0;
};

// The first `most` lines an edit shows: its CR LF lines, each broken at
// blanks to fit `width` when `wrap` (a word longer than the line is broken
// where it overflows). Lines below the window are not laid out, so a long
// text costs only what shows.
std::vector<EditLine> EditLines(HDC dc, std::u16string_view text, LONG width, bool wrap,
                                size_t most) {
  std::vector<EditLine> out;
  size_t at = 0;
  while (out.size() < most) {
    const size_t nl = text.find(u"\r\n", at);
    const size_t stop = nl == std::u16string_view::npos ? text.size() : nl;
    size_t begin = at;
    while (wrap && out.size() < most && begin < stop &&
           Width(dc, text.substr(begin, stop - begin)) > width) {
      // The longest run of words from `begin` that fits.
      size_t fit = begin;
      for (size_t i = begin + 1; i <= stop; ++i) {
        if (i < stop && text[i] != u' ') continue;
        if (Width(dc, text.substr(begin, i - begin)) > width) break;
        fit = i;
      }
      if (fit == begin) {
        // One word too long: as many characters as fit, at least one.
        fit = begin + 1;
        while (fit < stop && Width(dc, text.substr(begin, fit + 1 - begin)) <= width) ++fit;
      }
      out.push_back(EditLine{begin, fit - begin});
      begin = fit;
      while (begin < stop && text[begin] == u' ') ++begin;
    }
    out.push_back(EditLine{begin, stop - begin});
    if (nl == std::u16string_view::npos) break;
    at = nl + 2;
  }
  return out;
}

void PaintEdit(HWND w, HDC dc, HBRUSH back) {
  RECT r = Framed(w, dc, back);
  const DWORD style = StyleOf(w);
  std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(w), 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(
      std::max(GetWindowTextW(w, text.data(), static_cast<int>(text.size())), 0)));
  // A password edit shows its character for each one typed.
  if (style & ES_PASSWORD) {
    const auto mask = static_cast<char16_t>(Send(w, EM_GETPASSWORDCHAR));
    text.assign(text.size(), mask != 0 ? mask : u'*');
  }
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT area{r.left + kTextMargin, r.top + 1, r.right - kTextMargin, r.bottom};
  const UINT align = (style & ES_RIGHT) ? DT_RIGHT : (style & ES_CENTER) ? DT_CENTER : DT_LEFT;
  // The selection, highlighted while the edit has the focus (always with
  // ES_NOHIDESEL).
  DWORD start = 0, end = 0;
  Send(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool shown = GetFocus() == w || (style & ES_NOHIDESEL);
  if (!shown || start >= end || end > text.size()) start = end = 0;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const std::u16string_view all(text);
  const LONG line_height = std::max<LONG>(1, tm.tmHeight);
  std::vector<EditLine> lines;
  if (style & ES_MULTILINE) {
    const size_t rows = static_cast<size_t>(std::max<LONG>(0, area.bottom - area.top)) /
                            static_cast<size_t>(line_height) +
                        1;
    lines = EditLines(dc, all, area.right - area.left, !(style & ES_AUTOHSCROLL), rows);
  } else {
    lines.push_back(EditLine{0, all.size()});
  }
  const COLORREF normal = GetTextColor(dc);
  for (size_t i = 0; i < lines.size(); ++i) {
    const LONG top = area.top + static_cast<LONG>(i) * line_height;
    if (top >= area.bottom) break;
    const std::u16string_view line = all.substr(lines[i].start, lines[i].length);
    RECT row{area.left, top, area.right, std::min(top + line_height, area.bottom)};
    SetTextColor(dc, normal);
    Text(dc, line, row, DT_SINGLELINE | align);
    // The part of the selection on this line, for left-aligned text.
    const size_t from = std::max<size_t>(start, lines[i].start);
    const size_t to = std::min<size_t>(end, lines[i].start + lines[i].length);
    if (from >= to || align != DT_LEFT) continue;
    const LONG x0 = area.left + Width(dc, line.substr(0, from - lines[i].start));
    const LONG x1 = area.left + Width(dc, line.substr(0, to - lines[i].start));
    RECT sel{x0, row.top, std::min(x1, area.right), row.bottom};
    Fill(dc, sel, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    Text(dc, all.substr(from, to - from), sel, DT_SINGLELINE | DT_LEFT);
  }
}

// A row of a list or list view: highlighted when selected, and the colour
// its text takes.
void RowBackground(HWND w, HDC dc, RECT row, bool selected) {
  if (selected) {
    Fill(dc, row, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(w) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
}

// The rows of a list from its top index down to its bottom: each row's
// text, selected rows highlighted, the caret row with a focus rectangle
// while the list has the focus.
void PaintRows(HWND list, HDC dc, RECT area, bool combo_list) {
  const UINT count_msg = combo_list ? CB_GETCOUNT : LB_GETCOUNT;
  const LRESULT count = Send(list, count_msg);
  const LRESULT top = combo_list ? Send(list, CB_GETTOPINDEX) : Send(list, LB_GETTOPINDEX);
  const LONG height = std::max<LRESULT>(
      1, combo_list ? Send(list, CB_GETITEMHEIGHT, 0) : Send(list, LB_GETITEMHEIGHT, 0));
  const LRESULT current = combo_list ? Send(list, CB_GETCURSEL) : Send(list, LB_GETCURSEL);
  const bool multiple = !combo_list && (StyleOf(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
  const LRESULT caret = combo_list ? current : Send(list, LB_GETCARETINDEX);
  for (LRESULT i = std::max<LRESULT>(top, 0); i < count; ++i) {
    const LONG y = area.top + static_cast<LONG>(i - top) * height;
    if (y >= area.bottom) break;
    const LRESULT len =
        Send(list, combo_list ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i));
    std::u16string text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, u'\0');
    Send(list, combo_list ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
         reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    const bool selected =
        multiple ? Send(list, LB_GETSEL, static_cast<WPARAM>(i)) > 0 : i == current;
    RECT row{area.left, y, area.right, std::min(y + height, area.bottom)};
    RowBackground(list, dc, row, selected);
    RECT text_area{row.left + kTextMargin, row.top, row.right - kTextMargin, row.bottom};
    Text(dc, text, text_area, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
    if (!combo_list && i == caret && GetFocus() == list) DrawFocusRect(dc, &row);
  }
}

void PaintList(HWND w, HDC dc, HBRUSH back) {
  // Owner-drawn rows are the parent's: it drew them (WM_DRAWITEM) before
  // the list left its paint to the system.
  const bool owner_drawn = (StyleOf(w) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  Framed(w, dc, owner_drawn ? nullptr : back);
  if (owner_drawn) return;
  SetBkMode(dc, TRANSPARENT);
  PaintRows(w, dc, user::ListRowArea(w), false);
}

// A combo's list: its rows on the list's background in a sunken edge
// (inside a simple combo) or a plain frame (a dropped list); owner-drawn
// rows are the parent's, drawn before.
void PaintComboList(HWND w, HDC dc, RECT list, HBRUSH back, bool owner_drawn, bool dropped) {
  if (!owner_drawn) FillRect(dc, &list, dropped ? GetSysColorBrush(COLOR_WINDOW) : back);
  RECT inner = list;
  if (dropped) {
    FrameRect(dc, &list, GetSysColorBrush(COLOR_WINDOWFRAME));
    inner = RECT{list.left + 1, list.top + 1, list.right - 1, list.bottom - 1};
  } else {
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  if (owner_drawn) return;
  SetBkMode(dc, TRANSPARENT);
  PaintRows(w, dc, inner, true);
}

void PaintCombo(HWND w, HDC dc, HBRUSH back) {
  RECT r;
  GetClientRect(w, &r);
  const DWORD style = StyleOf(w);
  const DWORD kind = style & 3;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The field: the list's height when it shows the list itself.
  RECT field = r;
  if (kind != CBS_SIMPLE) field.bottom = std::min(r.bottom, r.top + tm.tmHeight + 8);
  // An owner-drawn field is the parent's (drawn before this paint).
  const bool owner_drawn = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
  if (!owner_drawn) FillRect(dc, &field, back);
  RECT inner = field;
  if (kind == CBS_SIMPLE) {
    // The edit is drawn as such; the list fills the rest below it.
    RECT edit{};
    if (HWND child = GetWindow(w, GW_CHILD)) GetClientRect(child, &edit);
    field.bottom = std::min(r.bottom, r.top + edit.bottom);
    inner = field;
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT);
    RECT list{r.left, field.bottom, r.right, r.bottom};
    PaintComboList(w, dc, list, back, owner_drawn, false);
    return;
  }
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // A dropped list is drawn below the field, over what lies there.
  if (Send(w, CB_GETDROPPEDSTATE)) {
    RECT dropped{}, own{};
    Send(w, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    GetWindowRect(w, &own);
    const RECT area{0, r.bottom, r.right, r.bottom + (dropped.bottom - own.bottom)};
    const user::PaintProvider* provider = user::CurrentPaintProvider();
    if (area.bottom > area.top && provider != nullptr) {
      if (HDC popup = provider->get_popup_dc(w, area)) {
        SelectObject(popup, GetCurrentObject(dc, OBJ_FONT));
        const RECT list{0, 0, area.right - area.left, area.bottom - area.top};
        PaintComboList(w, popup, list, back, owner_drawn, true);
        ReleaseDC(w, popup);
      }
    }
  }
  const LONG arrow = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{inner.right - arrow, inner.top, inner.right, inner.bottom};
  RaisedBox(dc, button);
  Arrow(dc, button, 1, IsWindowEnabled(w) != FALSE);
  if (kind != CBS_DROPDOWNLIST || (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) return;
  // A drop-down list shows its selected entry, highlighted with the focus;
  // with none, its cue in grey.
  RECT area{inner.left + 1, inner.top + 1, button.left - 1, inner.bottom - 1};
  SetBkMode(dc, TRANSPARENT);
  const LRESULT sel = Send(w, CB_GETCURSEL);
  if (sel < 0) {
    const std::u16string cue = user::ComboCue(w);
    if (cue.empty()) return;
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT cue_area{area.left + kTextMargin, area.top, area.right, area.bottom};
    Text(dc, cue, cue_area, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    return;
  }
  const LRESULT len = Send(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel));
  std::u16string text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, u'\0');
  Send(w, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
  if (GetFocus() == w) {
    Fill(dc, area, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!IsWindowEnabled(w)) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  RECT text_area{area.left + kTextMargin, area.top, area.right, area.bottom};
  Text(dc, text, text_area, DT_SINGLELINE | DT_VCENTER);
  if (GetFocus() == w) DrawFocusRect(dc, &area);
}

void PaintScrollBar(HWND w, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  const bool vert = (StyleOf(w) & SBS_VERT) != 0;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  Send(w, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
  const LONG len = vert ? r.bottom - r.top : r.right - r.left;
  const LONG thick = vert ? r.right - r.left : r.bottom - r.top;
  const LONG button = std::min(thick, len / 2);
  Fill(dc, r, COLOR_SCROLLBAR);
  RECT first = vert ? RECT{r.left, r.top, r.right, r.top + button}
                    : RECT{r.left, r.top, r.left + button, r.bottom};
  RECT last = vert ? RECT{r.left, r.bottom - button, r.right, r.bottom}
                   : RECT{r.right - button, r.top, r.right, r.bottom};
  const bool enabled = IsWindowEnabled(w) != FALSE;
  RaisedBox(dc, first);
  RaisedBox(dc, last);
  Arrow(dc, first, vert ? 0 : 2, enabled);
  Arrow(dc, last, vert ? 1 : 3, enabled);
  // The thumb: as long as the page is of the range, at least a button's
  // width, where the position lies between the ends.
  const LONG track = len - 2 * button;
  const int64_t range = static_cast<int64_t>(si.nMax) - si.nMin + 1;
  if (!enabled || track <= 0 || range <= 0 || (si.nPage != 0 && si.nPage >= range)) return;
  const LONG thumb = si.nPage != 0
                         ? std::max<LONG>(button / 2, static_cast<LONG>(track * si.nPage / range))
                         : button;
  const int64_t span = range - std::max<int64_t>(si.nPage, 1);
  const LONG at =
      button + (span > 0 ? static_cast<LONG>((si.nPos - si.nMin) * (track - thumb) / span) : 0);
  RECT box = vert ? RECT{r.left, r.top + at, r.right, r.top + at + thumb}
                  : RECT{r.left + at, r.top, r.left + at + thumb, r.bottom};
  RaisedBox(dc, box);
}

void PaintTrackbar(HWND w, HDC dc, HBRUSH back) {
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, back);
  const bool vert = (StyleOf(w) & TBS_VERT) != 0;
  const LRESULT lo = Send(w, TBM_GETRANGEMIN), hi = Send(w, TBM_GETRANGEMAX);
  const LRESULT pos = Send(w, TBM_GETPOS);
  const LONG len = vert ? r.bottom - r.top : r.right - r.left;
  const LONG across = vert ? r.right - r.left : r.bottom - r.top;
  const LONG margin = kThumbWidth / 2 + 2;
  // The channel: a sunken groove along the middle.
  const LONG mid = across / 2;
  RECT channel = vert ? RECT{r.left + mid - 2, r.top + margin, r.left + mid + 2, r.bottom - margin}
                      : RECT{r.left + margin, r.top + mid - 2, r.right - margin, r.top + mid + 2};
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
  const LONG usable = len - 2 * margin;
  const LONG offset =
      hi > lo ? static_cast<LONG>((pos - lo) * static_cast<LRESULT>(usable) / (hi - lo)) : 0;
  const LONG centre = margin + offset;
  const LONG half = std::min<LONG>(kThumbHeight, across - 2) / 2;
  RECT thumb = vert ? RECT{r.left + mid - half, r.top + centre - kThumbWidth / 2,
                           r.left + mid + half, r.top + centre + kThumbWidth / 2 + 1}
                    : RECT{r.left + centre - kThumbWidth / 2, r.top + mid - half,
                           r.left + centre + kThumbWidth / 2 + 1, r.top + mid + half};
  RaisedBox(dc, thumb);
  if (GetFocus() == w) {
    RECT focus{r.left, r.top, r.right, r.bottom};
    DrawFocusRect(dc, &focus);
  }
}

void PaintTabs(HWND w, HDC dc, HBRUSH back) {
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, back);
  const LRESULT count = Send(w, TCM_GETITEMCOUNT);
  const LRESULT current = Send(w, TCM_GETCURSEL);
  LONG body_top = r.top;
  for (LRESULT i = 0; i < count; ++i) {
    RECT tab{};
    if (!Send(w, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab))) continue;
    body_top = std::max(body_top, tab.bottom);
  }
  // The body: a raised frame under the tabs.
  RECT body{r.left, body_top, r.right, r.bottom};
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  // The selected tab last: it stands over its neighbours and the row above.
  for (LRESULT k = 0; k < count; ++k) {
    const LRESULT i = current >= 0 && current < count ? (current + 1 + k) % count : k;
    RECT tab{};
    if (!Send(w, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab))) continue;
    WCHAR text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    Send(w, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    const bool selected = i == current;
    // The selected tab stands two pixels taller and joins the body.
    if (selected) tab = RECT{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
    Fill(dc, tab, COLOR_BTNFACE);
    DrawEdge(dc, &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    Text(dc, text, tab, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (selected && GetFocus() == w) {
      RECT focus{tab.left + 3, tab.top + 3, tab.right - 3, tab.bottom - 2};
      DrawFocusRect(dc, &focus);
    }
  }
}

// A dotted line, every other pixel from its start, from (x0, y0) to
// (x1, y1) (one of them level), its end excluded.
void DottedLine(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1) {
  const COLORREF shade = GetSysColor(COLOR_BTNSHADOW);
  if (y0 == y1) {
    for (LONG x = x0; x < x1; x += 2) SetPixel(dc, x, y0, shade);
  } else {
    for (LONG y = y0; y < y1; y += 2) SetPixel(dc, x0, y, shade);
  }
}

void PaintTree(HWND w, HDC dc, HBRUSH back) {
  RECT r = Framed(w, dc, back);
  const DWORD style = StyleOf(w);
  const auto caret = reinterpret_cast<HTREEITEM>(Send(w, TVM_GETNEXTITEM, TVGN_CARET));
  SetBkMode(dc, TRANSPARENT);
  // Items in display order: each item, then its children while expanded;
  // with each, which of its ancestors' lines run on past it.
  struct Entry {
    HTREEITEM item = nullptr;
    int level = 0;
    std::vector<bool> open;  // per level above: a later sibling follows
  };
  const LONG base = (style & (TVS_HASBUTTONS | TVS_LINESATROOT)) ? kTreeIndent : 0;
  // The column of a level's lines and buttons; root lines only with
  // TVS_LINESATROOT.
  auto column = [&](int level) { return r.left + level * kTreeIndent + base - kTreeIndent / 2; };
  auto lined = [&](int level) {
    return (style & TVS_HASLINES) && (level > 0 || (style & TVS_LINESATROOT));
  };
  auto next_of = [&](HTREEITEM it) {
    return reinterpret_cast<HTREEITEM>(
        Send(w, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it)));
  };
  std::vector<Entry> stack;
  for (auto it = reinterpret_cast<HTREEITEM>(Send(w, TVM_GETNEXTITEM, TVGN_ROOT)); it != nullptr;
       it = next_of(it))
    stack.push_back(Entry{it, 0, {}});
  std::reverse(stack.begin(), stack.end());
  bool first_row = true;
  while (!stack.empty()) {
    const Entry entry = stack.back();
    const HTREEITEM item = entry.item;
    const int level = entry.level;
    stack.pop_back();
    const bool has_next = next_of(item) != nullptr;
    WCHAR text[256] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 256;
    tv.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    Send(w, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    const auto first_child = reinterpret_cast<HTREEITEM>(
        Send(w, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes and
    // answers FALSE for an item not shown.
    RECT row{};
    std::memcpy(&row, &item, sizeof item);
    if (Send(w, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row))) {
      // The row spans the tree; its level sets where the item starts.
      row.left = r.left + level * kTreeIndent + base;
      const LONG cy = (row.top + row.bottom) / 2;
      // Dotted lines: the ancestors' that run on, this item's from its
      // sibling or parent above to the item (and on to its next sibling).
      for (int k = 0; k < level; ++k) {
        if (entry.open[static_cast<size_t>(k)] && lined(k))
          DottedLine(dc, column(k), row.top, column(k), row.bottom);
      }
      if (lined(level)) {
        const LONG cx = column(level);
        DottedLine(dc, cx, first_row ? cy : row.top, cx, has_next ? row.bottom : cy + 1);
        DottedLine(dc, cx, cy, row.left - 1, cy);
      }
      first_row = false;
      const bool has_children = first_child != nullptr || tv.cChildren > 0;
      if ((style & TVS_HASBUTTONS) && has_children) {
        const LONG cx = row.left - kTreeIndent / 2;
        RECT box{cx - kTreeBox / 2, cy - kTreeBox / 2, cx + kTreeBox / 2 + 1,
                 cy + kTreeBox / 2 + 1};
        Fill(dc, box, COLOR_WINDOW);
        FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT minus{box.left + 2, cy, box.right - 2, cy + 1};
        Fill(dc, minus, COLOR_WINDOWTEXT);
        if (!(tv.state & TVIS_EXPANDED)) {
          RECT plus{cx, box.top + 2, cx + 1, box.bottom - 2};
          Fill(dc, plus, COLOR_WINDOWTEXT);
        }
      }
      const bool selected = item == caret || (tv.state & TVIS_SELECTED);
      const bool show = selected && (GetFocus() == w || (style & TVS_SHOWSELALWAYS));
      RECT label{row.left, row.top, row.left + Width(dc, text) + 4, row.bottom};
      if (show) {
        Fill(dc, label, GetFocus() == w ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        SetTextColor(dc, GetSysColor(GetFocus() == w ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      } else {
        SetTextColor(dc, GetSysColor(IsWindowEnabled(w) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      }
      RECT text_area{label.left + 2, label.top, label.right, label.bottom};
      Text(dc, text, text_area, DT_SINGLELINE | DT_VCENTER);
      if (show && GetFocus() == w) DrawFocusRect(dc, &label);
    }
    if (tv.state & TVIS_EXPANDED) {
      std::vector<HTREEITEM> children;
      for (HTREEITEM c = first_child; c != nullptr;
           c = reinterpret_cast<HTREEITEM>(
               Send(w, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
        children.push_back(c);
      std::vector<bool> open = entry.open;
      open.push_back(has_next);
      for (auto c = children.rbegin(); c != children.rend(); ++c)
        stack.push_back(Entry{*c, level + 1, open});
    }
  }
}

// A list view in its report view: the column titles on raised boxes along
// the top, then the rows (an owner-drawn view's rows are the parent's,
// drawn before), each column's text clipped to its width.
void PaintListView(HWND w, HDC dc, HBRUSH back) {
  const bool owner_drawn = (StyleOf(w) & LVS_OWNERDRAWFIXED) != 0;
  const RECT r = Framed(w, dc, owner_drawn ? nullptr : back);
  if ((StyleOf(w) & LVS_REPORT) == 0) return;
  SetBkMode(dc, TRANSPARENT);
  std::vector<LONG> widths;
  RECT header{r.left, r.top, r.left, r.top};
  for (int i = 0;; ++i) {
    WCHAR title[256] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title;
    column.cchTextMax = 256;
    if (!Send(w, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column))) break;
    widths.push_back(column.cx);
    RECT box{header.right, r.top, std::min<LONG>(header.right + column.cx, r.right), 0};
    RECT first{};
    if (Send(w, LVM_GETITEMCOUNT) > 0 &&
        Send(w, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) && first.top > r.top) {
      box.bottom = first.top;
    } else {
      box.bottom = r.top + 18;
    }
    header = box;
    if (box.right <= box.left) continue;
    RaisedBox(dc, box);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT text{box.left + kTextMargin + 2, box.top, box.right - kTextMargin, box.bottom};
    Text(dc, title, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (owner_drawn) return;
  const LRESULT count = Send(w, LVM_GETITEMCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    RECT row{};
    if (!Send(w, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&row))) break;
    if (row.top >= r.bottom) break;
    if (row.bottom <= header.bottom) continue;
    row.left = r.left, row.right = r.right;
    const bool selected =
        (Send(w, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    RowBackground(w, dc, row, selected);
    LONG x = row.left;
    for (size_t c = 0; c < widths.size(); ++c) {
      WCHAR text[256] = {};
      LVITEMW item{};
      item.iSubItem = static_cast<int>(c);
      item.pszText = text;
      item.cchTextMax = 256;
      Send(w, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      RECT cell{x + kTextMargin + 2, row.top, std::min<LONG>(x + widths[c], r.right) - kTextMargin,
                row.bottom};
      Text(dc, text, cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      x += widths[c];
    }
    if (GetFocus() == w &&
        (Send(w, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_FOCUSED) & LVIS_FOCUSED) != 0)
      DrawFocusRect(dc, &row);
  }
}

}  // namespace

bool PaintCommonControl(HWND window, HDC dc, const std::u16string& cls, HBRUSH back) {
  auto is = [&](std::u16string_view name) { return WStrIEqual(cls, name); };
  if (is(u"EDIT")) {
    PaintEdit(window, dc, back);
  } else if (is(u"LISTBOX")) {
    PaintList(window, dc, back);
  } else if (is(u"COMBOBOX")) {
    PaintCombo(window, dc, back);
  } else if (is(u"SCROLLBAR")) {
    PaintScrollBar(window, dc);
  } else if (is(u"msctls_trackbar32")) {
    PaintTrackbar(window, dc, back);
  } else if (is(u"SysTabControl32")) {
    PaintTabs(window, dc, back);
  } else if (is(u"SysTreeView32")) {
    PaintTree(window, dc, back);
  } else if (is(u"SysListView32")) {
    PaintListView(window, dc, back);
  } else {
    return false;
  }
  return true;
}

}  // namespace platform::gdi
