// The page's drawing-state caches: the ROP, background-mode, pattern and
// brush-colour records are written only when their value differs from the
// one last written on the page (GrDrawStateCaches in the device state,
// cleared at every page start). A cache changes only when its record was
// written; a record that cannot be written fails the call and leaves the
// cache as it was.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_STREAM_GR_STATE_CACHES_H_
#define GR64_STREAM_GR_STATE_CACHES_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"

// Drawing kinds of a brush state.
inline constexpr int16_t kGrDrawFill = 0;
inline constexpr int16_t kGrDrawStroke = 1;
inline constexpr int16_t kGrDrawText = 2;
inline constexpr int16_t kGrDrawStrokeFill = 3;
inline constexpr int16_t kGrDrawImage = 4;

// The colour state of one drawing call, built on the caller's stack.
struct GrBrushState {
  int16_t mix;        // 1-16, or 11 for source images
  int16_t back_mode;  // 1 transparent, 2 opaque
  uint32_t back_color;
  uint32_t fore_color;
  uint32_t third_color;  // pen colour of a stroke with a fill, else 0
  int16_t third_flag;    // 1: the third colour is sent
  int16_t drawing_kind;  // kGrDraw*
  uint32_t host_icm;     // 1: the colours were managed by the host
};

BOOL GrSetRop(GrPdev* pdev, uint8_t rop3);
BOOL GrSetBackMode(GrPdev* pdev, uint8_t mode);
// A pattern brush writes its pattern record at every call; a solid brush
// only after a different kind. Origins are remembered but not sent.
BOOL GrSetPattern(GrPdev* pdev, const GrRealizedBrush* brush);
// Compares the drawing kind, background mode, third-colour flag, both
// colours and (when flagged) the third colour; not the mix or host-ICM.
BOOL GrSetBrushColor(GrPdev* pdev, const GrBrushState* state);

// Mix code from the pair's low byte, background mode 1 when its high byte
// is 11 (else 2), third-colour flag 1 when `third_request` is 1. TRUE.
BOOL GrSetMixState(GrPdev* pdev, uint16_t mix_pair, GrBrushState* state, int third_request);
// Exchanges the low and the third byte.
void GrSwapRedBlue(uint32_t* color);
// Both colours, and the third when it is not 0.
void GrSwapStateColors(GrBrushState* state);

#endif  // GR64_STREAM_GR_STATE_CACHES_H_
