/*
 * Works out a list's border, its shown scroll bar and the area left for rows from the window
 * records at each call, keeping no copy that could go stale. ListRowArea combines the other two
 * rules, insetting by the border and then cutting at the bar.
 */
#include "platform/user/list_rows.h"

#include <algorithm>

#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// Read from the records: the painter and the list ask after every change.
int BorderOf(const WindowRecord* w) {
  // The client edge takes precedence, so a list with both styles has a border of 2, not 3.
  if (w->ex_style & WS_EX_CLIENTEDGE) return 2;
  return (w->style & WS_BORDER) ? 1 : 0;
}

const WindowRecord* BarOf(const WindowRecord* w) {
  for (HWND c : w->children) {
    const WindowRecord* r = LookupAny(c);
    if (r != nullptr && (r->style & WS_VISIBLE) && SameName(r->cls->name, u"SCROLLBAR")) return r;
  }
  return nullptr;
}

}  // namespace

int ListBorderWidth(HWND list) {
  const WindowRecord* w = LookupAny(list);
  return w == nullptr ? 0 : BorderOf(w);
}

HWND ListScrollBar(HWND list) {
  const WindowRecord* w = LookupAny(list);
  const WindowRecord* bar = w == nullptr ? nullptr : BarOf(w);
  return bar == nullptr ? nullptr : bar->handle;
}

RECT ListRowArea(HWND list) {
  const WindowRecord* w = LookupAny(list);
  if (w == nullptr) return RECT{};
  const int inset = BorderOf(w);
  // A child's rectangle is in its parent's client coordinates.
  RECT area{inset, inset, w->rect.right - w->rect.left - inset,
            w->rect.bottom - w->rect.top - inset};
  // A list 100 wide with a border of 2 and a bar starting at 82 has rows from 2 to 82.
  if (const WindowRecord* bar = BarOf(w)) area.right = std::min(area.right, bar->rect.left);
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  return area;
}

}  // namespace platform::user
