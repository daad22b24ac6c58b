// Mapping modes of a device context: window and viewport origins and
// extents between the logical units of the drawing calls and device pixels.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/base/last_error.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"

namespace platform::gdi {
namespace {

// Turns logical coordinates into device pixels and back, and serves the calls that set or read the
// four values this rests on: window and viewport origins and extents in the context's state. Both
// directions and the plain length scalings end in Map, so they share one rounding and one
// clamping. The setters change the state first, then drop the context's realized font when the
// scale may have changed, because that font's size is kept in device pixels. Origins can be set in
// any mapping mode, extents only in the two scalable ones.
constexpr int kDisplayDpi = 96;

// to + (v - from) * num / den rounded half away from zero, clamped to
// LONG; wide enough that no coordinate or extent overflows on the way.
LONG Map(int64_t v, int64_t from, int64_t to, int64_t num, int64_t den) {
  // Only the scaled difference is rounded, before the target origin counts: with to = 5 and a
  // difference of -1 at 1/2, the quotient 0 steps to -1 and the result is 4. A zero den leaves the
  // target origin alone as the result.
  __int128 q = to;
  if (den != 0) {
    const __int128 n = static_cast<__int128>(v - from) * num;
    const __int128 r = n % den;
    q += n / den;
    // The remainder has the sign of n, so both sides are compared by size; the step of one then
    // goes the way the true quotient points, since the division cut toward zero.
    if (2 * (r < 0 ? -r : r) >= (den < 0 ? -static_cast<__int128>(den) : den))
      q += ((n < 0) != (den < 0)) ? -1 : 1;
  }
  if (q > INT32_MAX) return INT32_MAX;
  if (q < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(q);
}

LONG Scale(int64_t a, int64_t b, int64_t c) { return Map(a, 0, 0, b, c); }

// A length's size, at most LONG's largest.
LONG Length(LONG v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

// Units a fixed mode counts to an inch (0 for the others).
int UnitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC:
      return 254;
    case MM_HIMETRIC:
      return 2540;
    case MM_LOENGLISH:
      return 100;
    case MM_HIENGLISH:
      return 1000;
    case MM_TWIPS:
      return 1440;
  }
  // Zero tells SetMapMode that the mode has no fixed scale.
  return 0;
}

// Keeps an isotropic mapping's scales equal: the viewport extent of the
// larger scale shrinks to the smaller, signs kept.
void MakeIsotropic(DcRecord::State* st) {
  const int64_t wx = std::llabs(st->win_ext.cx), wy = std::llabs(st->win_ext.cy);
  const int64_t vx = std::llabs(st->vp_ext.cx), vy = std::llabs(st->vp_ext.cy);
  // A zero window extent gives no ratio to compare, so the viewport is left as it is.
  if (wx == 0 || wy == 0) return;
  const int sx = st->vp_ext.cx < 0 ? -1 : 1, sy = st->vp_ext.cy < 0 ? -1 : 1;
  // Compares vx/wx with vy/wy by cross products, which avoids fractions; 32-bit sizes keep them
  // within 64 bits. Window 100 by 100 with viewport 200 by 100 gives 20000 against 10000, so the x
  // extent shrinks to 100.
  if (vx * wy < vy * wx) {
    st->vp_ext.cy = sy * Scale(vx, wy, wx);
  } else {
    st->vp_ext.cx = sx * Scale(vy, wx, wy);
  }
}

bool Scalable(int mode) { return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC; }

}  // namespace

// Compares origins and extents, not the mode: equal extents such as 100 and 100 also count, as
// their ratio is 1.
bool IdentityMapping(const DcRecord* dc) {
  const DcRecord::State& s = dc->st;
  return s.win_org.x == s.vp_org.x && s.win_org.y == s.vp_org.y && s.win_ext.cx == s.vp_ext.cx &&
         s.win_ext.cy == s.vp_ext.cy;
}

POINT ToDevice(const DcRecord* dc, LONG x, LONG y) {
  const DcRecord::State& s = dc->st;
  return POINT{Map(x, s.win_org.x, s.vp_org.x, s.vp_ext.cx, s.win_ext.cx),
               Map(y, s.win_org.y, s.vp_org.y, s.vp_ext.cy, s.win_ext.cy)};
}

// ToDevice with the window and viewport roles swapped. A round trip may not return the start: in
// MM_LOMETRIC logical x 1 is 96/254 of a pixel, becomes device 0 and comes back as 0.
POINT ToLogical(const DcRecord* dc, LONG x, LONG y) {
  const DcRecord::State& s = dc->st;
  return POINT{Map(x, s.vp_org.x, s.win_org.x, s.win_ext.cx, s.vp_ext.cx),
               Map(y, s.vp_org.y, s.win_org.y, s.win_ext.cy, s.vp_ext.cy)};
}

RECT ToDeviceRect(const DcRecord* dc, const RECT& r) {
  const POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

RECT ToLogicalRect(const DcRecord* dc, const RECT& r) {
  const POINT a = ToLogical(dc, r.left, r.top), b = ToLogical(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// The size is taken after scaling, so a flipped axis does not show: a height of 254 in MM_LOMETRIC
// scales to -96 and is returned as 96. Callers that need a sign put it back themselves.
LONG DeviceWidth(const DcRecord* dc, LONG logical) {
  return Length(Scale(logical, dc->st.vp_ext.cx, dc->st.win_ext.cx));
}
LONG DeviceHeight(const DcRecord* dc, LONG logical) {
  return Length(Scale(logical, dc->st.vp_ext.cy, dc->st.win_ext.cy));
}
LONG LogicalWidth(const DcRecord* dc, LONG device) {
  return Length(Scale(device, dc->st.win_ext.cx, dc->st.vp_ext.cx));
}
LONG LogicalHeight(const DcRecord* dc, LONG device) {
  return Length(Scale(device, dc->st.win_ext.cy, dc->st.vp_ext.cy));
}

}  // namespace platform::gdi

using platform::gdi::LookupDc;

// Returns the mode before, or 0 on failure. The origins stay as they were, and MM_ANISOTROPIC also
// keeps the extents it finds.
int SetMapMode(HDC hdc, int mode) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DcRecord::State& s = dc->st;
  const int old = s.map_mode;
  s.map_mode = mode;
  if (mode == MM_TEXT) {
    s.win_ext = SIZE{1, 1};
    s.vp_ext = SIZE{1, 1};
  } else if (const int units = platform::gdi::UnitsPerInch(mode); units != 0) {
    s.win_ext = SIZE{units, units};
    // The negative y extent makes logical y grow upwards; units over 96 pixels make one inch.
    s.vp_ext = SIZE{platform::gdi::kDisplayDpi, -platform::gdi::kDisplayDpi};
  } else if (mode == MM_ISOTROPIC) {
    // The extents of the mode before are kept, made isotropic.
    platform::gdi::MakeIsotropic(&s);
  }
  // ContextFont compares only the LOGFONTW, so it would go on using a font sized for the former
  // scale.
  platform::gdi::DropContextFont(dc);
  return old;
}

int GetMapMode(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? 0 : dc->st.map_mode;
}

namespace {
BOOL SetPoint(HDC hdc, POINT DcRecord::State::*member, int x, int y, bool offset, POINT* old) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  POINT& p = dc->st.*member;
  // Copied out before the change, so the caller gets the former origin. No font is dropped here,
  // as heights scale by the extents alone.
  if (old != nullptr) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

BOOL GetPoint(HDC hdc, POINT DcRecord::State::*member, POINT* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr) return FALSE;
  *out = dc->st.*member;
  return TRUE;
}

BOOL SetExtent(HDC hdc, SIZE DcRecord::State::*member, int x, int y, SIZE* old) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  SIZE& e = dc->st.*member;
  // Filled before the checks below, so the caller gets the current extent even when the call
  // changes nothing or fails.
  if (old != nullptr) *old = e;
  // The fixed modes keep their extents.
  if (!platform::gdi::Scalable(dc->st.map_mode)) return TRUE;
  // Extents serve as divisors in one direction or the other, so zero is refused.
  if (x == 0 || y == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  e = SIZE{x, y};
  // Setting the window extent can shrink the viewport extent here too, and that shrunk value is
  // what the next call starts from.
  if (dc->st.map_mode == MM_ISOTROPIC) platform::gdi::MakeIsotropic(&dc->st);
  platform::gdi::DropContextFont(dc);
  return TRUE;
}

BOOL GetExtent(HDC hdc, SIZE DcRecord::State::*member, SIZE* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr) return FALSE;
  *out = dc->st.*member;
  return TRUE;
}

BOOL MapPoints(HDC hdc, POINT* points, int count, bool to_device) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if (count < 0 || (count > 0 && points == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Converts in place; a count of 0 succeeds, even with a null array.
  for (int i = 0; i < count; ++i) {
    points[i] = to_device ? platform::gdi::ToDevice(dc, points[i].x, points[i].y)
                          : platform::gdi::ToLogical(dc, points[i].x, points[i].y);
  }
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DcRecord::State::win_org, x, y, false, old);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* out) { return GetPoint(hdc, &DcRecord::State::win_org, out); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPoint(hdc, &DcRecord::State::win_org, dx, dy, true, old);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DcRecord::State::vp_org, x, y, false, old);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) { return GetPoint(hdc, &DcRecord::State::vp_org, out); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPoint(hdc, &DcRecord::State::vp_org, dx, dy, true, old);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  return SetExtent(hdc, &DcRecord::State::win_ext, x, y, old);
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out) { return GetExtent(hdc, &DcRecord::State::win_ext, out); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  return SetExtent(hdc, &DcRecord::State::vp_ext, x, y, old);
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) { return GetExtent(hdc, &DcRecord::State::vp_ext, out); }
BOOL LPtoDP(HDC hdc, POINT* points, int count) { return MapPoints(hdc, points, count, true); }
BOOL DPtoLP(HDC hdc, POINT* points, int count) { return MapPoints(hdc, points, count, false); }
