// The classic look of the built-in classes: how a dialog's background and
// each control paint themselves when their procedure leaves painting to
// the system.
//
//   #32770          the brush WM_CTLCOLORDLG gives (the face colour)
//   BUTTON push     face, raised edge (sunken while pushed, its text a
//                   pixel down and right), a black frame when it is the
//                   default, a focus rectangle inside while it has focus
//   check box       a sunken 13-pixel box, white (face while pushed or
//                   disabled), a black mark when checked, a grey one when
//                   indeterminate; its text beside it
//   radio button    a 12-pixel circle, white, a black dot when checked
//   group box       an etched frame with its text on the top line
//   owner-drawn     WM_DRAWITEM to the parent with the control's context
//   STATIC          text (word-wrapped, aligned as its style says),
//                   rectangles and frames, etched lines, bitmaps, or
//                   WM_DRAWITEM for SS_OWNERDRAW
// Texts are in the control's font (WM_GETFONT, else the default GUI font),
// in the button text colour, or grey while the control is disabled, over
// the brush the parent gives for WM_CTLCOLORBTN or WM_CTLCOLORSTATIC.
//   EDIT            its text (a password edit its character for each),
//                   the selection highlighted while it has the focus
//   LISTBOX         its rows from the top index, selected rows highlighted,
//                   a focus rectangle on the caret row; owner-drawn rows are
//                   the parent's
//   COMBOBOX        a sunken field with a drop button; a drop-down list
//                   shows its selected entry
//   SCROLLBAR       arrow buttons, the track, a thumb sized by the page
//   trackbar        a sunken channel and a raised thumb at the position
//   tab control     raised tabs (the selected one taller) over a raised body
//   tree            rows indented by level, expand boxes, the selected item
//                   highlighted
// Any other class paints nothing of its own.
#ifndef PLATFORM_GDI_CLASSIC_LOOK_H_
#define PLATFORM_GDI_CLASSIC_LOOK_H_

#include <string>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// Paints a built-in window's client area on a context; false for a class
// that has no look of its own.
bool PaintControl(HWND window, HDC dc);
// The edit, list, combo, scroll bar, trackbar, tab and tree controls
// (classic_controls.cc), over the brush their parent gave; false for any
// other class.
bool PaintCommonControl(HWND window, HDC dc, const std::u16string& cls, HBRUSH back);
// Default WM_ERASEBKGND: a dialog's brush (WM_CTLCOLORDLG), or the class
// background brush; false when nothing was erased.
bool EraseBackground(HWND window, HDC dc);
// Default WM_CTLCOLOR*: sets the context's colours and answers the brush.
HBRUSH DefaultControlColor(UINT message, HDC dc);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_CLASSIC_LOOK_H_
