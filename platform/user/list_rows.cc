#include "platform/user/list_rows.h"

#include <algorithm>

#include "platform/base/wstr.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {

int ListBorderWidth(HWND list) {
  if (GetWindowLongW(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) return 2;
  return (GetWindowLongW(list, GWL_STYLE) & WS_BORDER) ? 1 : 0;
}

HWND ListScrollBar(HWND list) {
  for (HWND c = GetWindow(list, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if ((GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) &&
        SameName(Utf8ToUtf16(ClassNameOf(c)), u"SCROLLBAR"))
      return c;
  }
  return nullptr;
}

RECT ListRowArea(HWND list) {
  RECT client{};
  GetClientRect(list, &client);
  const int inset = ListBorderWidth(list);
  RECT area{client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
  if (HWND bar = ListScrollBar(list)) {
    RECT r{};
    GetWindowRect(bar, &r);
    MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&r), 2);
    area.right = std::min(area.right, r.left);
  }
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  return area;
}

}  // namespace platform::user
