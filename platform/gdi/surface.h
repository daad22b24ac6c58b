// Surfaces: engine bitmaps with real pixels and device surfaces the driver
// draws on itself.
//
// Bitmaps (EngCreateBitmap) have 1, 4, 8, 16, 24 or 32 bits a pixel, rows
// of lWidth bytes (0: the row rounded up to 32 bits; otherwise at least the
// packed row), top-down with BMF_TOPDOWN or else bottom-up (pvScan0 is then
// the last row in memory and lDelta negative). Without caller bits the
// engine allocates them: zeroed, or with BMF_NOZEROINIT filled with
// kUnwrittenMarker so that pixels nobody wrote show up. Caller bits stay the
// caller's and must hold lWidth x height bytes. Pixels: 1 bpp leftmost in the
// high bit, 4 bpp leftmost in the high nibble, 16 and 32 bpp little-endian
// words, 24 bpp bytes blue, green, red (value 0x00RRGGBB).
//
// A device surface (EngCreateDeviceSurface) has no bits; the device draws
// it through the calls it hooks.
//
// EngAssociateSurface binds a surface to a device: the surface takes the
// device's HDEV, dhpdev and default palette, and the hooks, every one of
// which must name an entry the device's driver has.
//
// Handles: a deleted or foreign HSURF is refused with ERROR_INVALID_HANDLE,
// a SURFOBJ pointer that is not a locked surface's with
// ERROR_INVALID_PARAMETER. Deleting a locked surface ends its handle at once;
// its SURFOBJ stays valid until its last unlock.
//
// Limits: width and height 1 or more, at most kMaxBitmapBytes of bits.
// Failures return null/FALSE with ERROR_INVALID_PARAMETER or
// ERROR_NOT_ENOUGH_MEMORY.
//
// Thread safety: any thread; one surface is drawn by one thread at a time.
#ifndef PLATFORM_GDI_SURFACE_H_
#define PLATFORM_GDI_SURFACE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl,
                                     PVOID pvBits);
TAVO_GDI_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
TAVO_GDI_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
TAVO_GDI_API BOOL EngMarkBandingSurface(HSURF hsurf);
TAVO_GDI_API SURFOBJ* EngLockSurface(HSURF hsurf);
TAVO_GDI_API void EngUnlockSurface(SURFOBJ* pso);
TAVO_GDI_API BOOL EngDeleteSurface(HSURF hsurf);
}

namespace platform::gdi {

// The engine's limit of one bitmap's bits.
inline constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFF;
// The byte that fills bits created with BMF_NOZEROINIT.
inline constexpr BYTE kUnwrittenMarker = 0xA5;
// An EngCreateBitmap flag of the engine's own readers, which write every
// byte of the bits they ask for: the bits are left unfilled.
inline constexpr FLONG kWrittenWhole = 0x80000000;
// The hooks EngAssociateSurface accepts.
inline constexpr FLONG kKnownHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT |
                                     HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                                     HOOK_COPYBITS | HOOK_STRETCHBLTROP;

// Bits a pixel of a bitmap format (1, 4, 8, 16, 24, 32), 0 for any other.
TAVO_GDI_API ULONG FormatBitsPerPixel(ULONG format);
// The bytes of a row of width pixels rounded up to 32 bits; 0 for an
// unknown format or a width below 1.
TAVO_GDI_API uint64_t AlignedStride(ULONG format, LONG width);

// Pixel values of a bitmap's bits; false (nothing read or written) outside
// the bitmap or for a surface without bits. Value bits beyond the format's
// are ignored when writing.
TAVO_GDI_API bool ReadPixel(const SURFOBJ* so, LONG x, LONG y, ULONG* value);
TAVO_GDI_API bool WritePixel(SURFOBJ* so, LONG x, LONG y, ULONG value);

// What the engine recorded of a surface beside its SURFOBJ.
struct SurfaceState {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  FLONG hooks = 0;
  bool banding = false;
  HPALETTE palette = nullptr;  // the device's, once associated
  USHORT type = 0;             // STYPE_
  ULONG format = 0;            // BMF_
  SIZEL size{};
  int locks = 0;
};
// False (ERROR_INVALID_HANDLE) for a deleted or foreign handle.
TAVO_GDI_API bool QuerySurface(HSURF hsurf, SurfaceState* state);

namespace test {
// Surfaces not yet freed (a deleted surface still locked counts) and the
// locks held on them.
TAVO_GDI_API size_t LiveSurfaceCount();
TAVO_GDI_API size_t LiveSurfaceLockCount();
// While non-zero, a bitmap whose engine-allocated bits would pass `bytes`
// cannot be made (ERROR_NOT_ENOUGH_MEMORY), as when memory is short; 0
// lifts the limit.
TAVO_GDI_API void LimitBitmapBits(uint64_t bytes);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_SURFACE_H_
