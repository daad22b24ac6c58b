// System colours: the classic table of our own, which tests may override,
// and one brush per colour that lives for the process.
//
// Thread safety: any thread; overrides are for tests, made while nothing
// draws.
#ifndef PLATFORM_GDI_SYS_COLORS_H_
#define PLATFORM_GDI_SYS_COLORS_H_

#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_types.h"

// The colour of an index (COLOR_); 0 for an index past the table.
TAVO_GDI_API DWORD GetSysColor(int index);
// The brush of a colour (a stock object: never deleted), null for an index
// past the table.
TAVO_GDI_API HBRUSH GetSysColorBrush(int index);
// Sets colours (their brushes follow).
TAVO_GDI_API BOOL SetSysColors(int count, const int* indices, const COLORREF* colors);

namespace platform::gdi::test {
// Back to the classic table.
TAVO_GDI_API void ResetSysColors();
}  // namespace platform::gdi::test

#endif  // PLATFORM_GDI_SYS_COLORS_H_
