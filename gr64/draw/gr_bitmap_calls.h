// The engine's four bitmap calls (DrvBitBlt, DrvStretchBlt,
// DrvStretchBltROP, DrvCopyBits, declared in gr64/base/gr_ddi.h) and their
// helpers. In image-print mode the engine draws and the band copy carries
// the result; in vector mode each call becomes state records and images.
#ifndef GR64_DRAW_GR_BITMAP_CALLS_H_
#define GR64_DRAW_GR_BITMAP_CALLS_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/rop.h"

// The mix codes (1-16) of a ROP4's two brush-only ROP3s, background code
// in the high byte; a ROP3 that reads the source gives 0.
uint16_t GrRop4ToMixPair(ROP4 rop4);

// The colour adjustment used when the engine halftones and the caller gave
// none: neutral gammas and references, nothing else.
const COLORADJUSTMENT& GrDefaultColorAdjustment();

#endif  // GR64_DRAW_GR_BITMAP_CALLS_H_
