// The desktop window's device context and the enumeration of its font
// families, as the settings module asks for them: the families are the
// machine's installed fonts (installed_fonts.h).
//
// Without the drawing layer a device context here is only a key that draws
// nothing; with it (paint_provider.h) GetDC gives the layer's real contexts,
// of the desktop or of a window. Machine fact (machine.h):
//   DesktopDcFails   1: GetDC(NULL) gives no device context
//
// Thread safety: any thread; the live contexts are kept under a lock.
#ifndef PLATFORM_USER_DESKTOP_DC_H_
#define PLATFORM_USER_DESKTOP_DC_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/logfont.h"
#include "platform/base/win_types.h"
#include "platform/system/sysinfo.h"  // ANSI_CHARSET, FONTSIGNATURE

using LPARAM = intptr_t;
#define CALLBACK

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr DWORD NTM_REGULAR = 0x40;

// Font types a family enumeration reports.
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);
static_assert(offsetof(TEXTMETRICW, tmCharSet) == 56);

struct NEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
static_assert(sizeof(NEWTEXTMETRICW) == 76);
static_assert(offsetof(NEWTEXTMETRICW, ntmFlags) == 60);

static_assert(sizeof(FONTSIGNATURE) == 24);

struct NEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
};
static_assert(sizeof(NEWTEXTMETRICEXW) == 100);

struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
};
static_assert(sizeof(ENUMLOGFONTEXW) == 348);
static_assert(offsetof(ENUMLOGFONTEXW, elfStyle) == 220);

// The callback gets an ENUMLOGFONTEXW and a NEWTEXTMETRICEXW through the
// first two pointers; a result of 0 ends the enumeration.
using FONTENUMPROCW = int(CALLBACK*)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// A device context of the desktop for a null window (null while the fact
// DesktopDcFails is set); of a window's client area when the drawing layer
// is loaded, else null (last error ERROR_INVALID_WINDOW_HANDLE).
HDC GetDC(HWND window);
// 1 when the context was one GetDC gave and is now released, else 0.
int ReleaseDC(HWND window, HDC dc);

// Calls `proc` once for each installed face whose character set and face
// name match the request: lfCharSet DEFAULT_CHARSET or ANSI_CHARSET (the
// faces are all ANSI; any other set matches none), lfFaceName empty for
// every face or a face name (without case). TrueType faces are reported as
// TRUETYPE_FONTTYPE, the others as RASTER_FONTTYPE; "@" faces are reported
// under their "@" names. `flags` is reserved (0) and not read. Returns the callback's last
// result, 1 when nothing matched; 0 for a context GetDC did not give (last
// error ERROR_INVALID_HANDLE) or without a request or callback
// (ERROR_INVALID_PARAMETER).
int EnumFontFamiliesExW(HDC dc, LOGFONTW* request, FONTENUMPROCW proc, LPARAM lparam, DWORD flags);

namespace platform::test {
// Desktop contexts given and not released yet.
size_t LiveDcCount();
}  // namespace platform::test

#endif  // PLATFORM_USER_DESKTOP_DC_H_
