// The bitmap calls: which records go first, in which order, and whether
// the engine or the driver draws.
#include "gr64/draw/gr_bitmap_calls.h"

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/draw/gr_bitmaps.h"
#include "gr64/draw/gr_brush.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/draw/gr_paths.h"
#include "gr64/stream/gr_records.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_clip.h"
#include "platform/gdi/stretch.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int16_t kMixSource = 11;  // leave the destination: the source image's mix
constexpr uint8_t kSrcCopy = 0xCC;

// The low byte of a ROP4 is the foreground ROP3, the high byte the background one: 0xAACC has 0xCC
// in front and 0xAA behind.
uint8_t Fore(ROP4 rop4) { return static_cast<uint8_t>(rop4); }
// Mode 1 when the background ROP3 is 0xAA, which leaves the destination alone, otherwise 2: 0xAACC
// gives 1, 0xCCCC gives 2.
uint8_t BackModeOf(ROP4 rop4) { return (rop4 & 0xFF00) == 0xAA00 ? 1 : 2; }

// The ROP3 of a source image: 0xCC for 0xCCAA without a mask (there is
// nothing to leave the destination for), else the foreground ROP3.
uint8_t SourceRop3(ROP4 rop4, const SURFOBJ* mask) {
  return rop4 == 0xCCAA && mask == nullptr ? kSrcCopy : Fore(rop4);
}

// The pattern and colours of a call with a source: the brush's colours,
// both white without one.
bool SetSourceBrush(GrPdev* pdev, SURFOBJ* target, BRUSHOBJ* brush, POINTL* origin,
                    GrBrushState* state) {
  // Set before the early returns, so the state has defined colours with no brush or with one that
  // cannot be realized. Neither case is a failure here; only a pattern that cannot be set is.
  state->back_color = state->fore_color = kWhite;
  if (brush == nullptr) return true;
  GrRealizedBrush* realized = GrGetBrush(pdev, target, brush, origin);
  if (realized == nullptr) return true;
  if (!GrSetPattern(pdev, realized)) return false;
  state->back_color = realized->second_color;
  state->fore_color = realized->first_color;
  return true;
}

uint32_t BrushHostIcm(const BRUSHOBJ* brush) {
  return brush != nullptr && (brush->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
}

// The colour record of an image call: kind 4, colours swapped to the
// record's order.
bool SetImageColors(GrPdev* pdev, GrBrushState* state, const BRUSHOBJ* brush) {
  state->third_color = 0;
  state->third_flag = 0;
  // Swaps what is already in the state, so the callers must have run SetSourceBrush before this
  // function.
  GrSwapStateColors(state);
  state->drawing_kind = kGrDrawImage;
  state->host_icm = BrushHostIcm(brush);
  return GrSetBrushColor(pdev, state) != FALSE;
}

// Sets pattern, back mode, ROP, colours and clip before the image, which is drawn under them. The
// first step that fails ends the call, and no image is sent.
BOOL SourceBitBlt(GrPdev* pdev, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                  XLATEOBJ* xlate, RECTL* target_rect, POINTL* source_point, POINTL* mask_point,
                  BRUSHOBJ* brush, POINTL* brush_origin, ROP4 rop4) {
  GrBrushState state{};
  state.mix = kMixSource;
  if (!SetSourceBrush(pdev, target, brush, brush_origin, &state)) return FALSE;
  state.back_mode = BackModeOf(rop4);
  if (!GrSetBackMode(pdev, static_cast<uint8_t>(state.back_mode))) return FALSE;
  if (!GrSetRop(pdev, SourceRop3(rop4, mask))) return FALSE;
  if (!SetImageColors(pdev, &state, brush)) return FALSE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  return GrBltImage(pdev, xlate, source, brush_origin, target_rect, source_point, mask, mask_point,
                    rop4);
}

// A fill under a clip of more than the records take becomes span lists;
// true when it was written that way.
bool FilledAsSpans(GrPdev* pdev, CLIPOBJ* clip, const RECTL& target) {
  // Only a complex clip can hold a path too large for the records; other clips go the normal way.
  if (pdev->large_path == 0 || clip == nullptr || clip->iDComplexity != DC_COMPLEX) return false;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return false;
  bool done = false;
  // The clip is lifted first, because the spans already follow its shape. If the spans fail, the
  // answer is false and the caller sets the clip again and sends the plain rectangle.
  if (!GrPathFitsRecords(pdev, path) && GrSetupClip(pdev, nullptr, nullptr) == 0)
    done = GrFillClipSpans(pdev, clip, target) != nullptr;
  // The path from CLIPOBJ_ppoGetPath belongs to the caller, so it is deleted whether or not the
  // spans were written.
  EngDeletePath(path);
  return done;
}

BOOL BrushBitBlt(GrPdev* pdev, SURFOBJ* target, CLIPOBJ* clip, RECTL* target_rect, BRUSHOBJ* brush,
                 POINTL* brush_origin, ROP4 rop4) {
  const uint8_t fore = Fore(rop4);
  GrRealizedBrush* realized = nullptr;
  // Black (0x00) and white (0xFF) do not depend on a brush, so a solid one is made up in the
  // device state, and a brush passed by the caller is not used for the pattern.
  if (fore == 0x00 || fore == 0xFF) {
    realized = &pdev->solid_brush;
    *realized = GrRealizedBrush{};
    realized->first_color = fore == 0x00 ? 0 : kWhite;
    realized->second_color = kWhite;
  } else if (fore == 0x55 && brush == nullptr) {
    // 0x55 inverts the destination and needs no pattern, so a missing brush is replaced by a white
    // one.
    realized = &pdev->solid_brush;
    *realized = GrRealizedBrush{};
    realized->first_color = realized->second_color = kWhite;
  } else if (brush != nullptr) {
    realized = GrGetBrush(pdev, target, brush, brush_origin);
  }
  // Other ROPs need a real brush: 0xF0 or 0x5A without one ends here with FALSE.
  if (realized == nullptr || !GrSetPattern(pdev, realized)) return FALSE;
  GrBrushState state{};
  // Runs before the back mode and ROP are sent, since both are taken from the state it is given.
  // 0xF0F0 arrives here as the pair 0x0D0D.
  GrSetMixState(pdev, GrRop4ToMixPair(rop4), &state, 0);
  state.fore_color = realized->first_color;
  state.back_color = realized->second_color;
  state.third_color = 0;
  state.third_flag = 0;
  state.drawing_kind = kGrDrawFill;
  state.host_icm = BrushHostIcm(brush);
  GrSwapStateColors(&state);
  if (!GrSetBrushColor(pdev, &state)) return FALSE;
  if (!GrSetBackMode(pdev, static_cast<uint8_t>(state.back_mode))) return FALSE;
  // Decision kept: the printer reads mix 1 as ROP 0xFF (see GrMixToRop3).
  if (!GrSetRop(pdev, GrMixToRop3(static_cast<uint32_t>(state.mix)))) return FALSE;
  // Tried before the clip is set up, because the span route works with no clip in force.
  if (FilledAsSpans(pdev, clip, *target_rect)) return TRUE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  return GrEmitRect(&pdev->out, *target_rect, *target_rect, 1) != nullptr ? TRUE : FALSE;
}

// False for null as well as for a device surface, which has no pixels the module could read.
bool PlainBitmap(const SURFOBJ* so) { return so != nullptr && so->iType == STYPE_BITMAP; }
bool EngineHalftones(const GrPdev* pdev) { return pdev->color_process == 1 && pdev->color == 1; }

}  // namespace

// Turns each ROP3 of the ROP4 into a mix code and keeps its position: 0xAAF0 becomes 0x0B0D, as
// 0xAA is the eleventh entry and 0xF0 the thirteenth.
uint16_t GrRop4ToMixPair(ROP4 rop4) {
  // The sixteen brush-only ROP3s in mix-code order: code = index + 1.
  static constexpr uint8_t kMixRops[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                           0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  auto code = [](uint8_t rop3) -> uint16_t {
    for (uint16_t i = 0; i < 16; ++i)
      if (kMixRops[i] == rop3) return static_cast<uint16_t>(i + 1);
    // A ROP3 that involves a source, such as 0xCC, is not in the table and gives 0, which is no
    // mix code.
    return 0;
  };
  return static_cast<uint16_t>(code(static_cast<uint8_t>(rop4 >> 8)) << 8 |
                               code(static_cast<uint8_t>(rop4)));
}

const COLORADJUSTMENT& GrDefaultColorAdjustment() {
  // The neutral adjustment: 10000 is a gamma of 1.0 for each colour and, further on, the full
  // white reference; the zeros change nothing.
  static constexpr COLORADJUSTMENT kDefault{
      sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  return kDefault;
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* target_rect, POINTL* source_point, POINTL* mask_point, BRUSHOBJ* brush,
               POINTL* brush_origin, ROP4 rop4) {
  GrPdev* pdev = GrPdevOfSurface(target);
  if (BOOL answer; GrDrawingAnswered(pdev, &answer)) return answer;
  if (pdev->image_print != 0)
    return EngBitBlt(target, source, mask, clip, xlate, target_rect, source_point, mask_point,
                     brush, brush_origin, rop4);
  // 0xAA in both bytes leaves every pixel as it is, so the call succeeds with no record written.
  if (rop4 == 0xAAAA) return TRUE;
  if (target_rect == nullptr) return FALSE;
  // A source is ignored when the foreground ROP is plain black or white: 0x0000 with a source is
  // sent as a filled rectangle and its image is not transferred.
  if (source != nullptr && Fore(rop4) != 0x00 && Fore(rop4) != 0xFF)
    return SourceBitBlt(pdev, target, source, mask, clip, xlate, target_rect, source_point,
                        mask_point, brush, brush_origin, rop4);
  return BrushBitBlt(pdev, target, clip, target_rect, brush, brush_origin, rop4);
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* target_rect,
                   RECTL* source_rect, POINTL* mask_point, ULONG mode) {
  GrPdev* pdev = GrPdevOfSurface(target);
  if (BOOL answer; GrDrawingAnswered(pdev, &answer)) return answer;
  if (pdev->image_print != 0)
    return EngStretchBlt(target, source, mask, clip, xlate, ca, halftone_origin, target_rect,
                         source_rect, mask_point, EngineHalftones(pdev) ? HALFTONE : mode);
  // The module has to read the pixels itself from here on, so a missing source or a device surface
  // is refused.
  if (!PlainBitmap(source)) return FALSE;
  if (pdev->engine_halftone != 0 && EngineHalftones(pdev)) {
    // A local copy, because the engine call takes a pointer to writable data and the shared
    // default is constant.
    COLORADJUSTMENT fallback = GrDefaultColorAdjustment();
    return EngStretchBlt(target, source, mask, clip, xlate, ca != nullptr ? ca : &fallback,
                         halftone_origin, target_rect, source_rect, mask_point, HALFTONE);
  }
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  if (!GrSetRop(pdev, kSrcCopy)) return FALSE;
  // This call brings no ROP4 of its own, so one is supplied: 0xCCAA with a mask, plain copy 0xCCCC
  // without.
  return GrStretchImage(pdev, xlate, source, ca, halftone_origin, target_rect, source_rect, mask,
                        mask_point, mask != nullptr ? 0xCCAA : 0xCCCC);
}

// Has no banding branch, unlike DrvStretchBlt: GrSurfaceHooks gives a banding surface 0xB, which
// lacks the 0x2000 hook that leads here. The halftone origin also serves as the brush origin.
BOOL DrvStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT* ca, POINTL* halftone_origin,
                      RECTL* target_rect, RECTL* source_rect, POINTL* mask_point, ULONG /*mode*/,
                      BRUSHOBJ* brush, DWORD rop4) {
  GrPdev* pdev = GrPdevOfSurface(target);
  if (BOOL answer; GrDrawingAnswered(pdev, &answer)) return answer;
  if (!PlainBitmap(source)) return FALSE;
  GrBrushState state{};
  state.mix = kMixSource;
  state.back_mode = BackModeOf(rop4);
  if (!GrSetBackMode(pdev, static_cast<uint8_t>(state.back_mode))) return FALSE;
  if (!SetSourceBrush(pdev, target, brush, halftone_origin, &state)) return FALSE;
  if (!SetImageColors(pdev, &state, brush)) return FALSE;
  if (!GrSetRop(pdev, SourceRop3(rop4, mask))) return FALSE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  return GrStretchImage(pdev, xlate, source, ca, halftone_origin, target_rect, source_rect, mask,
                        mask_point, rop4);
}

// The source is tested before the target on purpose. A copy from the device surface into a bitmap
// has a target that is no device surface, and the later test would refuse it instead of filling it
// with white.
BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                 RECTL* target_rect, POINTL* source_point) {
  // A copy out of the device surface: the driver keeps no pixels, so white.
  if (!PlainBitmap(source)) return EngEraseSurface(target, target_rect, 0xFFFFFFFF);
  if (target == nullptr || target->iType != STYPE_DEVICE) return FALSE;
  GrPdev* pdev = GrPdevOfSurface(target);
  if (BOOL answer; GrDrawingAnswered(pdev, &answer)) return answer;
  if (!GrSetRop(pdev, kSrcCopy)) return FALSE;
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;
  // No mask or ROP4 is passed on; the plain copy ROP set above applies to the whole rectangle.
  return GrCopyBitsToImage(pdev, xlate, source, source_point, target_rect);
}
