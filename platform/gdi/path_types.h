// Clip regions, paths, transforms and line attributes as the engine hands
// them to a driver. The engine declares these objects here; their
// enumerations are filled in by the path and clip services.
#ifndef PLATFORM_GDI_PATH_TYPES_H_
#define PLATFORM_GDI_PATH_TYPES_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"

// Clip complexity (CLIPOBJ iDComplexity).
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;

// CLIPOBJ_cEnumStart: what to enumerate and in which direction.
inline constexpr ULONG CT_RECTANGLES = 0;
inline constexpr ULONG CD_ANY = 4;

// Path hints (PATHOBJ fl).
inline constexpr FLONG PO_BEZIERS = 0x00000001;

// Path record flags (PATHDATA flags).
inline constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
inline constexpr FLONG PD_ENDSUBPATH = 0x00000002;
inline constexpr FLONG PD_RESETSTYLE = 0x00000004;
inline constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
inline constexpr FLONG PD_BEZIERS = 0x00000010;

// A mix: the foreground raster operation of two operands (pen P, target D)
// in the low byte, the background one in the next byte; each is one of the
// sixteen R2_ codes, code - 1 being the truth table (bit 3: P and D, bit 2:
// P and not D, bit 1: not P and D, bit 0: neither).
using MIX = ULONG;
inline constexpr ULONG R2_BLACK = 1;
inline constexpr ULONG R2_NOTMERGEPEN = 2;
inline constexpr ULONG R2_MASKNOTPEN = 3;
inline constexpr ULONG R2_NOTCOPYPEN = 4;
inline constexpr ULONG R2_MASKPENNOT = 5;
inline constexpr ULONG R2_NOT = 6;
inline constexpr ULONG R2_XORPEN = 7;
inline constexpr ULONG R2_NOTMASKPEN = 8;
inline constexpr ULONG R2_MASKPEN = 9;
inline constexpr ULONG R2_NOTXORPEN = 10;
inline constexpr ULONG R2_NOP = 11;
inline constexpr ULONG R2_MERGENOTPEN = 12;
inline constexpr ULONG R2_COPYPEN = 13;
inline constexpr ULONG R2_MERGEPENNOT = 14;
inline constexpr ULONG R2_MERGEPEN = 15;
inline constexpr ULONG R2_WHITE = 16;

// Fill modes of DrvFillPath and DrvStrokeAndFillPath.
inline constexpr FLONG FP_ALTERNATEMODE = 0x00000001;
inline constexpr FLONG FP_WINDINGMODE = 0x00000002;

// Line attributes (LINEATTRS fl, iJoin, iEndCap).
inline constexpr FLONG LA_GEOMETRIC = 0x00000001;
inline constexpr FLONG LA_STARTGAP = 0x00000004;
inline constexpr FLONG LA_STYLED = 0x00000008;
inline constexpr ULONG JOIN_ROUND = 0;
inline constexpr ULONG JOIN_BEVEL = 1;
inline constexpr ULONG JOIN_MITER = 2;
inline constexpr ULONG ENDCAP_ROUND = 0;
inline constexpr ULONG ENDCAP_SQUARE = 1;
inline constexpr ULONG ENDCAP_BUTT = 2;

// Transform complexity (XFORMOBJ_iGetXform).
inline constexpr ULONG GX_IDENTITY = 0;
inline constexpr ULONG GX_OFFSET = 1;
inline constexpr ULONG GX_SCALE = 2;
inline constexpr ULONG GX_GENERAL = 3;

// The failure answer of the path entries (besides FALSE).
inline constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24);
static_assert(offsetof(CLIPOBJ, rclBounds) == 4);
static_assert(offsetof(CLIPOBJ, iDComplexity) == 20);
static_assert(offsetof(CLIPOBJ, fjOptions) == 23);

// What CLIPOBJ_bEnum writes: a count followed by that many rectangles (the
// caller's buffer may hold more than the one declared here).
struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};
static_assert(sizeof(ENUMRECTS) == 20);
static_assert(offsetof(ENUMRECTS, arcl) == 4);

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
};
static_assert(sizeof(PATHOBJ) == 8);

struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};
static_assert(sizeof(PATHDATA) == 16);
static_assert(offsetof(PATHDATA, pptfx) == 8);

struct XFORMOBJ {
  ULONG ulReserved;
};
static_assert(sizeof(XFORMOBJ) == 4);

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};
static_assert(sizeof(LINEATTRS) == 40);
static_assert(offsetof(LINEATTRS, elWidth) == 12);
static_assert(offsetof(LINEATTRS, eMiterLimit) == 16);
static_assert(offsetof(LINEATTRS, cstyle) == 20);
static_assert(offsetof(LINEATTRS, pstyle) == 24);
static_assert(offsetof(LINEATTRS, elStyleState) == 32);

#endif  // PLATFORM_GDI_PATH_TYPES_H_
