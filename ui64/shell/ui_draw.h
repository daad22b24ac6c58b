// Drawing helpers the page engine, the control-type handlers and the
// preview painters share. Every helper does nothing (and answers 0 or
// null) on a null DC or window.
#ifndef UI64_SHELL_UI_DRAW_H_
#define UI64_SHELL_UI_DRAW_H_

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;
struct StgControlDef;

// The context's paint DC while one is set; otherwise the window's DC with
// its clip region narrowed to the window's client rectangle. Null when
// neither is to be had.
HDC UiGetPaintDC(const StgContext* ctx, HWND window);
// Releases a DC of UiGetPaintDC unless it is the context's paint DC.
void UiReleasePaintDC(const StgContext* ctx, HWND window, HDC dc);

// With a text: its extent over the whole string. With a null text: the
// font's average character width and character height. The platform's
// answer; FALSE on a null DC or `size`.
BOOL UiMeasureText(HDC dc, LPCWSTR text, SIZE* size);

// Fills and frames `rect` in `colour` with a solid brush and a one-pixel
// pen, restoring the DC's own objects afterwards.
void UiFillRectSolid(HDC dc, const RECT* rect, COLORREF colour);

// The face of an owner-drawn button in `rect`: the face colour; style 2
// (low four bits) a double 3D edge (sunken when `pressed`); style 4 spin
// arrows (bits 0x30 left, 0xC0 right). With a window, its label (the state
// block's button label id) centred in the window's font, "<" and ">" as
// filled triangles, embossed while the window is disabled. With `focus`, a
// focus rectangle. Answers the label's measured width, 0 without a window.
int UiDrawButtonFace(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                     HWND window, HDC dc, const RECT* rect, uint32_t style, BOOL pressed,
                     BOOL focus);

#endif  // UI64_SHELL_UI_DRAW_H_
