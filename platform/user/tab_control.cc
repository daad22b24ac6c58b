// The SysTabControl32 class: tabs along the top, each kBaseUnitX pixels a
// character of its text plus kTabPadding wide and kTabHeight high, from the
// left edge. Without TCS_MULTILINE they stand in one row and a strip too
// narrow cuts the last ones. With it a tab that would pass the right edge
// starts a new row; when there is more than one row each row is stretched
// to the strip's width, and the row holding the selected tab is the one
// next to the body (the rows turn round, keeping their order, so that a
// click on a tab in an upper row brings that row down). The display area
// (TCM_ADJUSTRECT) lies under every row. The first tab inserted becomes the
// selected one; deleting the selected tab leaves none selected.
//
// A click on another tab (or Left/Right with the focus) asks the parent
// WM_NOTIFY TCN_SELCHANGING, whose non-zero answer keeps the tab; else the
// tab is selected and TCN_SELCHANGE told. TCM_SETCURSEL tells neither.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/control_common.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

constexpr int kTabHeight = kLineHeight + 8;
constexpr int kTabPadding = 12;
constexpr int kFrame = 4;
// Between the strip's edges and the outermost tabs.
constexpr int kEdge = 2;

struct Tab {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
};

// Where every tab lies in a strip `width` pixels wide.
struct Layout {
  std::vector<RECT> rects;
  int rows = 0;
};

// The strip's layout as last made, and what it was made for: the painter
// and a click ask for every tab's rectangle, which one layout answers.
struct LayoutCache {
  bool valid = false;
  int width = 0;
  bool multiline = false;
  int sel = -1;
  Layout layout;
};

struct TabState : ControlState {
  std::vector<Tab> tabs;
  int sel = -1;
  LayoutCache cache;  // dropped whenever the tabs, the font or the size change
};

TabState* S(WindowRecord* w) { return ControlStateOf<TabState>(w); }

int NaturalWidth(const Tab& tab) {
  return static_cast<int>(tab.text.size()) * kBaseUnitX + kTabPadding;
}

Layout LayOut(const TabState* s, bool multiline, int width) {
  Layout out;
  const size_t n = s->tabs.size();
  out.rects.resize(n);
  if (n == 0) return out;
  // Rows as [first, end) runs of tabs, filled left to right.
  const int usable = width - 2 * kEdge;
  std::vector<std::pair<size_t, size_t>> rows;
  size_t first = 0;
  int used = 0;
  for (size_t i = 0; i < n; ++i) {
    const int w = NaturalWidth(s->tabs[i]);
    if (multiline && i > first && used + w > usable) {
      rows.emplace_back(first, i);
      first = i;
      used = 0;
    }
    used += w;
  }
  rows.emplace_back(first, n);
  out.rows = static_cast<int>(rows.size());
  int sel_row = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    if (s->sel >= 0 && static_cast<size_t>(s->sel) >= rows[r].first &&
        static_cast<size_t>(s->sel) < rows[r].second)
      sel_row = static_cast<int>(r);
  const bool stretch = rows.size() > 1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto [begin, end] = rows[r];
    const int shown_at = (static_cast<int>(r) - sel_row + out.rows - 1) % out.rows;
    const int top = kEdge + shown_at * kTabHeight;
    int natural = 0;
    for (size_t i = begin; i < end; ++i) natural += NaturalWidth(s->tabs[i]);
    // The spare width shared out, a pixel more to the first tabs.
    const int count = static_cast<int>(end - begin);
    const int spare = stretch ? std::max(0, usable - natural) : 0;
    int x = kEdge;
    for (size_t i = begin; i < end; ++i) {
      const int k = static_cast<int>(i - begin);
      const int w = NaturalWidth(s->tabs[i]) + spare / count + (k < spare % count ? 1 : 0);
      out.rects[i] = {x, top, x + w, top + kTabHeight};
      x += w;
    }
  }
  return out;
}

bool Multiline(HWND tabs) {
  return (static_cast<DWORD>(GetWindowLongW(tabs, GWL_STYLE)) & TCS_MULTILINE) != 0;
}

// The layout of the strip as it stands, made again only when something it
// depends on has changed.
const Layout& LayOut(HWND tabs, TabState* s) {
  RECT client{};
  GetClientRect(tabs, &client);
  const int width = client.right - client.left;
  const bool multiline = Multiline(tabs);
  LayoutCache& c = s->cache;
  if (!c.valid || c.width != width || c.multiline != multiline || c.sel != s->sel) {
    c.layout = LayOut(s, multiline, width);
    c.width = width;
    c.multiline = multiline;
    c.sel = s->sel;
    c.valid = true;
  }
  return c.layout;
}

bool TabRect(HWND tabs, TabState* s, int index, RECT* out) {
  if (index < 0 || index >= static_cast<int>(s->tabs.size())) return false;
  *out = LayOut(tabs, s).rects[static_cast<size_t>(index)];
  return true;
}

void Apply(Tab* tab, const TCITEMW* item) {
  if ((item->mask & TCIF_TEXT) && item->pszText != nullptr) tab->text = item->pszText;
  if (item->mask & TCIF_IMAGE) tab->image = item->iImage;
  if (item->mask & TCIF_PARAM) tab->param = item->lParam;
}

BOOL GetItem(const TabState* s, int index, TCITEMW* item) {
  if (item == nullptr || index < 0 || index >= static_cast<int>(s->tabs.size())) return FALSE;
  const Tab& tab = s->tabs[static_cast<size_t>(index)];
  if ((item->mask & TCIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
    const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy_n(tab.text.data(), n, item->pszText);
    item->pszText[n] = 0;
  }
  if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
  if (item->mask & TCIF_PARAM) item->lParam = tab.param;
  if (item->mask & TCIF_STATE) item->dwState = 0;
  return TRUE;
}

// The user asks for tab `index`.
void UserSelect(HWND tabs, std::shared_ptr<ControlState> keep, int index) {
  auto* s = static_cast<TabState*>(keep.get());
  if (index == s->sel || index < 0 || index >= static_cast<int>(s->tabs.size())) return;
  NMHDR hdr{};
  if (NotifyParent(tabs, TCN_SELCHANGING, &hdr) != 0 || !Alive(tabs)) return;
  if (index >= static_cast<int>(s->tabs.size())) return;  // the parent changed the tabs
  s->sel = index;
  InvalidateRect(tabs, nullptr, FALSE);
  NMHDR done{};
  NotifyParent(tabs, TCN_SELCHANGE, &done);
}

// The rows are those of a strip as wide as the window rectangle: `r` is
// one (larger = FALSE) or the display area inside one.
void AdjustRect(HWND tabs, const TabState* s, BOOL larger, RECT* r) {
  const int sign = larger ? -1 : 1;
  const int width = r->right - r->left + (larger ? 2 * kFrame : 0);
  const int rows = std::max(1, LayOut(s, Multiline(tabs), width).rows);
  r->left += sign * kFrame;
  r->right -= sign * kFrame;
  r->top += sign * (rows * kTabHeight + kEdge + kFrame);
  r->bottom -= sign * kFrame;
}

}  // namespace

LRESULT CALLBACK TabControlProc(HWND tabs, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(tabs);
  if (w == nullptr) return 0;
  TabState* s = S(w);
  std::shared_ptr<ControlState> keep = w->control;
  const auto index = static_cast<int>(wparam);
  const int count = static_cast<int>(s->tabs.size());
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // A copy: the parent's answers may change the tabs meanwhile.
      const Layout layout = LayOut(tabs, s);
      for (int i = 0; i < count; ++i) {
        if (PtInRect(&layout.rects[static_cast<size_t>(i)], p)) {
          SetFocus(tabs);
          if (Alive(tabs)) UserSelect(tabs, keep, i);
          return 0;
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (static_cast<int>(wparam) == VK_LEFT) {
        UserSelect(tabs, keep, s->sel - 1);
        return 0;
      }
      if (static_cast<int>(wparam) == VK_RIGHT) {
        UserSelect(tabs, keep, s->sel + 1);
        return 0;
      }
      break;
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (item == nullptr || index < 0) return -1;
      const int at = std::min(index, count);
      Tab tab;
      Apply(&tab, item);
      s->tabs.insert(s->tabs.begin() + at, std::move(tab));
      s->cache.valid = false;
      if (s->sel < 0 && count == 0) {
        s->sel = 0;
      } else if (s->sel >= at) {
        ++s->sel;
      }
      InvalidateRect(tabs, nullptr, FALSE);
      return at;
    }
    case TCM_SETITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (item == nullptr || index < 0 || index >= count) return FALSE;
      Apply(&s->tabs[static_cast<size_t>(index)], item);
      s->cache.valid = false;
      InvalidateRect(tabs, nullptr, FALSE);
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      s->tabs.erase(s->tabs.begin() + index);
      s->cache.valid = false;
      if (s->sel == index) {
        s->sel = -1;
      } else if (s->sel > index) {
        --s->sel;
      }
      InvalidateRect(tabs, nullptr, FALSE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      s->tabs.clear();
      s->sel = -1;
      s->cache.valid = false;
      InvalidateRect(tabs, nullptr, FALSE);
      return TRUE;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETCURSEL:
      return s->sel;
    case TCM_SETCURSEL: {
      if (index < 0 || index >= count) return -1;
      const int old = s->sel;
      s->sel = index;
      InvalidateRect(tabs, nullptr, FALSE);
      return old;
    }
    case TCM_GETITEMW:
      return GetItem(s, index, reinterpret_cast<TCITEMW*>(lparam));
    case TCM_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lparam);
      return out != nullptr && TabRect(tabs, s, index, out) ? TRUE : FALSE;
    }
    case TCM_ADJUSTRECT:
      if (auto* r = reinterpret_cast<RECT*>(lparam))
        AdjustRect(tabs, s, static_cast<BOOL>(wparam), r);
      return 0;
    case WM_SIZE:
      s->cache.valid = false;
      break;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      s->cache.valid = false;
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(tabs, message, wparam, lparam);
}

}  // namespace platform::user
