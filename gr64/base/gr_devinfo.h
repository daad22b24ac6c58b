// Rendering settings and the description of the device: what the device
// state reads from its settings context at enable time, where the driver
// and its filter plug-ins live, and the GDIINFO and DEVINFO that decide how
// the engine draws.
//
// Process-wide effect: finding the driver directory puts it on the
// process's PATH (the spool-side library may load its own libraries from
// there). Nothing else here changes state outside the device state.
#ifndef GR64_BASE_GR_DEVINFO_H_
#define GR64_BASE_GR_DEVINFO_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"

struct GrPdev;

inline constexpr char kGrFilterPluginKind[] = "iTAVOFilter";
// The 64-bit print host of 32-bit applications, in the Windows directory.
inline constexpr WCHAR kGrPrintHostName[] = u"splwow64.exe";
// Longest driver path taken from the printer's driver information.
inline constexpr size_t kGrMaxDriverPathChars = 240;
inline constexpr size_t kGrPathChars = 260;

// Reads the rendering settings, the page geometry, the no-enlargement flag,
// the filter plug-ins, the spool-side library name and the print-host test
// into the state (flags and page count cleared first). Always 1.
BOOL GrInitPdevFromSettings(GrPdev* pdev);
void GrReadPageGeometry(GrPdev* pdev);

// The printer's driver directory into `path` (kGrPathChars), put on PATH
// when no PATH entry names it; with `join` the spool-side library's file
// name is appended. FALSE (PATH unchanged) when the driver information
// cannot be had, its path is longer than kGrMaxDriverPathChars or has no
// "\", or the joined name is missing or does not fit.
BOOL GrSetDriverPath(GrPdev* pdev, HANDLE printer, LPWSTR path, BOOL join);
// Whether a ';'-separated list holds `dir` as a whole entry, without case.
bool GrPathListHolds(const WCHAR* list, size_t list_chars, const WCHAR* dir, size_t dir_chars);

// The Windows directory, "\" and `name` into `buffer` of `size` characters;
// FALSE with an empty buffer when it cannot be read or does not fit.
BOOL GrWindowsFilePath(LPWSTR buffer, size_t size, LPCWSTR name);

// Fills a zeroed GDIINFO and copies min(size, sizeof(GDIINFO)) bytes.
void GrFillGdiInfo(GrPdev* pdev, ULONG size, ULONG* gdiinfo);
// Fills DEVINFO (capabilities, default fonts, dither, a new default
// palette, which becomes the state's) and copies min(size,
// sizeof(DEVINFO)) bytes. FALSE when the palette cannot be made.
BOOL GrFillDevInfo(GrPdev* pdev, ULONG size, DEVINFO* devinfo, ULONG pattern_size);

ULONG GrHalftonePatternSize(ULONG resolution_x, ULONG resolution_y);

struct GrCharsetCodePage {
  BYTE charset;
  USHORT code_page;
};
inline constexpr size_t kGrCharsetRows = 14;
extern const GrCharsetCodePage GrCharsetCodePageTable[kGrCharsetRows];
// The row of an ANSI code page; FALSE when it has none.
BOOL GrCharsetForCodePage(USHORT code_page, GrCharsetCodePage* out);
USHORT GrGetAnsiCodePage();

// Whether the surface is one bit a pixel (banding or vector as the state
// says) and the GDIINFO colour format of the device.
bool GrIsOneBitSurface(const GrPdev* pdev);

#endif  // GR64_BASE_GR_DEVINFO_H_
