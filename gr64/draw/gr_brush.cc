// DrvRealizeBrush and the brush a drawing call sends. Hatches come from the
// generated hatch table; pattern bitmaps are read pixel by pixel through a
// checked view of their bits.
#include "gr64/draw/gr_brush.h"

#include <cstring>

#include "gr64/base/gr_ddi.h"
#include "gr64/draw/gr_hatch_table.h"
#include "gr64/draw/gr_temp_surface.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/base/last_error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace {

constexpr int kSide = kGrPatternSide;
constexpr size_t kOneBitRowBytes = 4;
constexpr size_t kColorRowBytes = 96;
constexpr uint32_t kWhite = 0xFFFFFF;
// Each hatch pixel covers this many pixels each way.
constexpr int kHatchScale = 4;
// An 8 x 8 one-bit pattern is doubled each way and tiled twice.
constexpr int kSmallSide = 8;

// A pattern bitmap's bits, top row first, checked against its size once so
// that every pixel read stays inside them.
class PatternView {
 public:
  bool Init(const SURFOBJ* so) {
    if (so == nullptr || so->pvScan0 == nullptr || so->sizlBitmap.cx < 1 || so->sizlBitmap.cy < 1)
      return false;
    const uint64_t bpp = platform::gdi::FormatBitsPerPixel(so->iBitmapFormat);
    const uint64_t row = bpp == 0 ? 0 : (uint64_t(so->sizlBitmap.cx) * bpp + 7) / 8;
    const uint64_t step = so->lDelta < 0 ? -int64_t{so->lDelta} : so->lDelta;
    // Rows wider than their step, or more rows than the bits hold, would be
    // read past the bitmap.
    if (step < row || step * uint64_t(so->sizlBitmap.cy) > so->cjBits) return false;
    so_ = so;
    return true;
  }
  LONG width() const { return so_->sizlBitmap.cx; }
  LONG height() const { return so_->sizlBitmap.cy; }
  ULONG format() const { return so_->iBitmapFormat; }
  const BYTE* Row(LONG y) const {
    return static_cast<const BYTE*>(so_->pvScan0) + ptrdiff_t{y} * so_->lDelta;
  }
  // The pixel at (x mod width, y mod height).
  const BYTE* Tile(int x, int y, int bytes_per_pixel) const {
    return Row(y % height()) + ptrdiff_t{x % width()} * bytes_per_pixel;
  }
  bool Bit(int x, int y) const {
    const int px = x % width();
    return (Row(y % height())[px >> 3] >> (7 - (px & 7)) & 1) != 0;
  }
  uint32_t Nibble(int x, int y) const {
    const int px = x % width();
    const BYTE b = Row(y % height())[px >> 1];
    return (px & 1) == 0 ? b >> 4 : b & 0x0F;
  }

 private:
  const SURFOBJ* so_ = nullptr;
};

uint32_t Translate(XLATEOBJ* xlate, uint32_t index) {
  return xlate != nullptr ? XLATEOBJ_iXlate(xlate, index) : index;
}

uint32_t Le24(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16; }

void SetBit(BYTE* bits, int x, int y) {
  bits[y * kOneBitRowBytes + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// A device colour 0x00RRGGBB stored blue, green, red.
void PutColor(BYTE* bits, int x, int y, uint32_t color) {
  BYTE* p = bits + y * kColorRowBytes + x * 3;
  p[0] = static_cast<BYTE>(color);
  p[1] = static_cast<BYTE>(color >> 8);
  p[2] = static_cast<BYTE>(color >> 16);
}

GrRealizedBrush* NewBrush(BRUSHOBJ* bo, ULONG bytes, uint16_t kind, int16_t bpp) {
  auto* brush = static_cast<GrRealizedBrush*>(BRUSHOBJ_pvAllocRbrush(bo, bytes));
  if (brush == nullptr) return nullptr;
  std::memset(brush, 0, bytes);
  brush->kind = kind;
  brush->bits_per_pixel = bpp;
  brush->pattern_size = kSide;
  return brush;
}

BOOL RealizeHatch(BRUSHOBJ* bo, XLATEOBJ* xlate, ULONG hatch) {
  GrRealizedBrush* brush = NewBrush(bo, kGrHatchBrushBytes, kGrBrushOneBit, 1);
  if (brush == nullptr) return FALSE;
  brush->first_color = xlate != nullptr ? XLATEOBJ_iXlate(xlate, 1) : 0;
  brush->second_color = xlate != nullptr ? XLATEOBJ_iXlate(xlate, 0) : kWhite;
  const uint8_t* cell = kGrHatchTable[hatch].rows;
  BYTE* bits = GrBrushBits(brush);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (cell[y / kHatchScale] >> (7 - x / kHatchScale) & 1) SetBit(bits, x, y);
  return TRUE;
}

// The 8 x 8 visual rows of a 24 bpp pattern, packed.
void Copy24(const PatternView& view, BYTE out[kSmallSide * kSmallSide * 3]) {
  for (int y = 0; y < kSmallSide; ++y)
    std::memcpy(out + y * kSmallSide * 3, view.Row(y), kSmallSide * 3);
}

bool IsSmall(const PatternView& view) {
  return view.width() == kSmallSide && view.height() == kSmallSide;
}

// One-bit brushes: a 1 bpp pattern (set bits mark its index-0 pixels), or
// a 24 bpp 8 x 8 one of two colours (set bits mark the first pixel's
// colour). An 8 x 8 pattern is doubled each way, the rest tiled.
BOOL RealizeOneBit(BRUSHOBJ* bo, const PatternView& view, XLATEOBJ* xlate, const BYTE* packed24) {
  GrRealizedBrush* brush = NewBrush(bo, kGrOneBitBrushBytes, kGrBrushOneBit, 1);
  if (brush == nullptr) return FALSE;
  BYTE* bits = GrBrushBits(brush);
  const int doubled = IsSmall(view) ? 2 : 1;
  if (packed24 != nullptr) {
    const uint32_t a = Le24(packed24);
    uint32_t b = 0;
    for (int i = 1; i < kSmallSide * kSmallSide; ++i)
      if (Le24(packed24 + 3 * i) != a) b = Le24(packed24 + 3 * i);
    brush->first_color = a;
    brush->second_color = b;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int px = x % 16 / 2, py = y % 16 / 2;
        if (Le24(packed24 + 3 * (py * kSmallSide + px)) == a) SetBit(bits, x, y);
      }
    return TRUE;
  }
  brush->first_color = xlate != nullptr ? XLATEOBJ_iXlate(xlate, 0) : 0;
  brush->second_color = xlate != nullptr ? XLATEOBJ_iXlate(xlate, 1) : kWhite;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int px = doubled == 2 ? x % 16 / 2 : x;
      const int py = doubled == 2 ? y % 16 / 2 : y;
      if (!view.Bit(px, py)) SetBit(bits, x, y);
    }
  return TRUE;
}

// 16 bpp as 5-5-5, each channel x 255 / 32 (white reads as 0xF7F7F7, as
// the printer has always received it).
uint32_t Color555(const BYTE* p) {
  const uint32_t v = p[0] | p[1] << 8;
  const uint32_t r = (v >> 10 & 0x1F) * 255 / 32;
  const uint32_t g = (v >> 5 & 0x1F) * 255 / 32;
  const uint32_t b = (v & 0x1F) * 255 / 32;
  return r << 16 | g << 8 | b;
}

// The pattern tiled by its own width and height; every format by its
// pixels, indices through the translation.
void TileColor(const PatternView& view, XLATEOBJ* xlate, BYTE* bits) {
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint32_t color = 0;
      switch (view.format()) {
        case BMF_4BPP:
          color = Translate(xlate, view.Nibble(x, y));
          break;
        case BMF_8BPP:
          color = Translate(xlate, *view.Tile(x, y, 1));
          break;
        case BMF_16BPP:
          color = Color555(view.Tile(x, y, 2));
          break;
        case BMF_24BPP:
          color = Le24(view.Tile(x, y, 3));
          break;
        case BMF_32BPP:
          color = Le24(view.Tile(x, y, 4));
          break;
        default:
          break;
      }
      PutColor(bits, x, y, color);
    }
}

BOOL RealizeColor(GrPdev* pdev, BRUSHOBJ* bo, SURFOBJ* pattern, const PatternView& view,
                  XLATEOBJ* xlate) {
  GrRealizedBrush* brush = NewBrush(bo, kGrColorBrushBytes, kGrBrushColor, 24);
  if (brush == nullptr) return FALSE;
  brush->first_color = 0;
  brush->second_color = kWhite;
  BYTE* bits = GrBrushBits(brush);
  const ULONG format = view.format();
  // Other formats than these have no colours the printer could take.
  if (format != BMF_4BPP && format != BMF_8BPP && format != BMF_16BPP && format != BMF_24BPP &&
      format != BMF_32BPP)
    return TRUE;
  if ((format == BMF_8BPP || format == BMF_24BPP) &&
      GrStretchBrushPattern(pdev, pattern, format == BMF_8BPP ? xlate : nullptr, bits))
    return TRUE;
  TileColor(view, xlate, bits);
  return TRUE;
}

}  // namespace

BOOL DrvRealizeBrush(BRUSHOBJ* bo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* /*mask*/,
                     XLATEOBJ* xlate, ULONG hatch) {
  GrPdev* pdev = GrPdevOfSurface(target);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bo == nullptr) return FALSE;
  if (hatch < HS_DDI_MAX) return RealizeHatch(bo, xlate, hatch);
  PatternView view;
  if (pattern == nullptr || !view.Init(pattern)) return FALSE;
  if (pattern->iBitmapFormat == BMF_1BPP) return RealizeOneBit(bo, view, xlate, nullptr);
  if (pattern->iBitmapFormat == BMF_24BPP && IsSmall(view)) {
    BYTE packed[kSmallSide * kSmallSide * 3];
    Copy24(view, packed);
    uint32_t colors[2];
    if (GrTwoColorPattern(packed, BMF_24BPP, colors)) return RealizeOneBit(bo, view, xlate, packed);
  }
  return RealizeColor(pdev, bo, pattern, view, xlate);
}

// All dithering is left to the engine's halftoning.
ULONG DrvDitherColor(DHPDEV /*dhpdev*/, ULONG /*mode*/, ULONG /*rgb*/, ULONG* /*dither*/) {
  return DCR_HALFTONE;
}

GrRealizedBrush* GrGetBrush(GrPdev* pdev, SURFOBJ* /*target*/, BRUSHOBJ* bo, const POINTL* origin) {
  if (bo == nullptr) return nullptr;
  GrRealizedBrush* brush = nullptr;
  if (bo->iSolidColor == kBrushNotSolid) {
    brush = static_cast<GrRealizedBrush*>(BRUSHOBJ_pvGetRbrush(bo));
    if (brush == nullptr) return nullptr;
    brush->origin_x = static_cast<int16_t>(origin != nullptr ? origin->x & 0xFF : 0);
    brush->origin_y = static_cast<int16_t>(origin != nullptr ? origin->y & 0xFF : 0);
  } else {
    brush = &pdev->solid_brush;
    brush->kind = kGrBrushSolid;
    brush->origin_x = 0;
    brush->origin_y = 0;
    brush->first_color = bo->iSolidColor;
    brush->second_color = kWhite;
    brush->bits_per_pixel = 0;
    brush->pattern_size = 0;
  }
  brush->host_icm = (bo->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
  return brush;
}

BOOL GrStretchBrushPattern(GrPdev* pdev, SURFOBJ* pattern, XLATEOBJ* xlate, BYTE* out) {
  const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
  if (w == kSmallSide && h == kSmallSide) return FALSE;
  const LONG side = w <= 2 ? 4 : w <= 4 ? 8 : w <= 10 ? 16 : kSide;
  HSURF handle = nullptr;
  SURFOBJ* temp = GrCreateTempSurface(pdev, &handle, side, side, BMF_24BPP);
  if (temp == nullptr) return FALSE;
  RECTL dest{0, 0, side, side};
  RECTL source{0, 0, w, h};
  if (!EngStretchBlt(temp, pattern, nullptr, nullptr, xlate, nullptr, nullptr, &dest, &source,
                     nullptr, COLORONCOLOR)) {
    GrReleaseTempSurface(temp, handle);
    return FALSE;
  }
  // The temporary surface is top-down: its rows are already the brush's.
  const auto* scan0 = static_cast<const BYTE*>(temp->pvScan0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      PutColor(out, x, y, Le24(scan0 + ptrdiff_t{y % side} * temp->lDelta + (x % side) * 3));
  GrReleaseTempSurface(temp, handle);
  return TRUE;
}

BOOL GrTwoColorPattern(const BYTE* bits, ULONG format, uint32_t colors[2]) {
  if (format != BMF_24BPP) return FALSE;
  const auto swapped = [&](int i) {
    const BYTE* p = bits + 3 * i;
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  colors[0] = swapped(0);
  colors[1] = 0;
  bool second = false;
  for (int i = 1; i < kSmallSide * kSmallSide; ++i) {
    const uint32_t c = swapped(i);
    if (c == colors[0] || (second && c == colors[1])) continue;
    if (second) return FALSE;
    colors[1] = c;
    second = true;
  }
  return TRUE;
}
