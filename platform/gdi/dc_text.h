// Text of a device context: metrics, widths, TextOutW, ExtTextOutW and
// DrawTextW (dc_text.cc, draw_text.cc).
//
// Widths are the sum of the realized font's advances (FreeType's, hinted as
// the glyphs are drawn), rounded to the pixel; heights are the face's
// Windows ascent and descent at the em. DrawTextW lays out lines (single
// line, breaks at CR LF, word breaks at spaces when DT_WORDBREAK, tab stops
// every eight average character widths with DT_EXPANDTABS), shortens a line
// that does not fit with "..." under DT_END_ELLIPSIS, underlines the
// character after a single "&" (and shows "&&" as "&") unless DT_NOPREFIX
// (DT_HIDEPREFIX drops the underline), aligns each line (DT_CENTER,
// DT_RIGHT; DT_VCENTER and DT_BOTTOM for a single line) and clips to the
// rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing: it sets the
// rectangle's right to the widest line and its bottom to the last line's.
// The result is the text's height (with DT_VCENTER or DT_BOTTOM, the offset
// from the rectangle's top to the text's bottom); 0 on failure.
#ifndef PLATFORM_GDI_DC_TEXT_H_
#define PLATFORM_GDI_DC_TEXT_H_

#include <string>
#include <string_view>

#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_types.h"

TAVO_GDI_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out);
TAVO_GDI_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* out);
TAVO_GDI_API BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* out);
// The family the selected font is drawn in.
TAVO_GDI_API int GetTextFaceW(HDC dc, int count, LPWSTR out);
TAVO_GDI_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
TAVO_GDI_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                              UINT count, const INT* dx);
TAVO_GDI_API int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);

struct DcRecord;

namespace platform::gdi {

// The family a logical font is drawn in.
TAVO_GDI_API std::string ResolveFamily(const LOGFONTW& font);
namespace test {
// Deletes the realized fonts no context uses (they are otherwise kept for
// the next context that asks for them).
TAVO_GDI_API void DropFontCache();
}  // namespace test

// Private to the drawing layer.
bool FontMetrics(DcRecord* dc, TEXTMETRICW* out);
bool TextWidth(DcRecord* dc, std::u16string_view text, LONG* width);
// One run of text at a reference point (context coordinates) under an
// alignment (TA_), clipped to clip_to when given, over an opaque rectangle
// when given (else over its own box in OPAQUE mode), with the caller's
// advances when dx is given.
bool DrawTextRun(DcRecord* dc, std::u16string_view text, POINT at, UINT align, const RECT* clip_to,
                 const RECT* opaque, const int* dx);
// DrawTextW's body for a live context.
int DrawTextIn(DcRecord* dc, std::u16string_view text, RECT* rect, UINT format);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DC_TEXT_H_
