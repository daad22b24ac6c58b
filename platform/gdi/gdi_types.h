// Types, records and constants of the application side of the drawing
// calls, with their Win32 names, values and 64-bit layouts. Only what the
// driver's user interface draws with.
#ifndef PLATFORM_GDI_GDI_TYPES_H_
#define PLATFORM_GDI_GDI_TYPES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/logfont.h"
#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"  // HS_ hatch styles
#include "platform/gdi/engine_types.h"
#include "platform/user/control_types.h"  // DRAWITEMSTRUCT, WM_CTLCOLOR*
#include "platform/user/user_types.h"

using HGDIOBJ = void*;
// The tags are declared but not defined in this header, so HPEN and HRGN are distinct pointer
// types: passing one for the other does not compile. Both still convert to HGDIOBJ, which is
// void*, without a cast; the way back needs one.
struct HPEN__;
struct HRGN__;
using HPEN = HPEN__*;
using HRGN = HRGN__*;

struct SIZE {
  LONG cx;
  LONG cy;
};
static_assert(sizeof(SIZE) == 8);

// Object types (GetObjectType).
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
// The numbers follow Win32 and leave gaps (4 and 9 have no name here), so they cannot serve as a
// dense index.
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_MEMDC = 10;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
// Shares index 5 with NULL_BRUSH, so a switch cannot carry a case for both.
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;
// One past the highest index, DC_PEN, and not a count of the names: only 14 of the 20 indices are
// named, and 9 to 12, 14 and 16 are holes.
inline constexpr int kStockObjectCount = 20;

// In Win32 only lopnWidth.x carries the pen width; y is ignored. The POINT still has to stay, as
// the 16 bytes are 4 + 8 + 4.
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

inline constexpr UINT PS_SOLID = 0;
inline constexpr UINT PS_DASH = 1;
inline constexpr UINT PS_DOT = 2;
inline constexpr UINT PS_DASHDOT = 3;
inline constexpr UINT PS_DASHDOTDOT = 4;
inline constexpr UINT PS_NULL = 5;
inline constexpr UINT PS_INSIDEFRAME = 6;
// Keeps the low four bits, where the styles above lie: 0x0102 & 0x0F gives 2, PS_DOT.
inline constexpr UINT PS_STYLE_MASK = 0x0F;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // Pointer-sized because its meaning depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap
  // handle for BS_PATTERN.
  ULONG_PTR lbHatch;
};
static_assert(sizeof(LOGBRUSH) == 16);

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
static_assert(sizeof(BITMAP) == 32);
// The fields before bmBits end at 4 * 4 + 2 * 2 = 20; four bytes of padding align the pointer to
// 24.
static_assert(offsetof(BITMAP, bmBits) == 24);

// Blue comes first, the reverse of PALETTEENTRY and COLORREF, so copying the raw bytes between
// them swaps red and blue.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: positive is bottom-up, negative is top-down. Take the absolute
  // value before using it as a row count.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Declared with one element but used as a variable-length table, so sizeof covers a single
  // colour. A header with 256 colours takes 40 + 256 * 4 = 1064 bytes.
  RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};
static_assert(sizeof(DIBSECTION) == 104);
// The three members before it end at 32 + 40 + 12 = 84, padded to 88 for the handle. dsOffset then
// ends at 100, and alignment to 8 rounds the size up to 104.
static_assert(offsetof(DIBSECTION, dshSection) == 88);

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
// With this usage the colour table holds 16-bit indices into the selected palette instead of
// RGBQUADs, so its entries are two bytes each, not four.
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD CBM_INIT = 4;

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

// A character's advance is abcA + abcB + abcC. The outer two are signed and negative where the
// glyph overhangs: -1 + 8 - 1 = 6. Since abcB is unsigned, the sum is too unless abcB is cast to
// int first.
struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};
static_assert(sizeof(ABC) == 12);

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
static_assert(sizeof(PAINTSTRUCT) == 72);
// No gap follows fErase, as RECT needs only 4-byte alignment: 8 + 4 = 12. The members end at 68,
// and the 8-byte alignment of hdc rounds the size to 72.
static_assert(offsetof(PAINTSTRUCT, rcPaint) == 12);

// Red lands in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412. The parameters are bytes, so a
// larger argument is cut to its low eight bits before packing, and 256 becomes 0.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
// Its top byte is set, which RGB never produces, so it cannot collide with a packed colour. The
// getters above would read it as 255, 255, 255; compare against it before splitting.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
// Contains the TA_RIGHT bit, so testing that bit alone also matches centred text. Mask with
// TA_CENTER and compare: 0 is left, 2 right, 6 centre.
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
// Contains the TA_BOTTOM bit (24 = 16 + 8), so the vertical choice also needs a mask and compare.
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ExtTextOutW options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// DrawTextW formats.
inline constexpr UINT DT_TOP = 0x0000;
// Zero, like DT_TOP: it cannot be tested with &, and holds when neither DT_CENTER nor DT_RIGHT is
// set.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// Raster operations of BitBlt (ROP3 in bits 16-23).
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
// 0xF0 is the pattern alone, so the result does not depend on a source.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;

// DrawEdge.
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// Each edge pairs one outer with one inner bit; mixing sunken and raised gives 2 | 4 = 6, a
// groove, and EDGE_BUMP is the opposite pair.
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = 0x000F;
inline constexpr UINT BF_ADJUST = 0x2000;

// GetDeviceCaps.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// DrawIconEx, and its error for a handle that is no icon.
inline constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;
inline constexpr UINT DI_DEFAULTSIZE = 0x0008;

// Mapping modes.
inline constexpr int MM_TEXT = 1;
// In Win32, y grows upwards in the fixed-unit modes 2 to 6, while in MM_TEXT it grows downwards.
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Regions.
inline constexpr int ERROR = 0;
// An empty region is a success with value 1, and only 0 means failure, so a nonzero result does
// not prove there is anything to draw.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
// The one mode here where the order of two sources matters: it keeps the first without the second.
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// System colours.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
// One past COLOR_INFOBK; the indices run from 0 to 24 without gaps, so it can size an array.
inline constexpr int kSysColorCount = 25;

#endif  // PLATFORM_GDI_GDI_TYPES_H_
