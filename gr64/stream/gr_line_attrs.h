// A stroke's line attributes in the printer's terms, as the line records
// carry them, and their making from the engine's LINEATTRS and transform.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_STREAM_GR_LINE_ATTRS_H_
#define GR64_STREAM_GR_LINE_ATTRS_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/path_types.h"

struct GrPdev;

struct GrLineAttrs {
  int16_t dash_unit;     // device pixels a bit of the dash mask, 1-255; 0 without dashes
  int16_t join;          // 0 round, 1 bevel, 2 miter
  int16_t cap;           // 0 round, 1 flat, 2 square
  int16_t width;         // device pixels, at least 1
  int16_t dash_offset;   // in bits of the mask
  uint32_t miter_limit;  // the limit x 256
  uint32_t dash_mask;    // bit 31 the first pixel; 0xFFFFFFFF solid
  uint32_t pen_color;    // device colour
};

// The transform's scale x 256: -1 for the identity, 0 for a scale whose
// two axes differ (at eighths), else the mean of |eM11| and |eM22| x 256.
// A rotation is taken through the same mean (a quarter turn gives 0); a
// transform the engine refuses gives 0.
int32_t GrXformScale(XFORMOBJ* xform);

// The line attributes of a stroke: width, join, cap, miter limit and the
// dash mask normalised to 32 bits. *geometric (when given) is 1 for a
// LA_GEOMETRIC line, else 0. FALSE for what the printer cannot draw: a
// geometric line under a non-uniform scale, a styled line wider than one
// pixel, geometric dashes whose unit passes 255 or that cannot be brought
// to 32 bits, or no memory for a geometric line's dash buffer. The same
// conditions leave a cosmetic line solid (its unit is capped at 255).
BOOL GrLineAttributes(GrPdev* pdev, const LINEATTRS* line, uint32_t pen_color, XFORMOBJ* xform,
                      GrLineAttrs* out, int* geometric);

#endif  // GR64_STREAM_GR_LINE_ATTRS_H_
