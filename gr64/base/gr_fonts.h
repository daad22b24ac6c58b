// Fonts: the device offers no device fonts, so every font query answers as
// for an absent font; and the conversion of UTF-16 text into the printer's
// 8-bit text (the engine's ANSI code page).
//
// The module ships no glyph-set or font-metrics resources: nothing reads
// them.
#ifndef GR64_BASE_GR_FONTS_H_
#define GR64_BASE_GR_FONTS_H_

#include <cstddef>

#include "platform/base/win_types.h"

struct GrPdev;

// The glyph set of a face of a device-font table; null without a table or
// for face 0 (there never is a table).
void* GrGetGlyphSet(GrPdev* pdev, void* font_table, ULONG face);
// Releases a device-font table; nothing without one.
void GrFreeFontTables(GrPdev* pdev, void* font_table);

// Appends the 8-bit form of `bytes` / 2 UTF-16 units of `text` to `out`,
// at most `capacity` bytes, no terminator: units below 0x80 and U+0080 as
// the byte itself, any other unit through the engine's conversion into the
// ANSI code page (one or two bytes). Stops before a unit whose bytes would
// not fit. Returns the bytes written.
size_t GrToMultiByte(char* out, size_t capacity, const WCHAR* text, size_t bytes);
// Units before the terminating zero; 0 for null.
size_t GrWideLength(const WCHAR* text);

#endif  // GR64_BASE_GR_FONTS_H_
