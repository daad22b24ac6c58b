/*
 * Filters drawing state on its way to the output stream: each cached setter compares the request
 * with the copy held in the device state and returns TRUE without a record when they match. A
 * clear valid flag makes the stored values meaningless and forces the record out. The remaining
 * functions touch no cache; they prepare the brush state that the colour setter later compares
 * byte for byte, so any red-blue swap has to come before that call.
 */
#include "gr64/stream/gr_state_caches.h"

#include "gr64/stream/gr_output_blocks.h"
#include "gr64/stream/gr_records.h"

BOOL GrSetRop(GrPdev* pdev, uint8_t rop3) {
  GrRopCache& c = pdev->caches.rop;
  if (c.valid && c.rop3 == rop3) return TRUE;
  if (GrEmitRop(&pdev->out, rop3) == nullptr) return FALSE;
  // The byte given, not the one written for 0xF0.
  c.rop3 = rop3;
  c.valid = 1;
  return TRUE;
}

BOOL GrSetBackMode(GrPdev* pdev, uint8_t mode) {
  GrBackModeCache& c = pdev->caches.back_mode;
  if (c.valid && c.mode == mode) return TRUE;
  if (GrEmitBackMode(&pdev->out, mode) == nullptr) return FALSE;
  c.mode = mode;
  c.valid = 1;
  return TRUE;
}

BOOL GrSetPattern(GrPdev* pdev, const GrRealizedBrush* brush) {
  if (brush == nullptr) return FALSE;
  GrPatternCache& c = pdev->caches.pattern;
  if (!c.valid) {
    // Valid is set only after both calls succeed, so a failed origin makes the next call send the
    // pattern again.
    if (GrEmitPattern(&pdev->out, brush) == nullptr || !GrWritePatternOrigin(brush)) return FALSE;
    c.kind = brush->kind;
    c.origin_x = brush->origin_x;
    c.origin_y = brush->origin_y;
    c.valid = 1;
    return TRUE;
  }
  // A pattern brush goes out at every use; a solid one after another kind.
  if (brush->kind != 0 || brush->kind != c.kind) {
    if (GrEmitPattern(&pdev->out, brush) == nullptr) return FALSE;
    // Stored before the origin step: if that fails, a retry with the same solid brush skips the
    // pattern and repeats only the origin.
    c.kind = brush->kind;
  }
  if (brush->origin_x == c.origin_x && brush->origin_y == c.origin_y) return TRUE;
  if (!GrWritePatternOrigin(brush)) return FALSE;
  c.origin_x = brush->origin_x;
  c.origin_y = brush->origin_y;
  return TRUE;
}

namespace {

bool SameColorState(const GrBrushColorCache& c, const GrBrushState& s) {
  // An unflagged third colour is ignored, so a leftover value there forces no new record.
  return c.drawing_kind == s.drawing_kind && c.back_mode == s.back_mode &&
         c.third_flag == s.third_flag && c.back_color == s.back_color &&
         c.fore_color == s.fore_color && (s.third_flag == 0 || c.third_color == s.third_color);
}

}  // namespace

BOOL GrSetBrushColor(GrPdev* pdev, const GrBrushState* state) {
  if (state == nullptr) return FALSE;
  GrBrushColorCache& c = pdev->caches.brush_color;
  if (c.valid && SameColorState(c, *state)) return TRUE;
  if (GrEmitBrushColor(&pdev->out, *state) == nullptr) return FALSE;
  c.back_mode = state->back_mode;
  c.third_flag = state->third_flag;
  c.back_color = state->back_color;
  c.fore_color = state->fore_color;
  c.third_color = state->third_color;
  c.drawing_kind = state->drawing_kind;
  c.host_icm = state->host_icm;
  c.valid = 1;
  return TRUE;
}

BOOL GrSetMixState(GrPdev*, uint16_t mix_pair, GrBrushState* state, int third_request) {
  state->mix = static_cast<int16_t>(mix_pair & 0xFF);
  // For example, 0x0B0D gives mix 13 and mode 1, while 0x0D0D gives mix 13 and mode 2.
  state->back_mode = (mix_pair >> 8) == 11 ? 1 : 2;
  state->third_flag = third_request == 1 ? 1 : 0;
  return TRUE;
}

void GrSwapRedBlue(uint32_t* color) {
  // 0x00112233 becomes 0x00332211; a second call restores it.
  const uint32_t c = *color;
  *color = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

void GrSwapStateColors(GrBrushState* state) {
  GrSwapRedBlue(&state->fore_color);
  GrSwapRedBlue(&state->back_color);
  if (state->third_color != 0) GrSwapRedBlue(&state->third_color);
}
