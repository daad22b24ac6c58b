// Private to the drawing layer: what a device context holds, and the
// helpers every drawing call shares (target, clip, colours, brushes).
#ifndef PLATFORM_GDI_DC_RECORD_H_
#define PLATFORM_GDI_DC_RECORD_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/path.h"

struct DcRecord {
  enum class Kind { kMemory, kWindow, kDisplay };
  // The state SaveDC keeps.
  struct State {
    platform::gdi::GdiObject* pen = nullptr;
    platform::gdi::GdiObject* brush = nullptr;
    platform::gdi::GdiObject* font = nullptr;
    platform::gdi::GdiObject* palette = nullptr;
    platform::gdi::GdiObject* bitmap = nullptr;  // memory contexts
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT align = 0;
    int stretch_mode = 1;  // BLACKONWHITE
    COLORREF dc_brush = 0xFFFFFF;
    COLORREF dc_pen = 0;
    POINT pos{};
    POINT brush_org{};
    std::optional<platform::gdi::Region> clip;  // device coordinates of the context
    // Logical to device: d = vp_org + (l - win_org) * vp_ext / win_ext.
    int map_mode = MM_TEXT;
    POINT win_org{};
    SIZE win_ext{1, 1};
    POINT vp_org{};
    SIZE vp_ext{1, 1};
  };

  uint32_t magic = 0;
  Kind kind = Kind::kMemory;
  HWND window = nullptr;
  bool whole_window = false;
  HSURF surface = nullptr;     // the bitmap drawn on
  HPALETTE palette = nullptr;  // its values' palette
  platform::gdi::PaletteInfo palette_info;
  HSURF own_surface = nullptr;  // a display context's own surface
  HPALETTE own_palette = nullptr;
  POINT origin{};                              // context (0, 0) on the surface
  platform::gdi::Region visible;               // surface coordinates
  std::optional<platform::gdi::Region> paint;  // BeginPaint's update rectangle, surface coords
  State st;
  std::vector<State> saved;
  bool realized = false;  // RealizePalette was called for the selected palette
  // A path being built between BeginPath and EndPath, and a finished one.
  PATHOBJ* path = nullptr;
  bool path_open = false;
  // The font realized for the selected one.
  FONTOBJ* font = nullptr;
  LOGFONTW font_for{};
  ULONG font_em = 0;
  bool font_valid = false;
  platform::gdi::EscapeHandler escape;
  bool recording = false;
  std::vector<std::string> record;
  // The texts drawn (TextOutW, ExtTextOutW, DrawTextW), while capturing,
  // and the capture's own bitmap, whatever the drawing selects meanwhile.
  bool capturing = false;
  std::vector<std::u16string> texts;
  HBITMAP capture_bitmap = nullptr;
};

namespace platform::gdi {

// The live context, or null with ERROR_INVALID_HANDLE.
DcRecord* LookupDc(HDC dc);
// A new context in the table with the stock objects selected.
DcRecord* NewDc(DcRecord::Kind kind);
// Frees a context's engine objects and removes it (no checks).
void FreeDc(DcRecord* dc);
// Points the context at a surface and sets its visible region (surface
// coordinates); refreshes the palette copy.
void SetTarget(DcRecord* dc, HSURF surface, HPALETTE palette, POINT origin, const Region& visible);

// The pixel value of a colour on the context's target.
ULONG PixelOf(const DcRecord* dc, COLORREF color);
// The colour a pixel value stands for.
COLORREF ColorOf(const DcRecord* dc, ULONG pixel);
// The clip of a drawing call in surface coordinates: the visible region,
// the paint rectangle and the clip region.
Region DrawRegion(const DcRecord* dc);
// The context's mapping: logical coordinates to device coordinates of the
// context (before its origin on the surface) and back, rounded half away
// from zero and held to LONG's range; lengths (their sizes, never
// negative) scaled without the origins.
bool IdentityMapping(const DcRecord* dc);
POINT ToDevice(const DcRecord* dc, LONG x, LONG y);
POINT ToLogical(const DcRecord* dc, LONG x, LONG y);
// A rectangle's corners mapped: with y upwards a rectangle whose top lies
// above its bottom comes out the right way up, one turned round stays
// empty.
RECT ToDeviceRect(const DcRecord* dc, const RECT& r);
RECT ToLogicalRect(const DcRecord* dc, const RECT& r);
LONG DeviceWidth(const DcRecord* dc, LONG logical);
LONG DeviceHeight(const DcRecord* dc, LONG logical);
LONG LogicalWidth(const DcRecord* dc, LONG device);
LONG LogicalHeight(const DcRecord* dc, LONG device);

// A rectangle of context device coordinates on the surface.
// Far coordinates stop at LONG's ends instead of wrapping round.
inline LONG OnSurface(LONG v, LONG origin) {
  const int64_t sum = static_cast<int64_t>(v) + origin;
  return static_cast<LONG>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}
inline RECTL ToSurface(const DcRecord* dc, LONG l, LONG t, LONG r, LONG b) {
  return RECTL{OnSurface(l, dc->origin.x), OnSurface(t, dc->origin.y), OnSurface(r, dc->origin.x),
               OnSurface(b, dc->origin.y)};
}
// An engine brush for a brush object on the context's target (null for a
// null brush or when memory runs out), with the translation it needs kept
// alive in *xlate.
struct EngineBrush {
  BRUSHOBJ* brush = nullptr;
  XLATEOBJ* xlate = nullptr;
  EngineBrush() = default;
  EngineBrush(const EngineBrush&) = delete;
  EngineBrush& operator=(const EngineBrush&) = delete;
  ~EngineBrush();
};
// A brush object (its DC_BRUSH colour from the context); false for a null
// brush (*none set) or when memory runs out.
bool MakeBrush(const DcRecord* dc, const GdiObject* brush, EngineBrush* out, bool* none);
bool SolidBrush(const DcRecord* dc, COLORREF color, EngineBrush* out);
// The selected pen, with the DC pen's colour.
void CurrentPen(const DcRecord* dc, LOGPEN* effective);

// Records a drawing call when recording is on.
void Record(DcRecord* dc, const std::string& line);

// The locked target of a call, unlocked on destruction.
class LockedTarget {
 public:
  explicit LockedTarget(const DcRecord* dc);
  ~LockedTarget();
  LockedTarget(const LockedTarget&) = delete;
  LockedTarget& operator=(const LockedTarget&) = delete;
  SURFOBJ* get() const { return so_; }

 private:
  SURFOBJ* so_ = nullptr;
};

// An engine clip over a region, deleted on destruction.
class ScopedClip {
 public:
  explicit ScopedClip(const Region& region) : clip_(CreateClipObj(&region)) {}
  ~ScopedClip() {
    if (clip_ != nullptr) DeleteClipObj(clip_);
  }
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;
  CLIPOBJ* get() const { return clip_; }

 private:
  CLIPOBJ* clip_;
};

// The engine's blit of a ROP3 with the context's brush onto a context
// rectangle, through its clip (the common road of PatBlt, FillRect and
// friends). A null brush with a ROP that reads the pattern draws nothing.
bool PatternBlit(DcRecord* dc, const RECT& rect, const GdiObject* brush, BYTE rop3);

// Fonts: the realized font of the context's selected font (made on first
// use); null with ERROR_... when the machine has no fonts.
FONTOBJ* ContextFont(DcRecord* dc);
// Drops the context's realized font.
void DropContextFont(DcRecord* dc);

// A new bitmap with a DIB's format and colours over zeroed bits of its own.
struct DibLayout;
GdiObject* NewDibObject(const DibLayout& layout, const DcRecord* dc);

// Whether the display is a palette display (fact DisplayBpp 8).
bool PaletteDisplay();
// The display's surface format and palette for a new surface of the
// display (32-bit BGR, or 8-bit over the system palette).
HPALETTE NewDisplayPalette(ULONG* bpp);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DC_RECORD_H_
