// Where a list box's rows lie, one rule for the list itself, its painter
// and the window lines. The window system has no non-client area, so a
// list's border (WS_EX_CLIENTEDGE two pixels a side, WS_BORDER one) and its
// scroll bar (a SCROLLBAR child of its own along its right edge, inside the
// border) lie in its client area; the rows fill what is left, the top item
// at its top.
#ifndef PLATFORM_USER_LIST_ROWS_H_
#define PLATFORM_USER_LIST_ROWS_H_

#include "platform/user/user_types.h"

namespace platform::user {

// The width the list's border takes on each side.
int ListBorderWidth(HWND list);
// The scroll bar the list shows (its SCROLLBAR child with WS_VISIBLE), or
// null.
HWND ListScrollBar(HWND list);
// The part of the list's client area that holds rows: inside the border
// and left of a shown scroll bar (empty, never inverted, when nothing is
// left).
RECT ListRowArea(HWND list);

}  // namespace platform::user

#endif  // PLATFORM_USER_LIST_ROWS_H_
