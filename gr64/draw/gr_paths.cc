/*
 * Sends path fills and strokes as output records: the drawing state first, then the path in a mode
 * that names the operation. The fill, stroke and combined calls each pass the preamble gate, then
 * set the brush pattern, background mode, raster operation, clip and brush colour before the
 * path's records. Paths with too many curves and certain rotated pens go to the engine instead.
 * The combined call falls back to a separate fill and stroke for patterned brushes and for some
 * pens and oversized paths.
 */
#include "gr64/draw/gr_paths.h"

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/draw/gr_brush.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_line_attrs.h"
#include "gr64/stream/gr_path_encode.h"
#include "gr64/stream/gr_records.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/base/last_error.h"
#include "platform/gdi/path_draw.h"
#include "platform/gdi/xform.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
const BOOL kDdiError = static_cast<BOOL>(DDI_ERROR);

// The path calls' preamble: DDI_ERROR for an invalid state, TRUE when the
// device skips drawing, FALSE after an output failure; else 0 and *pdev.
enum class Gate { kDraw, kAnswer };
Gate Preamble(SURFOBJ* so, GrPdev** pdev, BOOL* answer) {
  *pdev = GrPdevOfSurface(so);
  if (!GrIsValidPdev(*pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    *answer = kDdiError;
    return Gate::kAnswer;
  }
  switch (GrDrawingPreamble(*pdev)) {
    case GrDrawGate::kSkip:
      *answer = TRUE;
      return Gate::kAnswer;
    case GrDrawGate::kFail:
      *answer = FALSE;
      return Gate::kAnswer;
    case GrDrawGate::kDraw:
      break;
  }
  return Gate::kDraw;
}

// The brush of the call and its pattern record; null sets the error the
// callers answer DDI_ERROR with.
GrRealizedBrush* SetUpBrush(GrPdev* pdev, SURFOBJ* so, BRUSHOBJ* brush, POINTL* origin) {
  // A null brush ends here too, since GrGetBrush answers null for it. For a solid brush the result
  // is the single slot in the device state, which the next solid brush overwrites, so its values
  // must be read before then.
  GrRealizedBrush* b = GrGetBrush(pdev, so, brush, origin);
  if (b == nullptr || !GrSetPattern(pdev, b)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return b;
}

// A pen the line attributes refused only because a rotation averaged its
// axes to nothing: the engine can still stroke it.
bool RotatedPen(XFORMOBJ* xform) {
  XFORML m{};
  return XFORMOBJ_iGetXform(xform, &m) == GX_GENERAL && GrXformScale(xform) == 0;
}

bool IsPatternBrush(const BRUSHOBJ* brush) {
  return brush != nullptr && brush->iSolidColor == kBrushNotSolid;
}

}  // namespace

BOOL GrPathFitsRecords(const GrPdev* pdev, const PATHOBJ* path) {
  // The limit counts only while large_path is set, and a path with exactly kGrLargePathCurves
  // curves still fits.
  return !(pdev->large_path != 0 && path->cCurves > kGrLargePathCurves);
}

BOOL GrFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                MIX mix, FLONG options) {
  GrPdev* pdev = nullptr;
  BOOL answer = FALSE;
  if (Preamble(so, &pdev, &answer) == Gate::kAnswer) return answer;
  GrRealizedBrush* b = SetUpBrush(pdev, so, brush, brush_origin);
  if (b == nullptr) return kDdiError;
  GrBrushState st{};
  GrSetMixState(pdev, static_cast<uint16_t>(mix), &st, 0);
  st.fore_color = b->first_color;
  st.back_color = b->second_color;
  GrSwapStateColors(&st);
  st.drawing_kind = kGrDrawFill;
  st.host_icm = b->host_icm;
  if (!GrSetBrushColor(pdev, &st)) return FALSE;
  // Each pixel of a colour pattern brings its own 24-bit colour, so such a brush is sent as opaque
  // whatever the mix says. One-bit and solid brushes follow the mix's background mode.
  const uint8_t back =
      b->kind == kGrBrushColor ? kGrBackOpaque : static_cast<uint8_t>(st.back_mode);
  if (!GrSetBackMode(pdev, back) || !GrSetRop(pdev, GrMixToRop3(static_cast<uint32_t>(st.mix))))
    return FALSE;
  // An answer of 0 means that no clip is in force and is no error, so only kGrClipFailed stops the
  // call.
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  const uint8_t mode = (options & FP_WINDINGMODE) ? kGrPathFillWinding : kGrPathFillAlternate;
  // An oversized path goes to the engine with the caller's own arguments, after the state above
  // has been set.
  if (!GrPathFitsRecords(pdev, path))
    return EngFillPath(so, path, clip, brush, brush_origin, mix, options);
  return GrEnumPathRecords(pdev, path, mode) != nullptr ? TRUE : FALSE;
}

BOOL GrStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* pen,
                  POINTL* brush_origin, LINEATTRS* line, MIX mix) {
  GrPdev* pdev = nullptr;
  BOOL answer = FALSE;
  if (Preamble(so, &pdev, &answer) == Gate::kAnswer) return answer;
  // The line attributes below take a single colour from the pen, which a patterned pen does not
  // have.
  if (pen == nullptr || line == nullptr || IsPatternBrush(pen)) return FALSE;
  GrLineAttrs attrs{};
  int geometric = 0;
  // `geometric` is read even after a refusal: it decides whether the pen may still go to the
  // engine or the call simply fails.
  if (!GrLineAttributes(pdev, line, pen->iSolidColor, xform, &attrs, &geometric)) {
    // The printer's width would be lost under a rotation; the engine's is not.
    if (geometric && RotatedPen(xform))
      return EngStrokePath(so, path, clip, xform, pen, brush_origin, line, mix);
    return FALSE;
  }
  if (!GrSetLineAttributes(pdev, attrs)) return FALSE;
  // The pen is known to be solid here, so this fills the solid slot. Only its host-ICM flag is
  // used below; the stroke colour comes from the line attributes.
  GrRealizedBrush* b = SetUpBrush(pdev, so, pen, brush_origin);
  if (b == nullptr) return kDdiError;
  GrBrushState st{};
  GrSetMixState(pdev, static_cast<uint16_t>(mix), &st, 0);
  if (!GrSetBackMode(pdev, static_cast<uint8_t>(st.back_mode)) ||
      !GrSetRop(pdev, GrMixToRop3(static_cast<uint32_t>(st.mix))))
    return FALSE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  st.fore_color = attrs.pen_color;
  st.back_color = kWhite;
  GrSwapStateColors(&st);
  st.drawing_kind = kGrDrawStroke;
  st.host_icm = b->host_icm;
  if (!GrSetBrushColor(pdev, &st)) return FALSE;
  // Only a geometric pen hands an oversized path to the engine. With any other pen the path goes
  // out as records whatever its size.
  if (geometric && !GrPathFitsRecords(pdev, path))
    return EngStrokePath(so, path, clip, xform, pen, brush_origin, line, mix);
  return GrEnumPathRecords(pdev, path, kGrPathStroke) != nullptr ? TRUE : FALSE;
}

int GrFillThenStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* pen,
                         LINEATTRS* line, BRUSHOBJ* fill, POINTL* brush_origin, MIX mix,
                         FLONG options) {
  // An answer of 0 from the fill stops the stroke. Each half runs its own preamble and sets its
  // own brush, mix and colours, so nothing has to be carried over between them.
  if (GrFillPath(so, path, clip, fill, brush_origin, mix, options) == 0) return 0;
  return GrStrokePath(so, path, clip, xform, pen, brush_origin, line, mix) != 0 ? 1 : 0;
}

BOOL DrvFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                 MIX mix, FLONG options) {
  return GrFillPath(so, path, clip, brush, brush_origin, mix, options);
}

BOOL DrvStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brush_origin, LINEATTRS* line, MIX mix) {
  return GrStrokePath(so, path, clip, xform, brush, brush_origin, line, mix);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* pen,
                          LINEATTRS* line, BRUSHOBJ* fill, POINTL* brush_origin, MIX mix,
                          FLONG options) {
  GrPdev* pdev = nullptr;
  BOOL answer = FALSE;
  if (Preamble(so, &pdev, &answer) == Gate::kAnswer) return answer;
  if (pen == nullptr || line == nullptr || fill == nullptr) return FALSE;
  // Used only before this call sets any state of its own, because both halves set up everything
  // anew. The answer is TRUE only when neither half answers 0.
  const auto separately = [&] {
    return GrFillThenStrokePath(so, path, clip, xform, pen, line, fill, brush_origin, mix,
                                options) == 1
               ? TRUE
               : FALSE;
  };
  // Past this line both brushes are solid, so one colour each describes the fill and the pen.
  if (IsPatternBrush(fill) || IsPatternBrush(pen)) return separately();
  GrLineAttrs attrs{};
  int geometric = 0;
  if (!GrLineAttributes(pdev, line, pen->iSolidColor, xform, &attrs, &geometric)) {
    // As a stroke alone: the fill, then the pen through the engine.
    if (geometric && RotatedPen(xform)) return separately();
    return FALSE;
  }
  // For such a pen GrFillPath gives the oversized path to the engine, while GrStrokePath still
  // sends it as records. An oversized path that gets past this line therefore has a geometric pen.
  if (!geometric && !GrPathFitsRecords(pdev, path)) return separately();
  if (!GrSetLineAttributes(pdev, attrs)) return FALSE;
  GrRealizedBrush* b = SetUpBrush(pdev, so, fill, brush_origin);
  if (b == nullptr) return kDdiError;
  GrBrushState st{};
  GrSetMixState(pdev, static_cast<uint16_t>(mix), &st, 1);
  const uint8_t back =
      b->kind == kGrBrushColor ? kGrBackOpaque : static_cast<uint8_t>(st.back_mode);
  if (!GrSetBackMode(pdev, back) || !GrSetRop(pdev, GrMixToRop3(static_cast<uint32_t>(st.mix))))
    return FALSE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  // The fill's colours take the first two places, so the pen's colour travels in the third, with
  // third_flag set beside it. The stroke call, having no fill, puts the pen's colour in fore_color
  // instead.
  st.fore_color = b->first_color;
  st.back_color = b->second_color;
  st.third_color = attrs.pen_color;
  st.third_flag = 1;
  GrSwapStateColors(&st);
  st.drawing_kind = kGrDrawStrokeFill;
  st.host_icm = b->host_icm;
  if (!GrSetBrushColor(pdev, &st)) return FALSE;
  const uint8_t mode =
      (options & FP_WINDINGMODE) ? kGrPathStrokeFillWinding : kGrPathStrokeFillAlternate;
  if (!GrPathFitsRecords(pdev, path))
    return EngStrokeAndFillPath(so, path, clip, xform, pen, line, fill, brush_origin, mix, options);
  return GrEnumPathRecords(pdev, path, mode) != nullptr ? TRUE : FALSE;
}
