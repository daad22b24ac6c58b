/*
 * Drawing helpers for the controls, built on GDI: getting and releasing a device context,
 * measuring text, filling a rectangle, and painting a whole button face. The button painter lays
 * down the face first, then the 3D edge or the arrow pictures, then the label, and the focus frame
 * last, each step working on a rectangle narrowed by the one before. Its label comes from the
 * label id in the context's state block, which must be set beforehand. The same block can hold a
 * paint DC that is used in place of a newly fetched one.
 */
#include "ui64/shell/ui_draw.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/env/resource_strings.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_picture.h"

namespace {

// Null when there is no state block or when no paint DC is stored in it.
HDC PaintDc(const StgContext* ctx) {
  const UiStateBlock* state = UiGetStateBlock(ctx);
  return state != nullptr ? state->paint_dc : nullptr;
}

}  // namespace

// A stored paint DC takes precedence, and `window` is then not looked at. Otherwise the window's
// own DC is fetched and clipped to its client area. Each result must go back through
// UiReleasePaintDC, which tells the two cases apart.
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

// The stored paint DC is borrowed and must not be released here. It is recognised by comparing
// with the state block as it is now, so the stored DC must stay the same between get and release.
void UiReleasePaintDC(const StgContext* ctx, HWND window, HDC dc) {
  if (dc == nullptr || dc == PaintDc(ctx)) return;
  ReleaseDC(window, dc);
}

// With null text the size is that of one average character of the selected font. The result
// depends on the font in `dc`, so select it before calling.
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

// Rectangle outlines with the pen and fills with the brush, so both get the same colour; otherwise
// the border would show whatever pen was selected. The right and bottom edges are exclusive.
void UiFillRectSolid(HDC dc, const RECT* rect, COLORREF colour) {
  if (dc == nullptr || rect == nullptr) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = brush != nullptr ? SelectObject(dc, brush) : nullptr;
  HGDIOBJ old_pen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
  Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
  // The old objects go back in first, because a pen or brush must not be deleted while it is
  // selected into a DC.
  if (old_pen != nullptr) SelectObject(dc, old_pen);
  if (old_brush != nullptr) SelectObject(dc, old_brush);
  if (pen != nullptr) DeleteObject(pen);
  if (brush != nullptr) DeleteObject(brush);
}

namespace {

// Moves all four sides inwards, so the width drops by twice dx: 0 to 20 with dx 4 becomes 4 to 16.
void Shrink(RECT* r, LONG dx, LONG dy) {
  r->left += dx;
  r->right -= dx;
  r->top += dy;
  r->bottom -= dy;
}

// Draws a connected line through the points, of which there must be at least one. LineTo leaves
// out the final point.
void Line(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = pen != nullptr ? SelectObject(dc, pen) : nullptr;
  const POINT* p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  if (old != nullptr) SelectObject(dc, old);
  if (pen != nullptr) DeleteObject(pen);
}

// One ring of the 3D edge: top and left, then bottom and right.
void Edge(HDC dc, const RECT& r, int top_left, int bottom_right) {
  // For a 10 by 10 rectangle at the origin this line starts at (0,8), leaving the corner pixel
  // (0,9) to the second line, which starts there.
  Line(dc, GetSysColor(top_left), {{r.left, r.bottom - 2}, {r.left, r.top}, {r.right - 2, r.top}});
  Line(dc, GetSysColor(bottom_right),
       {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}});
}

// Bits 4-5 of `style` choose the left picture and bits 6-7 the right one, with 0 for none. Style
// 0x54 gives index 1 on both sides: picture 220 on the left and 222 on the right, as the right
// table runs the other way. Each picture is drawn twice, in the upper and the lower half of its
// side.
void SpinArrows(StgContext* ctx, HDC dc, const RECT& r, uint32_t style) {
  static constexpr uint32_t kLeft[4] = {0, 220, 221, 222};
  static constexpr uint32_t kRight[4] = {0, 222, 221, 220};
  const LONG mid_x = r.left + (r.right - r.left) / 2;
  const LONG mid_y = r.top + (r.bottom - r.top) / 2;
  const uint32_t left = kLeft[(style >> 4) & 3];
  const uint32_t right = kRight[(style >> 6) & 3];
  if (left != 0) {
    const RECT upper{r.left, r.top, mid_x, mid_y};
    const RECT lower{r.left, mid_y, mid_x, r.bottom};
    UiDrawPictureLayer(ctx, dc, &upper, left, 0x4);
    UiDrawPictureLayer(ctx, dc, &lower, left, 0x84);
  }
  if (right != 0) {
    const RECT upper{mid_x, r.top, r.right, mid_y};
    const RECT lower{mid_x, mid_y, r.right, r.bottom};
    UiDrawPictureLayer(ctx, dc, &upper, right, 0x24);
    UiDrawPictureLayer(ctx, dc, &lower, right, 0xA4);
  }
}

// The triangle is as high as `text` is wide and centred on its vertical middle. A rectangle 20
// wide whose middle is at y = 10 gives corners at y = 0 and 20. Focus moves the left side out by
// one pixel.
void Triangle(HDC dc, const RECT& text, bool left_pointing, BOOL focus) {
  const LONG side = text.right - text.left;
  const LONG mid_y = text.top + (text.bottom - text.top) / 2;
  const LONG top = mid_y - side / 2;
  const LONG bottom = top + side;
  const LONG l = text.left - (focus ? 1 : 0);
  const LONG r = text.right - 1;
  POINT p[3];
  if (left_pointing) {
    p[0] = {l, mid_y};
    p[1] = {r, top};
    p[2] = {r, bottom};
  } else {
    p[0] = {r, mid_y};
    p[1] = {l, top};
    p[2] = {l, bottom};
  }
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_MENUTEXT));
  HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
  HGDIOBJ old_brush = brush != nullptr ? SelectObject(dc, brush) : nullptr;
  HGDIOBJ old_pen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
  Polygon(dc, p, 3);
  if (old_pen != nullptr) SelectObject(dc, old_pen);
  if (old_brush != nullptr) SelectObject(dc, old_brush);
  if (pen != nullptr) DeleteObject(pen);
  if (brush != nullptr) DeleteObject(brush);
}

}  // namespace

// Returns the measured width of the label in pixels, or 0 without a DC, rectangle or window.
int UiDrawButtonFace(StgContext* ctx, const StgDialogDef* /*page*/,
                     const StgControlDef* /*control*/, HWND window, HDC dc, const RECT* rect,
                     uint32_t style, BOOL pressed, BOOL focus) {
  if (dc == nullptr || rect == nullptr) return 0;
  const RECT outer = *rect;
  RECT r = outer;
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HGDIOBJ old_brush = face != nullptr ? SelectObject(dc, face) : nullptr;
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (old_brush != nullptr) SelectObject(dc, old_brush);
  if (face != nullptr) DeleteObject(face);
  // Keeps the edge drawn below one pixel inside, so the outline left by Rectangle stays visible
  // around a focused button.
  if (focus) Shrink(&r, 1, 1);

  // The low four bits of `style` select the look: 2 draws two nested edge rings whose colours
  // change when pressed, 4 draws the arrow pictures, and other values leave the plain face.
  if ((style & 0xf) == 2) {
    Edge(dc, r, pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT,
         pressed ? COLOR_BTNFACE : COLOR_3DDKSHADOW);
    Shrink(&r, 1, 1);
    Edge(dc, r, pressed ? COLOR_3DDKSHADOW : COLOR_BTNFACE,
         pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  } else if ((style & 0xf) == 4) {
    SpinArrows(ctx, dc, r, style);
    // The label is laid out in what remains after this inset.
    Shrink(&r, 4, 2);
  }

  int width = 0;
  if (window != nullptr) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
    WCHAR label[256] = {};
    const UiStateBlock* state = UiGetStateBlock(ctx);
    const uint16_t id = state != nullptr ? state->button_label_id : 0;
    // Copying four characters includes the terminator. For 0xffff neither branch runs and the
    // zeroed buffer stays an empty label.
    if (id == 0) {
      std::char_traits<WCHAR>::copy(label, u"...", 4);
    } else if (id != 0xffff) {
      EnvLoadString(ctx, id, label, 256, FALSE);
    }
    SIZE size{};
    UiMeasureText(dc, label, &size);
    width = size.cx;
    RECT text = r;
    // Centres one line of text vertically: a height of 20 and a text height of 12 leave 4 pixels
    // above it.
    text.top = r.top + ((r.bottom - r.top) - size.cy) / 2;
    text.bottom = text.top + size.cy;
    // With an opaque background, the grey text of a disabled button would paint over its white
    // shadow.
    SetBkMode(dc, TRANSPARENT);
    const std::u16string_view view(label);
    // These two labels are drawn as filled triangles across the remaining width instead of as
    // characters.
    if (view == u"<" || view == u">") {
      Triangle(dc, text, view == u"<", focus);
    } else {
      constexpr UINT kFormat = DT_EXPANDTABS | DT_WORDBREAK | DT_CENTER;
      // The disabled look is a white copy one pixel down and right with grey text over it. The
      // order matters, and the DC's text colour is put back afterwards.
      if (!IsWindowEnabled(window)) {
        const COLORREF entry = GetTextColor(dc);
        RECT shadow = text;
        shadow.left += 1;
        shadow.right += 1;
        shadow.top += 1;
        shadow.bottom += 1;
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, label, -1, &shadow, kFormat);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, label, -1, &text, kFormat);
        SetTextColor(dc, entry);
      } else {
        DrawTextW(dc, label, -1, &text, kFormat);
      }
    }
    if (old_font != nullptr) SelectObject(dc, old_font);
  }
  if (focus) {
    // Starts from the untouched rectangle, so the frame sits 2 pixels inside the button whatever
    // the style took off. DrawFocusRect inverts pixels, so it has to come after the face and
    // label.
    RECT f = outer;
    Shrink(&f, 2, 2);
    DrawFocusRect(dc, &f);
  }
  return width;
}
