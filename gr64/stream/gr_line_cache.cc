// The line-attribute cache: the four line records go out when their values
// differ from what the page last received.
#include "gr64/stream/gr_records.h"

namespace {

// Cap and join codes 1 and 2 go out as they are, anything else as 0.
uint8_t LineCode(int16_t code) { return code == 1 || code == 2 ? static_cast<uint8_t>(code) : 0; }

}  // namespace

BOOL GrSetLineAttributes(GrPdev* pdev, const GrLineAttrs& a) {
  GrOutputContext* out = &pdev->out;
  GrLineCache& c = pdev->caches.line;
  const uint8_t offset = static_cast<uint8_t>(a.dash_offset);
  if (!c.valid) {
    if (!GrEmitLineWidthDash(out, static_cast<uint16_t>(a.width), a.dash_mask,
                             static_cast<uint8_t>(a.dash_unit)) ||
        !GrEmitDashOffset(out, offset) || !GrEmitLineCap(out, LineCode(a.cap)) ||
        !GrEmitLineJoin(out, LineCode(a.join), a.miter_limit))
      return FALSE;
    c.width = a.width;
    c.dash_mask = a.dash_mask;
    c.dash_unit = a.dash_unit;
    c.dash_offset = offset;
    c.cap = a.cap;
    c.join = a.join;
    c.miter_limit = a.miter_limit;
    c.valid = 1;
    return TRUE;
  }
  if (c.width != a.width || c.dash_mask != a.dash_mask || c.dash_unit != a.dash_unit) {
    if (!GrEmitLineWidthDash(out, static_cast<uint16_t>(a.width), a.dash_mask,
                             static_cast<uint8_t>(a.dash_unit)))
      return FALSE;
    c.width = a.width;
    c.dash_mask = a.dash_mask;
    c.dash_unit = a.dash_unit;
  }
  // The cache holds the byte sent, compared with the whole offset: an offset
  // above 255 goes out (as its low byte) at every call.
  if (c.dash_offset != a.dash_offset) {
    if (!GrEmitDashOffset(out, offset)) return FALSE;
    c.dash_offset = offset;
  }
  if (c.cap != a.cap) {
    if (!GrEmitLineCap(out, LineCode(a.cap))) return FALSE;
    c.cap = a.cap;
  }
  if (c.join != a.join || c.miter_limit != a.miter_limit) {
    if (!GrEmitLineJoin(out, LineCode(a.join), a.miter_limit)) return FALSE;
    c.join = a.join;
    c.miter_limit = a.miter_limit;
  }
  return TRUE;
}
