// Brushes: the engine's BRUSHOBJ and the driver's realization of it.
//
// A solid brush carries its colour in iSolidColor; a pattern or hatch brush
// has iSolidColor kBrushNotSolid and is realized by the device of the
// surface it draws on: the first BRUSHOBJ_pvGetRbrush calls the driver's
// DrvRealizeBrush once with the target surface, the pattern (null for a
// hatch brush without one), the mask, the translation and the hatch index;
// when the driver answers TRUE, the block it last took with
// BRUSHOBJ_pvAllocRbrush during that call becomes pvRbrush. A hatch brush
// made without a translation is realized with one from its cell's indices
// (0 between the lines, 1 the lines) to hatch_back and hatch_fore. The call is
// never repeated for the same brush, whatever it answered. Blocks taken with
// BRUSHOBJ_pvAllocRbrush belong to the brush and are freed with it.
//
// A BRUSHOBJ pointer the engine did not hand out (or already deleted) is
// refused with ERROR_INVALID_PARAMETER.
//
// Thread safety: any thread; one brush is used by one thread at a time.
#ifndef PLATFORM_GDI_BRUSH_H_
#define PLATFORM_GDI_BRUSH_H_

#include <cstddef>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

extern "C" {
// A block of cj bytes (not zeroed) owned by the brush; null with
// ERROR_INVALID_PARAMETER for 0 or more than kMaxRbrushBytes, or
// ERROR_NOT_ENOUGH_MEMORY.
TAVO_GDI_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The driver's realization, made on first use; null for a solid brush, a
// brush whose target has no device able to realize it, or a realization
// that failed.
TAVO_GDI_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
}

namespace platform::gdi {

inline constexpr ULONG kMaxRbrushBytes = 1u << 20;

struct BrushSpec {
  ULONG solid_color = kBrushNotSolid;  // a solid brush's device colour
  FLONG color_type = 0;                // BRUSHOBJ flColorType (BR_HOST_ICM)
  HSURF target = nullptr;              // the surface the brush draws on
  HSURF pattern = nullptr;             // pattern bitmap, if any
  HSURF mask = nullptr;
  XLATEOBJ* xlate = nullptr;  // pattern to target colours; the caller keeps it alive
  ULONG hatch = HS_DDI_MAX;   // 0-5: a hatch style
  // A hatch brush's colours as target pixel values: its lines and the
  // pixels between them (white on every format with white at the top).
  ULONG hatch_fore = 0;
  ULONG hatch_back = 0xFFFFFFFF;
};

// Private to the engine: a brush as the engine's own blits draw it, one
// period of target pixel values row by row, repeated from the brush origin.
// A solid brush (any BRUSHOBJ whose iSolidColor is not kBrushNotSolid) is
// one pixel; a pattern brush is its pattern bitmap's pixels through its
// translation; a hatch brush an 8 x 8 cell of its two colours: horizontal
// lines on row 0, vertical on column 0, forward diagonals where x = y,
// backward where x + y = 7, and the crosses of those. False with
// ERROR_INVALID_PARAMETER for a pattern brush the engine did not hand out
// or whose pattern bitmap is gone, ERROR_NOT_ENOUGH_MEMORY when memory runs
// out.
struct EnginePattern {
  LONG width = 0;
  LONG height = 0;
  std::vector<ULONG> values;
};
bool RealizeForEngine(const BRUSHOBJ* pbo, EnginePattern* out);
// The pattern a ROP4 reads: realized when either of its ROP3 codes uses the
// brush, left empty otherwise. False with ERROR_INVALID_PARAMETER when the
// codes need a brush and there is none, or as RealizeForEngine.
bool RealizeForRop(const BRUSHOBJ* pbo, DWORD rop4, EnginePattern* out);
// The hatch cell of a style (bit 7 of a row is its leftmost pixel); all
// zero for a style past HS_DIAGCROSS.
TAVO_GDI_API void HatchCell(ULONG style, BYTE rows[8]);

// Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out. Free with
// DeleteBrush.
TAVO_GDI_API BRUSHOBJ* CreateBrush(const BrushSpec& spec);
TAVO_GDI_API bool DeleteBrush(BRUSHOBJ* pbo);
// What a brush was made from; false (ERROR_INVALID_PARAMETER) for a pointer
// the engine did not hand out.
TAVO_GDI_API bool QueryBrush(const BRUSHOBJ* pbo, BrushSpec* spec);

namespace test {
// Brushes not yet deleted, and realization blocks not yet freed.
TAVO_GDI_API size_t LiveBrushCount();
TAVO_GDI_API size_t LiveRbrushBlockCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_BRUSH_H_
