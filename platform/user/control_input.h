// Where a user's hand goes on a control: the client points the step engine
// clicks or drags at for the script's `scroll` and `select` steps, from
// the control's own geometry (so a step acts as a user would, with the
// same notifications).
#ifndef PLATFORM_USER_CONTROL_INPUT_H_
#define PLATFORM_USER_CONTROL_INPUT_H_

#include "platform/user/user_types.h"

namespace platform::user {

// The parts of a scroll bar or trackbar.
enum class ScrollPart { kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

// The client point of a part of a SCROLLBAR; false when the bar has none
// there now (a thumb filling its track leaves no page part).
bool ScrollBarPoint(HWND bar, ScrollPart part, POINT* out);
// The client point the thumb of a SCROLLBAR is dragged to for `pos`.
bool ScrollBarThumbPoint(HWND bar, int pos, POINT* out);
// The same for a msctls_trackbar32 (its line parts are keys: false).
bool TrackbarPoint(HWND bar, ScrollPart part, POINT* out);
bool TrackbarThumbPoint(HWND bar, int pos, POINT* out);

}  // namespace platform::user

#endif  // PLATFORM_USER_CONTROL_INPUT_H_
