// Scalar types, handles and small records of the graphics engine's driver
// interface, written from the documented shapes of its 64-bit layout.
//
// Handles are opaque pointers: the engine's own objects (surfaces, bitmaps,
// palettes, devices) are keys into the engine's handle table, never
// addresses; the driver's (DHPDEV, DHSURF) are whatever the driver returns.
#ifndef PLATFORM_GDI_ENGINE_TYPES_H_
#define PLATFORM_GDI_ENGINE_TYPES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/logfont.h"
#include "platform/base/win_types.h"

using PVOID = void*;
using FLONG = ULONG;
using PTRDIFF = LONG_PTR;
// 28.4 signed fixed point: device coordinates of paths and glyph outlines.
using FIX = LONG;
// The engine's float of transforms and line attributes.
using FLOATL = float;
// Four decimal places: 10000 is 1.0.
using LDECI4 = LONG;
// 2.30 fixed point of colour-space endpoints.
using FXPT2DOT30 = LONG;
using FWORD = SHORT;
using HGLYPH = ULONG;
// An entry of a driver's table. Declared without a result, as FARPROC is,
// so that a cast to or from any entry's own type is a plain conversion.
using PFN = void (*)();

struct HSURF__;
struct HBITMAP__;
struct HPALETTE__;
struct HDEV__;
struct DHPDEV__;
struct DHSURF__;
using HSURF = HSURF__*;
using HBITMAP = HBITMAP__*;
using HPALETTE = HPALETTE__*;
using HDEV = HDEV__*;
using DHPDEV = DHPDEV__*;
using DHSURF = DHSURF__*;

struct POINTFIX {
  FIX x;
  FIX y;
};
static_assert(sizeof(POINTFIX) == 8);

struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};
static_assert(sizeof(RECTFX) == 16);

union FLOAT_LONG {
  FLOATL e;
  LONG l;
};
static_assert(sizeof(FLOAT_LONG) == 4);

struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
static_assert(sizeof(XFORML) == 24);
static_assert(offsetof(XFORML, eM22) == 12);

// Local time as the engine reports it; usWeekday 0 is Sunday.
struct ENG_TIME_FIELDS {
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;
};
static_assert(sizeof(ENG_TIME_FIELDS) == 16);

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);
static_assert(offsetof(COLORADJUSTMENT, caReferenceWhite) == 14);
static_assert(offsetof(COLORADJUSTMENT, caRedGreenTint) == 22);

struct CIEXYZ {
  FXPT2DOT30 ciexyzX;
  FXPT2DOT30 ciexyzY;
  FXPT2DOT30 ciexyzZ;
};
struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
};
static_assert(sizeof(CIEXYZTRIPLE) == 36);

// An application's logical colour space, as the colour-transform entry
// points receive it.
struct LOGCOLORSPACEW {
  DWORD lcsSignature;
  DWORD lcsVersion;
  DWORD lcsSize;
  LONG lcsCSType;
  LONG lcsIntent;
  CIEXYZTRIPLE lcsEndpoints;
  DWORD lcsGammaRed;
  DWORD lcsGammaGreen;
  DWORD lcsGammaBlue;
  WCHAR lcsFilename[MAX_PATH];
};
static_assert(sizeof(LOGCOLORSPACEW) == 588);
static_assert(offsetof(LOGCOLORSPACEW, lcsEndpoints) == 20);
static_assert(offsetof(LOGCOLORSPACEW, lcsGammaRed) == 56);
static_assert(offsetof(LOGCOLORSPACEW, lcsFilename) == 68);

// Stretch modes.
inline constexpr ULONG COLORONCOLOR = 3;
inline constexpr ULONG HALFTONE = 4;

#endif  // PLATFORM_GDI_ENGINE_TYPES_H_
