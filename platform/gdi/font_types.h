// Strings, glyphs and fonts as the engine hands them to a driver. The engine
// declares these objects here; the font services fill them.
#ifndef PLATFORM_GDI_FONT_TYPES_H_
#define PLATFORM_GDI_FONT_TYPES_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/path_types.h"

// String accelerators (STROBJ flAccel).
inline constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
// The accelerators are single bits, so one flAccel can carry several: horizontal text given as
// glyph indices is 0x00000102.
inline constexpr FLONG SO_HORIZONTAL = 0x00000002;
inline constexpr FLONG SO_VERTICAL = 0x00000004;
inline constexpr FLONG SO_REVERSED = 0x00000008;
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;

// Glyph delivery (DrvGetGlyphMode, FONTOBJ_cGetGlyphs).
inline constexpr ULONG FO_GLYPHBITS = 1;
// The two delivery modes are plain values to compare whole, not bits to combine.
inline constexpr ULONG FO_PATHOBJ = 2;
// Simulations (FONTOBJ flFontType).
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
// Both simulation bits share flFontType with the font's type bit, so a TrueType face with bold and
// italic simulated reads 0x00006004. Test with a mask, not with equality.
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;

// Embedding rights (IFIMETRICS fsType).
inline constexpr USHORT FM_READONLY_EMBED = 0x0004;
inline constexpr USHORT FM_EDITABLE_EMBED = 0x0008;

// DrvQueryFontTree modes and DrvQueryAdvanceWidths modes.
inline constexpr ULONG QFT_LIGATURES = 2;
inline constexpr ULONG QFT_GLYPHSET = 3;
inline constexpr ULONG QAW_GETWIDTHS = 0;
inline constexpr ULONG QAW_GETEASYWIDTHS = 1;

// The failure answer of DrvQueryFontData.
inline constexpr ULONG FD_ERROR = 0xFFFFFFFF;

// A glyph bitmap: one bit a pixel, rows of (cx + 7) / 8 bytes, top row
// first; aj holds the first byte of the rows that follow.
struct GLYPHBITS {
  // A bitmap 10 pixels wide and 12 high has (10 + 7) / 8 = 2 bytes a row and 24 bytes of rows, so
  // the whole record takes 16 + 24 = 40 bytes.
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};
// The size is 20, not 17, because the record is aligned to 4 bytes. Allocations must therefore
// count from the offset of aj (16) and not from sizeof.
static_assert(sizeof(GLYPHBITS) == 20);
static_assert(offsetof(GLYPHBITS, aj) == 16);

// The union has no tag: only the mode the glyph was asked for tells which pointer is valid, pgb
// for FO_GLYPHBITS and ppo for FO_PATHOBJ.
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};
static_assert(sizeof(GLYPHDEF) == 8);

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
};
// Four bytes of padding after hg bring the pointer to offset 8, so an array of these steps by 24
// bytes.
static_assert(sizeof(GLYPHPOS) == 24);
static_assert(offsetof(GLYPHPOS, pgdf) == 8);
static_assert(offsetof(GLYPHPOS, ptl) == 16);

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
};
static_assert(sizeof(STROBJ) == 48);
static_assert(offsetof(STROBJ, rclBkGround) == 12);
// The three ULONG-sized members and the rectangle end at byte 28; four bytes of padding follow
// before the first pointer.
static_assert(offsetof(STROBJ, pgp) == 32);
static_assert(offsetof(STROBJ, pwszOrg) == 40);

struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZEL sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};
static_assert(sizeof(FONTOBJ) == 64);
static_assert(offsetof(FONTOBJ, flFontType) == 12);
static_assert(offsetof(FONTOBJ, iTTUniq) == 16);
static_assert(offsetof(FONTOBJ, sizLogResPpi) == 32);
static_assert(offsetof(FONTOBJ, ulStyleSize) == 40);
// ulStyleSize ends at byte 44, and padding fills up to the pointer at 48.
static_assert(offsetof(FONTOBJ, pvConsumer) == 48);
static_assert(offsetof(FONTOBJ, pvProducer) == 56);

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// A face's metrics. The dp members are byte offsets from the start of the
// record to texts and tables that follow it.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  // The offsets hold only while the texts stay behind the record: a copy of sizeof(IFIMETRICS)
  // bytes alone leaves them pointing past its end. Copy the whole block, or read the texts from
  // the original.
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
  // The members before it end at byte 210, so it lands at 216 and makes the record 224 bytes;
  // without it the size would be 216.
  PVOID Align;
};
static_assert(sizeof(IFIMETRICS) == 224);
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8);
static_assert(offsetof(IFIMETRICS, lEmbedId) == 48);
// Three LONGs end at byte 60, so four bytes of padding precede this eight-byte offset.
static_assert(offsetof(IFIMETRICS, dpCharSets) == 64);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 72);
static_assert(offsetof(IFIMETRICS, flInfo) == 76);
static_assert(offsetof(IFIMETRICS, fsType) == 82);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 84);
static_assert(offsetof(IFIMETRICS, fwdWinAscender) == 88);
static_assert(offsetof(IFIMETRICS, fwdWinDescender) == 90);
// Twenty-six two-byte metrics run from offset 84 to here (84 + 52 = 136). Adding or dropping one
// shifts the members behind it and breaks the build at this check.
static_assert(offsetof(IFIMETRICS, chFirstChar) == 136);
static_assert(offsetof(IFIMETRICS, wcFirstChar) == 140);
static_assert(offsetof(IFIMETRICS, ptlBaseline) == 148);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 172);
static_assert(offsetof(IFIMETRICS, panose) == 200);
static_assert(offsetof(IFIMETRICS, Align) == 216);

#endif  // PLATFORM_GDI_FONT_TYPES_H_
