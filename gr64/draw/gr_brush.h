// Realized brushes: the engine's pattern and hatch brushes as the printer's
// 32 x 32 patterns (one bit a pixel with two colours, or 24 bits a pixel),
// and the brush each drawing call sends (GrRealizedBrush, gr64/base/gr_pdev.h).
//
// A realized brush is a block the engine owns with its BRUSHOBJ
// (BRUSHOBJ_pvAllocRbrush): the 24-byte head, then the pattern (32 rows of
// 4 bytes, leftmost pixel in the high bit; or 32 rows of 96 bytes, blue,
// green, red). Patterns are read top row first through pvScan0 and lDelta,
// so a bottom-up pattern gives the brush of its top-down twin; every read
// of the pattern's bits stays inside its width, height and row size.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_DRAW_GR_BRUSH_H_
#define GR64_DRAW_GR_BRUSH_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"
#include "platform/gdi/surface_types.h"

// Block sizes asked of the engine for each kind of realized brush.
inline constexpr ULONG kGrOneBitBrushBytes = 156;
inline constexpr ULONG kGrColorBrushBytes = 3100;
inline constexpr ULONG kGrHatchBrushBytes = 1052;
// The pattern's side and its bytes.
inline constexpr int kGrPatternSide = 32;
inline constexpr size_t kGrOneBitPatternBytes = 128;
inline constexpr size_t kGrColorPatternBytes = 3072;

// Kinds of GrRealizedBrush.
inline constexpr uint16_t kGrBrushSolid = 0;
inline constexpr uint16_t kGrBrushOneBit = 2;
inline constexpr uint16_t kGrBrushColor = 3;

// The pattern bits behind a realized brush's head.
inline BYTE* GrBrushBits(GrRealizedBrush* brush) { return reinterpret_cast<BYTE*>(brush + 1); }

// The brush a drawing call sends: the realized pattern brush (origin the
// brush origin & 0xFF, (0, 0) without one) or the state's solid-brush slot
// filled from iSolidColor; null without a brush or when the realization
// fails. The brush's host-ICM flag follows BR_HOST_ICM.
GrRealizedBrush* GrGetBrush(GrPdev* pdev, SURFOBJ* target, BRUSHOBJ* brush, const POINTL* origin);

// An 8-bit or 24-bit pattern other than 8 x 8 stretched by the engine to a
// square of 4, 8, 16 or 32 pixels (by its width) and tiled into `pattern`
// (3072 bytes, top row first). FALSE for an 8 x 8 pattern, or when the
// temporary surface or the stretch fails: the caller then tiles it itself.
BOOL GrStretchBrushPattern(GrPdev* pdev, SURFOBJ* pattern, XLATEOBJ* xlate, BYTE* out);

// For a 24 bpp 8 x 8 pattern (the 192 bytes at `bits`): TRUE when it holds
// at most two colours, colour 0 the first pixel's, colour 1 the other (0
// when there is none), each as byte 0 << 16 | byte 1 << 8 | byte 2. FALSE
// for another format or a third colour.
BOOL GrTwoColorPattern(const BYTE* bits, ULONG format, uint32_t colors[2]);

#endif  // GR64_DRAW_GR_BRUSH_H_
