#include "gr64/base/gr_fonts.h"

#include <cstring>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "platform/base/last_error.h"
#include "platform/gdi/services.h"

namespace {

// The ligature answer: a description with no ligatures.
const BYTE kNoLigatures[16] = {};

// The device offers no device fonts: the count of a state stays 0.
ULONG DeviceFontCount(const GrPdev* /*pdev*/) { return 0; }

// Faces are numbered from 1.
bool FaceHasEntry(const GrPdev* pdev, ULONG face) {
  return face != 0 && face <= DeviceFontCount(pdev);
}

}  // namespace

ULONG DrvGetGlyphMode(DHPDEV /*dhpdev*/, FONTOBJ* /*font*/) { return FO_GLYPHBITS; }

IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR /*font_file*/, ULONG face, ULONG_PTR* id) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (GrIsValidPdev(pdev) && id != nullptr) *id = 0;
  // No face has metrics: face 0 included, there are no fonts.
  if (!GrIsValidPdev(pdev) || pdev->font_tables == nullptr || !FaceHasEntry(pdev, face)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return nullptr;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR /*font_file*/, ULONG face, ULONG mode,
                       ULONG_PTR* id) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (id != nullptr) *id = 0;
  switch (mode) {
    case QFT_LIGATURES:
      return const_cast<BYTE*>(kNoLigatures);
    case QFT_GLYPHSET:
      return GrGetGlyphSet(pdev, pdev->font_tables, face);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

LONG DrvQueryFontData(DHPDEV /*dhpdev*/, FONTOBJ* /*font*/, ULONG /*mode*/, HGLYPH /*glyph*/,
                      GLYPHDATA* /*data*/, PVOID /*buffer*/, ULONG /*size*/) {
  // An invalid state and a face without a table entry (every face) give
  // the same answer.
  SetLastError(ERROR_INVALID_PARAMETER);
  return static_cast<LONG>(FD_ERROR);
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG mode, HGLYPH* /*glyphs*/,
                           PVOID /*widths*/, ULONG count) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) return FALSE;
  if (mode != QAW_GETWIDTHS && mode != QAW_GETEASYWIDTHS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count == 0) return TRUE;
  if (font == nullptr || !FaceHasEntry(pdev, font->iFace)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return FALSE;
}

void* GrGetGlyphSet(GrPdev* pdev, void* font_table, ULONG face) {
  // Without a table (the device never has one) there is no glyph set.
  if (pdev == nullptr || font_table == nullptr || !FaceHasEntry(pdev, face)) return nullptr;
  return nullptr;
}

void GrFreeFontTables(GrPdev* pdev, void* font_table) {
  if (pdev == nullptr || font_table == nullptr) return;
  GrPoolFree(pdev->pool, font_table);
  if (pdev->font_tables == font_table) pdev->font_tables = nullptr;
}

size_t GrToMultiByte(char* out, size_t capacity, const WCHAR* text, size_t bytes) {
  if (out == nullptr || text == nullptr) return 0;
  size_t written = 0;
  for (size_t i = 0; i < bytes / 2; ++i) {
    WCHAR c = text[i];
    if (c <= 0x80) {
      if (written == capacity) break;
      out[written++] = static_cast<char>(c);
      continue;
    }
    char pair[2];
    ULONG made = 0;
    EngUnicodeToMultiByteN(pair, 2, &made, &c, sizeof(WCHAR));
    if (made > capacity - written) break;
    std::memcpy(out + written, pair, made);
    written += made;
  }
  return written;
}

size_t GrWideLength(const WCHAR* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}
