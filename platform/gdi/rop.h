// Raster operations: how a blit combines pattern (P), source (S) and
// destination (D) pixel values bit by bit.
//
// A ROP3 code is the truth table of the operation: bit (P*4 + S*2 + D) of
// the code is the result for those input bits (0xCC is S, 0xF0 is P, 0xAA
// is D). A ROP4 holds two ROP3 codes: with a mask, the low byte applies
// where the mask is 1 and the high byte where it is 0; with both bytes the
// same it needs no mask.
//
// The generic evaluator answers every code from its truth table; the row
// functions take fast paths for the common codes and the generic evaluator
// for the rest. Both give the same bits for every code (tested).
//
// Thread safety: pure functions, except the test switch, which is global.
#ifndef PLATFORM_GDI_ROP_H_
#define PLATFORM_GDI_ROP_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/gdi_export.h"

// A ROP4 as the engine's blits take it (only the low 16 bits count).
using ROP4 = ULONG;

namespace platform::gdi {

// The common codes with fast paths.
inline constexpr BYTE kRopBlackness = 0x00;
inline constexpr BYTE kRopSrcErase = 0x44;
inline constexpr BYTE kRopDstInvert = 0x55;
inline constexpr BYTE kRopPatInvert = 0x5A;
inline constexpr BYTE kRopSrcInvert = 0x66;
inline constexpr BYTE kRopSrcAnd = 0x88;
inline constexpr BYTE kRopNoop = 0xAA;
inline constexpr BYTE kRopSrcCopy = 0xCC;
inline constexpr BYTE kRopSrcPaint = 0xEE;
inline constexpr BYTE kRopPatCopy = 0xF0;
inline constexpr BYTE kRopWhiteness = 0xFF;

// Which inputs a ROP3 code reads.
constexpr bool RopUsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
constexpr bool RopUsesSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
constexpr bool RopUsesDest(BYTE rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

// The result of rop3 on the bits of p, s and d, from the truth table alone.
TAVO_GDI_API ULONG Rop3Generic(BYTE rop3, ULONG p, ULONG s, ULONG d);

// d[i] = rop3(p[i], s[i], d[i]) for i < n. p or s may be null when the code
// does not read them. RopRowGeneric always uses the generic evaluator.
TAVO_GDI_API void RopRow(BYTE rop3, const ULONG* p, const ULONG* s, ULONG* d, size_t n);
TAVO_GDI_API void RopRowGeneric(BYTE rop3, const ULONG* p, const ULONG* s, ULONG* d, size_t n);

// The fast paths alone on packed bytes of n bytes: false (nothing done)
// for a code without one, or with the fast paths off.
TAVO_GDI_API bool RopBytes(BYTE rop3, const BYTE* p, const BYTE* s, BYTE* d, size_t n);

namespace test {
// Off: every blit, copy and stretch takes the generic per-pixel path (the
// reference the fast paths are checked against). On by default.
TAVO_GDI_API void SetBlitFastPaths(bool on);
TAVO_GDI_API bool BlitFastPaths();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_ROP_H_
