#include "ui64/shell/ui_draw.h"

#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/window.h"
#include "ui64/entry/ui_context.h"

namespace {

HDC PaintDc(const StgContext* ctx) {
  const UiStateBlock* state = UiGetStateBlock(ctx);
  return state != nullptr ? state->paint_dc : nullptr;
}

}  // namespace

HDC UiGetPaintDC(const StgContext* ctx, HWND window) {
  if (HDC dc = PaintDc(ctx)) return dc;
  if (window == nullptr) return nullptr;
  HDC dc = GetDC(window);
  if (dc == nullptr) return nullptr;
  RECT client{};
  if (GetClientRect(window, &client))
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  return dc;
}

void UiReleasePaintDC(const StgContext* ctx, HWND window, HDC dc) {
  if (dc == nullptr || dc == PaintDc(ctx)) return;
  ReleaseDC(window, dc);
}

BOOL UiMeasureText(HDC dc, LPCWSTR text, SIZE* size) {
  if (dc == nullptr || size == nullptr) return FALSE;
  if (text != nullptr) {
    const size_t n = std::char_traits<WCHAR>::length(text);
    return GetTextExtentPoint32W(dc, text, static_cast<int>(n), size);
  }
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) return FALSE;
  size->cx = tm.tmAveCharWidth;
  size->cy = tm.tmHeight;
  return TRUE;
}

void UiFillRectSolid(HDC dc, const RECT* rect, COLORREF colour) {
  if (dc == nullptr || rect == nullptr) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = brush != nullptr ? SelectObject(dc, brush) : nullptr;
  HGDIOBJ old_pen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
  Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
  if (old_pen != nullptr) SelectObject(dc, old_pen);
  if (old_brush != nullptr) SelectObject(dc, old_brush);
  if (pen != nullptr) DeleteObject(pen);
  if (brush != nullptr) DeleteObject(brush);
}
