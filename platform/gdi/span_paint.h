// Private to the engine: painting pixels of a bitmap with a brush and a
// mix, the last step of the engine's own path drawing.
//
// The brush gives each pixel its pen value: a solid brush its colour; a
// pattern brush the pattern's pixel at the position relative to the brush
// origin (repeating), through the brush's translation when it has one; a
// hatch brush the 8 x 8 hatch of its style, whose line pixels are value 0
// and whose other pixels are value 1, each through the brush's
// translation. The foreground raster operation of the mix combines the
// pen value with the pixel; for the background pixels of a hatch the
// background one does (0 there means the foreground one).
//
// Pixels are written one at a time through ReadPixel/WritePixel; spans are
// the unit a blit-based painter would take over.
#ifndef PLATFORM_GDI_SPAN_PAINT_H_
#define PLATFORM_GDI_SPAN_PAINT_H_

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

// One raster operation (R2_ code) on a pen value and a target value.
TAVO_GDI_API ULONG ApplyRop2(ULONG rop2, ULONG pen, ULONG target);

class SpanPainter {
 public:
  // The brush must be one the engine made; the surface a bitmap. Clip
  // rectangles are in the surface's coordinates; the painter draws inside
  // their union (they must not overlap).
  SpanPainter(SURFOBJ* target, const BRUSHOBJ* brush, POINTL brush_origin, MIX mix,
              std::vector<RECTL> clip);
  ~SpanPainter();
  SpanPainter(const SpanPainter&) = delete;
  SpanPainter& operator=(const SpanPainter&) = delete;

  // False when the brush is not the engine's or its pattern is gone.
  bool ok() const { return ok_; }
  void PaintSpan(LONG y, LONG x0, LONG x1);
  void PaintPixel(LONG x, LONG y);

 private:
  void Paint(LONG x, LONG y);

  SURFOBJ* target_;
  BrushSpec spec_;
  SURFOBJ* pattern_ = nullptr;
  POINTL origin_;
  ULONG fore_;
  ULONG back_;
  std::vector<RECTL> clip_;
  bool ok_ = true;
};

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_SPAN_PAINT_H_
