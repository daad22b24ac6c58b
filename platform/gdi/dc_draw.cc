// Blits, rectangles and shapes of a device context, each one engine call.
//
// Shapes follow the pixel rules applications rely on: a rectangle's right
// and bottom edges are outside it; the outline runs through the centres of
// its edge pixels and the fill covers the pixels whose centres lie inside
// that outline (so with a null pen the fill is a pixel narrower and lower).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/path_draw.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/xform.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Distance of a Bezier control point from the end of a quarter circle of radius 1, 4/3 * (sqrt(2)
// - 1). Scaled by the two radii it serves ellipses as well.
constexpr double kEllipseHandle = 0.5522847498;

// The three-operand rop is bits 16 to 23 of the code: 0x00CC0020 gives 0xCC.
BYTE Rop3Of(DWORD rop) { return static_cast<BYTE>(rop >> 16); }
// A rop byte is a truth table indexed by pattern, source and target bits. This compares the
// entries where the source is 1 with those where it is 0. For 0xCC they are 0x33 and 0x00, so the
// source matters; for 0xF0 both are 0x30, so it does not.
bool ReadsSource(BYTE rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); }
// The same test for the pattern, whose two cases are the high and the low half: 0xF0 reads it,
// while 0x55 does not.
bool ReadsPattern(BYTE rop3) { return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F); }

// The longest result, 0x and eight digits with the terminator, takes 11 of the 16 bytes.
std::string Hex(DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

std::string Corners(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

// The translation from a source context's values to a target's: a
// monochrome source lands in the target's text (0) and background (1)
// colours when the target has colour.
XLATEOBJ* SourceXlate(const DcRecord* dst, const DcRecord* src) {
  // A copy, so that replacing the two colours below leaves the source context's own palette
  // untouched.
  PaletteInfo from = src->palette_info;
  // Monochrome is recognised by a two-entry indexed palette, not by the bit depth.
  const bool mono_src = from.mode == PAL_INDEXED && from.colors.size() == 2;
  const bool mono_dst =
      dst->palette_info.mode == PAL_INDEXED && dst->palette_info.colors.size() == 2;
  // Between two monochrome contexts the source keeps its own colours, and the text and background
  // colours play no part.
  if (mono_src && !mono_dst) from.colors = {EngineColor(dst->st.text), EngineColor(dst->st.bk)};
  return CreateXlateFromInfo(from, dst->palette_info);
}

// Owns a translation, so that the early returns in the blit functions need no cleanup of their
// own.
struct ScopedXlate {
  XLATEOBJ* x = nullptr;
  ~ScopedXlate() {
    if (x != nullptr) DeleteXlate(x);
  }
};

// The common end of an unscaled blit. The target is already in surface coordinates and the source
// point includes its context's origin. A rop that does not use the source may come with a null
// src.
bool BlitCall(DcRecord* dc, const RECTL& target, DcRecord* src, POINTL src_at, BYTE rop3) {
  const bool source = ReadsSource(rop3);
  if (source && src == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  EngineBrush eb;
  bool none = false;
  // MakeBrush also returns false for a brush that paints nothing, and then sets none. Returning
  // none makes that case a success with nothing drawn and a real failure an error.
  if (ReadsPattern(rop3) && !MakeBrush(dc, dc->st.brush, &eb, &none)) return none;
  LockedTarget so(dc);
  // A LockedTarget locks when it is constructed, so the source's is held by pointer and made only
  // for a rop that needs it.
  std::unique_ptr<LockedTarget> src_so;
  ScopedXlate xlate;
  if (source) {
    src_so = std::make_unique<LockedTarget>(src);
    xlate.x = SourceXlate(dc, src);
    if (src_so->get() == nullptr || xlate.x == nullptr) return false;
  }
  ScopedClip clip(DrawRegion(dc));
  if (so.get() == nullptr || clip.get() == nullptr) return false;
  RECTL t = target;
  // The pattern is anchored at the context's origin plus its brush origin, so it keeps its place
  // relative to the context wherever that lies on the surface.
  POINTL org{dc->origin.x + dc->st.brush_org.x, dc->origin.y + dc->st.brush_org.y};
  // The same rop for both halves of the ROP4, since no mask is passed: 0xF0 becomes 0xF0F0.
  const ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
  return EngBitBlt(so.get(), source ? src_so->get() : nullptr, nullptr, clip.get(), xlate.x, &t,
                   source ? &src_at : nullptr, nullptr, eb.brush, &org, rop4) != FALSE;
}

// A stretching blit between rectangles of device coordinates of the two
// contexts; reversed sides mirror.
bool StretchCall(DcRecord* dc, const RECT& to, DcRecord* src, const RECT& from_rect, BYTE rop3) {
  // A rectangle without width or height is a success with nothing to draw. Reversed sides are not
  // empty and go on to the engine.
  if (to.right == to.left || to.bottom == to.top || from_rect.right == from_rect.left ||
      from_rect.bottom == from_rect.top)
    return true;
  EngineBrush eb;
  bool none = false;
  if (ReadsPattern(rop3) && !MakeBrush(dc, dc->st.brush, &eb, &none)) return none;
  LockedTarget so(dc);
  LockedTarget src_so(src);
  ScopedXlate xlate;
  xlate.x = SourceXlate(dc, src);
  ScopedClip clip(DrawRegion(dc));
  if (so.get() == nullptr || src_so.get() == nullptr || xlate.x == nullptr || clip.get() == nullptr)
    return false;
  // Both rectangles must end up in surface coordinates. The target goes through ToSurface; the
  // source has its own context's origin added by hand.
  RECTL dest = ToSurface(dc, to.left, to.top, to.right, to.bottom);
  RECTL from{from_rect.left + src->origin.x, from_rect.top + src->origin.y,
             from_rect.right + src->origin.x, from_rect.bottom + src->origin.y};
  const ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
  return EngStretchBltROP(so.get(), src_so.get(), nullptr, clip.get(), xlate.x, nullptr, nullptr,
                          &dest, &from, nullptr, static_cast<ULONG>(dc->st.stretch_mode), eb.brush,
                          rop4) != FALSE;
}

// The same between logical rectangles of the two contexts, corner to
// corner.
bool MappedStretch(DcRecord* dc, const RECT& to, DcRecord* src, const RECT& from, BYTE rop3) {
  // Only two opposite corners are mapped. If a mapping runs backwards, or the caller gave a
  // negative size, the corners come out in reversed order and the image is mirrored.
  const POINT d0 = ToDevice(dc, to.left, to.top), d1 = ToDevice(dc, to.right, to.bottom);
  const POINT s0 = ToDevice(src, from.left, from.top), s1 = ToDevice(src, from.right, from.bottom);
  return StretchCall(dc, RECT{d0.x, d0.y, d1.x, d1.y}, src, RECT{s0.x, s0.y, s1.x, s1.y}, rop3);
}

// Converts device coordinates to the engine's fixed point with 4 fraction bits and adds the
// context's origin. With an origin of 0, 10.5 becomes 168. Callers must not add the origin
// themselves.
POINTFIX Fix(const DcRecord* dc, double x, double y) {
  return POINTFIX{static_cast<FIX>(std::lround((x + dc->origin.x) * 16)),
                  static_cast<FIX>(std::lround((y + dc->origin.y) * 16))};
}

// Creates a path along with the object and deletes it at the end of the scope. The pointer may be
// null, so it has to be tested before use.
struct ScopedPath {
  PATHOBJ* p = CreatePath();
  ~ScopedPath() {
    if (p != nullptr) EngDeletePath(p);
  }
};

// Four curves, one a quarter, from the rightmost point through the bottom, left and top back to
// the start. For a box from 0 to 10 the centre and radius are 5 and the handles about 2.76 long.
void AddEllipse(const DcRecord* dc, PATHOBJ* po, double l, double t, double r, double b) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double hx = rx * kEllipseHandle, hy = ry * kEllipseHandle;
  PathMoveTo(po, Fix(dc, cx + rx, cy));
  PathBezierTo(po, Fix(dc, cx + rx, cy + hy), Fix(dc, cx + hx, cy + ry), Fix(dc, cx, cy + ry));
  PathBezierTo(po, Fix(dc, cx - hx, cy + ry), Fix(dc, cx - rx, cy + hy), Fix(dc, cx - rx, cy));
  PathBezierTo(po, Fix(dc, cx - rx, cy - hy), Fix(dc, cx - hx, cy - ry), Fix(dc, cx, cy - ry));
  PathBezierTo(po, Fix(dc, cx + hx, cy - ry), Fix(dc, cx + rx, cy - hy), Fix(dc, cx + rx, cy));
  PathCloseFigure(po);
}

// Fills and strokes a path with the context's brush and pen: either may be
// left out by the caller or by a null object.
bool PaintPath(DcRecord* dc, PATHOBJ* po, bool fill, bool stroke) {
  LOGPEN lp;
  CurrentPen(dc, &lp);
  // A wide pen's width is in logical units.
  if (lp.lopnWidth.x > 1) lp.lopnWidth.x = std::max<LONG>(1, DeviceWidth(dc, lp.lopnWidth.x));
  // The caller's wish and the selected object must both allow it: a null brush turns the fill off,
  // a null pen the outline.
  fill = fill && dc->st.brush->brush.lbStyle != BS_NULL;
  stroke = stroke && (lp.lopnStyle & PS_STYLE_MASK) != PS_NULL;
  // With nothing left to paint the call succeeds before any brush is made or surface locked.
  if (!fill && !stroke) return true;
  EngineBrush fill_brush, pen_brush;
  bool none = false;
  if (fill && !MakeBrush(dc, dc->st.brush, &fill_brush, &none)) return false;
  // All zero describes a solid cosmetic line, which is what a thin PS_SOLID pen keeps.
  LINEATTRS la{};
  // Declared at this level because the line attributes point into it until the engine call is
  // done. Six entries fit the longest pattern below.
  FLOAT_LONG dashes[6]{};
  std::unique_ptr<XFORMOBJ, bool (*)(XFORMOBJ*)> xo(nullptr, DeleteXform);
  if (stroke) {
    if (!SolidBrush(dc, lp.lopnColor, &pen_brush)) return false;
    const UINT style = lp.lopnStyle & PS_STYLE_MASK;
    // Lengths alternate between drawn and skipped: a dashed pen draws 18 and leaves out 6. A new
    // pattern needs its count set to match, and no more entries than dashes can hold.
    static const LONG kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                      kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const LONG* pattern = nullptr;
    ULONG count = 0;
    if (style == PS_DASH) pattern = kDash, count = 2;
    if (style == PS_DOT) pattern = kDot, count = 2;
    if (style == PS_DASHDOT) pattern = kDashDot, count = 4;
    if (style == PS_DASHDOTDOT) pattern = kDashDotDot, count = 6;
    // Width is tested before style, so a wide pen is drawn solid even if its style names a dash
    // pattern.
    if (lp.lopnWidth.x > 1) {
      la.fl = LA_GEOMETRIC;
      la.iJoin = JOIN_ROUND;
      la.iEndCap = ENDCAP_ROUND;
      la.elWidth.e = static_cast<FLOATL>(lp.lopnWidth.x);
      la.eMiterLimit = 10;
      // The points and the pen width are in device units by now, so the transform handed over for
      // a wide line must not scale again.
      xo.reset(CreateXform(kIdentityXform));
      if (!xo) return false;
    } else if (pattern != nullptr) {
      for (ULONG i = 0; i < count; ++i) dashes[i].l = pattern[i];
      la.fl = LA_STYLED;
      la.cstyle = count;
      la.pstyle = dashes;
    }
  }
  LockedTarget so(dc);
  ScopedClip clip(DrawRegion(dc));
  if (so.get() == nullptr || clip.get() == nullptr) return false;
  POINTL org{dc->origin.x + dc->st.brush_org.x, dc->origin.y + dc->st.brush_org.y};
  // The drawing mode goes in both bytes of the mix, for foreground and background alike:
  // R2_COPYPEN, 13, becomes 0x0D0D.
  const MIX mix = static_cast<MIX>(dc->st.rop2) | (static_cast<MIX>(dc->st.rop2) << 8);
  BOOL ok;
  // Outline and fill go to the engine in a single call when both are wanted. The alternate mode
  // fills by parity, so an area that a self-crossing figure encloses twice stays empty.
  if (fill && stroke) {
    ok = EngStrokeAndFillPath(so.get(), po, clip.get(), xo.get(), pen_brush.brush, &la,
                              fill_brush.brush, &org, mix, FP_ALTERNATEMODE);
  } else if (fill) {
    ok = EngFillPath(so.get(), po, clip.get(), fill_brush.brush, &org, mix, FP_ALTERNATEMODE);
  } else {
    ok = EngStrokePath(so.get(), po, clip.get(), xo.get(), pen_brush.brush, &org, &la, mix);
  }
  return ok != FALSE;
}

// The path of a shape call, or the context's path under construction.
PATHOBJ* Target(DcRecord* dc, ScopedPath* own) { return dc->path_open ? dc->path : own->p; }

// Finishes a shape whose points are already in the path that Target chose. While the context's
// path is open nothing is painted and the shape simply stays in it; otherwise the private path is
// drawn now. Open figures pass false to leave out the fill.
bool Shape(DcRecord* dc, ScopedPath* own, bool closed_fill) {
  if (dc->path_open) return true;  // kept for FillPath and friends
  if (own->p == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return PaintPath(dc, own->p, closed_fill, true);
}

// Fills one side of a device rectangle, a single pixel thick, with a system colour. The side must
// be exactly one BF_ flag: a combination matches no case and would fill the whole rectangle.
void EdgeLine(DcRecord* dc, const RECT& r, int side, int color) {
  const COLORREF c = GetSysColor(color);
  RECT line = r;
  switch (side) {
    case BF_LEFT:
      line.right = r.left + 1;
      break;
    case BF_TOP:
      line.bottom = r.top + 1;
      break;
    case BF_RIGHT:
      line.left = r.right - 1;
      break;
    case BF_BOTTOM:
      line.top = r.bottom - 1;
      break;
  }
  // A solid brush described on the stack, which avoids creating and deleting a handle for each
  // line drawn.
  GdiObject brush;
  brush.type = OBJ_BRUSH;
  brush.brush = {BS_SOLID, c, 0};
  PatternBlit(dc, line, &brush, 0xF0);  // a solid brush owns no engine objects
}

}  // namespace
}  // namespace platform::gdi

using platform::gdi::GdiObject;
using platform::gdi::LookupDc;
using platform::gdi::LookupObject;
using platform::gdi::PathCloseFigure;
using platform::gdi::PathLineTo;
using platform::gdi::PathMoveTo;

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC hsrc, int src_x, int src_y,
            DWORD rop) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  const BYTE rop3 = platform::gdi::Rop3Of(rop);
  DcRecord* src = nullptr;
  // The source handle is looked up only if the rop uses it, so a pattern or invert rop works with
  // a null hsrc.
  if (platform::gdi::ReadsSource(rop3) && (src = LookupDc(hsrc)) == nullptr) return FALSE;
  platform::gdi::Record(dc, "BitBlt " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height) +
                                " rop=" + platform::gdi::Hex(rop));
  if (!platform::gdi::IdentityMapping(dc) ||
      (src != nullptr && !platform::gdi::IdentityMapping(src))) {
    // Mapped, the two rectangles may differ in size: the stretch road.
    if (src == nullptr) {
      // With no source there is nothing to stretch, and filling the mapped rectangle with the
      // selected brush is enough.
      const POINT d0 = platform::gdi::ToDevice(dc, x, y);
      const POINT d1 = platform::gdi::ToDevice(dc, x + width, y + height);
      return platform::gdi::PatternBlit(dc, RECT{d0.x, d0.y, d1.x, d1.y}, dc->st.brush, rop3);
    }
    return platform::gdi::MappedStretch(dc, RECT{x, y, x + width, y + height}, src,
                                        RECT{src_x, src_y, src_x + width, src_y + height}, rop3)
               ? TRUE
               : FALSE;
  }
  // Negative sizes are put in order for the engine: x 10 with width -4 becomes 6 to 10.
  const RECTL target = platform::gdi::ToSurface(dc, std::min(x, x + width), std::min(y, y + height),
                                                std::max(x, x + width), std::max(y, y + height));
  if (target.left == target.right || target.top == target.bottom) return TRUE;
  // The source point moves by the same negative amount, so the pixels to the left of or above both
  // points are copied without mirroring.
  POINTL at{src_x + (width < 0 ? width : 0), src_y + (height < 0 ? height : 0)};
  if (src != nullptr) {
    // ToSurface has already added the target's origin; the source's own is added here.
    at.x += src->origin.x;
    at.y += src->origin.y;
  }
  return platform::gdi::BlitCall(dc, target, src, at, rop3) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC hsrc, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  const BYTE rop3 = platform::gdi::Rop3Of(rop);
  // Without a source this is a pattern fill. Handing over before the Record call leaves a single
  // PatBlt entry instead of one for both names.
  if (!platform::gdi::ReadsSource(rop3)) return PatBlt(hdc, x, y, width, height, rop);
  DcRecord* src = LookupDc(hsrc);
  if (src == nullptr) return FALSE;
  platform::gdi::Record(dc, "StretchBlt " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height) + " from " +
                                std::to_string(src_width) + " " + std::to_string(src_height) +
                                " rop=" + platform::gdi::Hex(rop));
  // Negative sizes stay in the rectangles as reversed sides. If only one of the two is reversed,
  // the picture is mirrored.
  return platform::gdi::MappedStretch(dc, RECT{x, y, x + width, y + height}, src,
                                      RECT{src_x, src_y, src_x + src_width, src_y + src_height},
                                      rop3)
             ? TRUE
             : FALSE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  const BYTE rop3 = platform::gdi::Rop3Of(rop);
  // There is no source argument, so a rop such as 0xCC, which needs one, is refused.
  if (platform::gdi::ReadsSource(rop3)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::gdi::Record(dc, "PatBlt " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height) +
                                " rop=" + platform::gdi::Hex(rop));
  // Mapping both corners, not the size, makes scaling and rounding agree with neighbouring shapes
  // that share a corner.
  const POINT d0 = platform::gdi::ToDevice(dc, x, y);
  const POINT d1 = platform::gdi::ToDevice(dc, x + width, y + height);
  return platform::gdi::PatternBlit(dc, RECT{d0.x, d0.y, d1.x, d1.y}, dc->st.brush, rop3) ? TRUE
                                                                                          : FALSE;
}

// A small brush value is a system colour index plus one: COLOR_WINDOW + 1 is 6 and selects colour
// 5. The extra one keeps index 0 apart from a null handle, which fails the lookup below.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || rect == nullptr) return 0;
  // A system colour index + 1 stands for that colour's brush.
  if (reinterpret_cast<uintptr_t>(brush) <= static_cast<uintptr_t>(kSysColorCount) &&
      brush != nullptr)
    brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
  GdiObject* b = LookupObject(brush, OBJ_BRUSH);
  if (b == nullptr) return 0;
  platform::gdi::Record(dc, "FillRect " + std::to_string(rect->left) + " " +
                                std::to_string(rect->top) + " " + std::to_string(rect->right) +
                                " " + std::to_string(rect->bottom));
  const RECT d = platform::gdi::ToDeviceRect(dc, *rect);
  // An empty rectangle is a success, unlike a null one, which returned 0 above.
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  return platform::gdi::PatternBlit(dc, d, b, 0xF0) ? 1 : 0;
}

// The frame is one device pixel thick whatever the mapping, because the rectangle is mapped first
// and its edges are cut afterwards.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcRecord* dc = LookupDc(hdc);
  GdiObject* b = LookupObject(brush, OBJ_BRUSH);
  if (dc == nullptr || b == nullptr || rect == nullptr) return 0;
  platform::gdi::Record(dc, "FrameRect " + platform::gdi::Corners(*rect));
  const RECT r = platform::gdi::ToDeviceRect(dc, *rect);
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  bool ok = platform::gdi::PatternBlit(dc, RECT{r.left, r.top, r.right, r.top + 1}, b, 0xF0);
  // The results are combined with &=, so a failed edge does not stop the others. Corner pixels are
  // painted twice, which does no harm when the brush is simply copied.
  ok &= platform::gdi::PatternBlit(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, 0xF0);
  ok &= platform::gdi::PatternBlit(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, b, 0xF0);
  ok &= platform::gdi::PatternBlit(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, b, 0xF0);
  return ok ? 1 : 0;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || rect == nullptr) return FALSE;
  platform::gdi::Record(dc, "InvertRect " + platform::gdi::Corners(*rect));
  // 0x55 inverts the target and reads no pattern, hence the null brush. A second call over the
  // same pixels restores them.
  return platform::gdi::PatternBlit(dc, platform::gdi::ToDeviceRect(dc, *rect), nullptr, 0x55)
             ? TRUE
             : FALSE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || rect == nullptr) return FALSE;
  platform::gdi::Record(dc, "DrawFocusRect " + platform::gdi::Corners(*rect));
  // Every other pixel of the frame inverted: drawing it twice removes it.
  static const WORD kChecker[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  // CreateBitmap takes rows padded to 16 bits, which is why the pattern is an array of WORDs. An
  // 8-pixel row uses one byte of each, 0x55 or 0xAA in turn.
  HBITMAP cells = CreateBitmap(8, 8, 1, 1, kChecker);
  HBRUSH checker = cells != nullptr ? CreatePatternBrush(cells) : nullptr;
  // The brush does not depend on the bitmap after it has been created, so the bitmap can go at
  // once.
  if (cells != nullptr) DeleteObject(cells);
  // A failure of the bitmap or of the brush arrives here as a null handle and ends the call before
  // any colour is changed.
  GdiObject* b = LookupObject(checker, OBJ_BRUSH);
  if (b == nullptr) return FALSE;
  // A monochrome pattern takes the context's text and background colours. They are set to black
  // and white for the XOR below, where black leaves a pixel alone and white inverts it, and must
  // be put back before returning.
  const COLORREF text = dc->st.text, bk = dc->st.bk;
  dc->st.text = RGB(0, 0, 0);
  dc->st.bk = RGB(255, 255, 255);
  const RECT r = platform::gdi::ToDeviceRect(dc, *rect);
  bool ok = platform::gdi::PatternBlit(dc, RECT{r.left, r.top, r.right, r.top + 1}, b, 0x5A);
  ok &= platform::gdi::PatternBlit(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, 0x5A);
  // The vertical sides leave out the corner pixels that the horizontal ones have covered.
  // Inverting a pixel twice would cancel it.
  ok &= platform::gdi::PatternBlit(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, b, 0x5A);
  ok &=
      platform::gdi::PatternBlit(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, b, 0x5A);
  dc->st.text = text;
  dc->st.bk = bk;
  DeleteObject(checker);
  return ok ? TRUE : FALSE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || rect == nullptr) return FALSE;
  platform::gdi::Record(dc, "DrawEdge " + platform::gdi::Corners(*rect) + " edge=" +
                                platform::gdi::Hex(edge) + " flags=" + platform::gdi::Hex(flags));
  RECT r = platform::gdi::ToDeviceRect(dc, *rect);
  // Outer ring first, then the inner one a pixel inside it.
  struct Ring {
    UINT raised, sunken;
    int raised_tl, raised_br, sunken_tl, sunken_br;
  };
  static const Ring kRings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW,
                                  COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
                                 {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT,
                                  COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
  for (const Ring& ring : kRings) {
    // -1 marks a ring that was not asked for. If both the raised and the sunken bit of a ring are
    // set, the sunken colours win, being assigned last.
    int tl = -1, br = -1;
    if (edge & ring.raised) tl = ring.raised_tl, br = ring.raised_br;
    if (edge & ring.sunken) tl = ring.sunken_tl, br = ring.sunken_br;
    // A skipped ring does not shrink the rectangle, so an inner ring on its own is drawn at the
    // outer edge.
    if (tl < 0) continue;
    if (flags & BF_TOP) platform::gdi::EdgeLine(dc, r, BF_TOP, tl);
    if (flags & BF_LEFT) platform::gdi::EdgeLine(dc, r, BF_LEFT, tl);
    // Bottom and right come after top and left, so the pixels at the bottom-left and top-right
    // corners, where they meet, take the lower colour.
    if (flags & BF_BOTTOM) platform::gdi::EdgeLine(dc, r, BF_BOTTOM, br);
    if (flags & BF_RIGHT) platform::gdi::EdgeLine(dc, r, BF_RIGHT, br);
    // Only sides that were drawn move inwards. What is left is the place for the next ring and
    // finally the interior.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  // On request the caller's rectangle becomes the interior, converted back to logical units.
  // Without BF_ADJUST it stays as it was.
  if (flags & BF_ADJUST) *rect = platform::gdi::ToLogicalRect(dc, r);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "Rectangle " + std::to_string(left) + " " + std::to_string(top) + " " +
                                std::to_string(right) + " " + std::to_string(bottom));
  const POINT p0 = platform::gdi::ToDevice(dc, left, top);
  const POINT p1 = platform::gdi::ToDevice(dc, right, bottom);
  // A flipped mapping or swapped arguments can reverse the corners, so they are sorted before the
  // half-pixel inset, which has a direction.
  const int l = std::min(p0.x, p1.x), r = std::max(p0.x, p1.x);
  const int t = std::min(p0.y, p1.y), b = std::max(p0.y, p1.y);
  // The outline runs half a pixel inside each edge, so a side needs at least 2 pixels to leave any
  // distance between its lines. Smaller shapes succeed without drawing.
  if (r - l < 2 || b - t < 2) return TRUE;
  platform::gdi::ScopedPath own;
  PATHOBJ* po = platform::gdi::Target(dc, &own);
  if (po == nullptr) return FALSE;
  // With l 10 and r 20 the outline goes from 10.5 to 19.5, the centres of columns 10 and 19.
  // Column 20 is outside.
  PathMoveTo(po, platform::gdi::Fix(dc, l + 0.5, t + 0.5));
  PathLineTo(po, platform::gdi::Fix(dc, r - 0.5, t + 0.5));
  PathLineTo(po, platform::gdi::Fix(dc, r - 0.5, b - 0.5));
  PathLineTo(po, platform::gdi::Fix(dc, l + 0.5, b - 0.5));
  PathCloseFigure(po);
  return platform::gdi::Shape(dc, &own, true) ? TRUE : FALSE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "Ellipse " + std::to_string(left) + " " + std::to_string(top) + " " +
                                std::to_string(right) + " " + std::to_string(bottom));
  const POINT p0 = platform::gdi::ToDevice(dc, left, top);
  const POINT p1 = platform::gdi::ToDevice(dc, right, bottom);
  const int l = std::min(p0.x, p1.x), r = std::max(p0.x, p1.x);
  const int t = std::min(p0.y, p1.y), b = std::max(p0.y, p1.y);
  if (r - l < 2 || b - t < 2) return TRUE;
  platform::gdi::ScopedPath own;
  PATHOBJ* po = platform::gdi::Target(dc, &own);
  if (po == nullptr) return FALSE;
  // The same inset as in Rectangle, so the curve touches the centres of the outermost pixels of
  // its box.
  platform::gdi::AddEllipse(dc, po, l + 0.5, t + 0.5, r - 0.5, b - 0.5);
  return platform::gdi::Shape(dc, &own, true) ? TRUE : FALSE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "Arc " + std::to_string(left) + " " + std::to_string(top) + " " +
                                std::to_string(right) + " " + std::to_string(bottom));
  {
    // The parameters are overwritten with device coordinates here, after the call has been
    // recorded with the logical ones. From here on logical values are no longer available.
    const POINT p0 = platform::gdi::ToDevice(dc, left, top);
    const POINT p1 = platform::gdi::ToDevice(dc, right, bottom);
    const POINT a = platform::gdi::ToDevice(dc, x1, y1), z = platform::gdi::ToDevice(dc, x2, y2);
    left = p0.x, top = p0.y, right = p1.x, bottom = p1.y;
    x1 = a.x, y1 = a.y, x2 = z.x, y2 = z.y;
  }
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  // Half a pixel less than half the box, which keeps the curve on pixel centres: a box from 0 to
  // 10 has its centre at 5 and a radius of 4.5.
  const double rx = std::abs(right - left) / 2.0 - 0.5, ry = std::abs(bottom - top) / 2.0 - 0.5;
  if (rx <= 0 || ry <= 0) return TRUE;
  // Counterclockwise from the radial through (x1, y1) to the one through
  // (x2, y2), flattened to short lines (y runs down on the screen).
  const double a1 = std::atan2(-(y1 - cy), x1 - cx), a2 = std::atan2(-(y2 - cy), x2 - cx);
  double sweep = a2 - a1;
  // Keeps the sweep counterclockwise: from 0 to -pi/2 it becomes 3/2 pi. Equal angles give a full
  // turn, so identical end points draw the whole ellipse.
  if (sweep <= 0) sweep += 2 * platform::gdi::kPi;
  // Aims at lines about 2 pixels long: a full circle of radius 100 gets 314. At least 4 are used,
  // even for a tiny arc.
  const int steps = std::max(4, static_cast<int>(sweep * std::max(rx, ry) / 2));
  platform::gdi::ScopedPath own;
  PATHOBJ* po = platform::gdi::Target(dc, &own);
  if (po == nullptr) return FALSE;
  // One more point than there are lines, so that the last one falls on the end of the sweep.
  for (int i = 0; i <= steps; ++i) {
    const double a = a1 + sweep * i / steps;
    // The sine is subtracted because y grows downwards, matching the negated y in the angles
    // above.
    const POINTFIX p = platform::gdi::Fix(dc, cx + rx * std::cos(a), cy - ry * std::sin(a));
    if (i == 0) {
      PathMoveTo(po, p);
    } else {
      PathLineTo(po, p);
    }
  }
  // An arc is an open line: the figure is not closed and the brush is not used.
  return platform::gdi::Shape(dc, &own, false) ? TRUE : FALSE;
}

namespace {
// Lines through the points' pixel centres: closed and filled (Polygon) or
// open (Polyline).
BOOL PolyShape(HDC hdc, const POINT* points, int count, bool closed, const char* call) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  // Checked before the loop that writes the log line, which reads the points.
  if (points == nullptr || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string line = call;
  for (int i = 0; i < count; ++i)
    line += " " + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
  platform::gdi::Record(dc, line);
  platform::gdi::ScopedPath own;
  PATHOBJ* po = platform::gdi::Target(dc, &own);
  if (po == nullptr) return FALSE;
  for (int i = 0; i < count; ++i) {
    const POINT p = platform::gdi::ToDevice(dc, points[i].x, points[i].y);
    // The half pixel is added after mapping, so it is half a device pixel at any scale.
    const POINTFIX f = platform::gdi::Fix(dc, p.x + 0.5, p.y + 0.5);
    if (i == 0) {
      PathMoveTo(po, f);
    } else {
      PathLineTo(po, f);
    }
  }
  // Closing joins the last point to the first, so a polygon's caller need not repeat its first
  // point.
  if (closed) PathCloseFigure(po);
  return platform::gdi::Shape(dc, &own, closed) ? TRUE : FALSE;
}
}  // namespace

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  return PolyShape(hdc, points, count, true, "Polygon");
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  return PolyShape(hdc, points, count, false, "Polyline");
}

BOOL LineTo(HDC hdc, int x, int y) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  // Both ends are in logical units, as PolyShape expects. The start is read from the context
  // before the position is moved.
  const POINT line[2] = {dc->st.pos, POINT{x, y}};
  const BOOL ok = PolyShape(hdc, line, 2, false, "LineTo");
  // The position moves even if the line could not be drawn.
  dc->st.pos = POINT{x, y};
  return ok;
}

BOOL BeginPath(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "BeginPath");
  // A context has at most one path. Starting a new one discards the old, whether it was still open
  // or finished.
  if (dc->path != nullptr) EngDeletePath(dc->path);
  dc->path = platform::gdi::CreatePath();
  // While this flag is set, the shape calls add to the context's path instead of painting.
  dc->path_open = dc->path != nullptr;
  return dc->path_open ? TRUE : FALSE;
}

BOOL EndPath(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || !dc->path_open) return FALSE;
  platform::gdi::Record(dc, "EndPath");
  // The path itself stays in the context, now finished, until it is painted, aborted or replaced.
  dc->path_open = false;
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  // Works only between BeginPath and EndPath; a finished path can no longer be changed.
  if (dc == nullptr || !dc->path_open) return FALSE;
  platform::gdi::Record(dc, "CloseFigure");
  return platform::gdi::PathCloseFigure(dc->path) ? TRUE : FALSE;
}

BOOL AbortPath(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "AbortPath");
  // Drops a path in either state. Having none is no error, so the call can be used for cleanup.
  if (dc->path != nullptr) EngDeletePath(dc->path);
  dc->path = nullptr;
  dc->path_open = false;
  return TRUE;
}

namespace {
// Paints the finished path with the context's present brush and pen, not those selected while it
// was built. The two flags are only requests, since PaintPath still leaves out a null brush or
// pen.
BOOL PaintContextPath(HDC hdc, bool fill, bool stroke, const char* call) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, call);
  // Only a finished path is drawn; drawing uses it up.
  if (dc->path == nullptr || dc->path_open) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool ok = platform::gdi::PaintPath(dc, dc->path, fill, stroke);
  // The path is deleted even if painting failed, so a retry has to build it again from BeginPath.
  EngDeletePath(dc->path);
  dc->path = nullptr;
  return ok ? TRUE : FALSE;
}
}  // namespace

BOOL FillPath(HDC hdc) { return PaintContextPath(hdc, true, false, "FillPath"); }
BOOL StrokePath(HDC hdc) { return PaintContextPath(hdc, false, true, "StrokePath"); }
BOOL StrokeAndFillPath(HDC hdc) { return PaintContextPath(hdc, true, true, "StrokeAndFillPath"); }
