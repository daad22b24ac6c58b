// A stroke's line attributes in the printer's terms, as the line records
// carry them.
#ifndef GR64_GR_LINE_ATTRS_H_
#define GR64_GR_LINE_ATTRS_H_

#include <cstdint>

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

#endif  // GR64_GR_LINE_ATTRS_H_
