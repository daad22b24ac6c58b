// Private to the engine: painting pixels of a bitmap with a brush and a
// mix, the last step of the engine's own path drawing.
//
// The brush gives each pixel its pen value as the engine's blits realize
// it (RealizeForEngine, brush.h): a solid brush its colour, a pattern or
// hatch brush its period of values repeated from the brush origin. The
// foreground raster operation of the mix combines the pen value with the
// pixel; for the pixels between a hatch's lines the background one does
// (0 there means the foreground one).
//
// Pixels are written one at a time through ReadPixel/WritePixel; spans are
// the unit a blit-based painter would take over.
#ifndef PLATFORM_GDI_SPAN_PAINT_H_
#define PLATFORM_GDI_SPAN_PAINT_H_

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/device_info.h"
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
  SpanPainter(const SpanPainter&) = delete;
  SpanPainter& operator=(const SpanPainter&) = delete;

  // False when the brush is not the engine's, its pattern is gone or the
  // mix is not a pair of the sixteen operations.
  bool ok() const { return ok_; }
  void PaintSpan(LONG y, LONG x0, LONG x1);
  void PaintPixel(LONG x, LONG y);

 private:
  void Paint(LONG x, LONG y);

  SURFOBJ* target_;
  EnginePattern pattern_;
  bool hatch_ = false;
  BYTE hatch_rows_[8] = {};  // a hatch brush's lines
  POINTL origin_;
  ULONG fore_;
  ULONG back_;
  std::vector<RECTL> clip_;
  bool ok_ = true;
};

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_SPAN_PAINT_H_
