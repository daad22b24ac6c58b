// The description of a font as one text call sends it: built by the text
// output for each call, read by the two font records' emitters.
#ifndef GR64_STREAM_GR_FONT_DESC_H_
#define GR64_STREAM_GR_FONT_DESC_H_

#include <cstddef>
#include <cstdint>

inline constexpr size_t kGrFontNameBytes = 260;

// Route kinds of a font description.
inline constexpr uint8_t kGrRoutePrinterDrawn = 2;
inline constexpr uint8_t kGrRouteOutlines = 4;
inline constexpr uint8_t kGrRouteGlyphBitmaps = 5;
// Glyph-index mode of a string that carries glyph indices (else 2).
inline constexpr uint8_t kGrGlyphIndexMode = 3;

struct GrFontDesc {
  uint8_t italic_sim;  // non-zero: italic simulated
  uint8_t bold_sim;    // non-zero: bold simulated
  uint8_t route;       // kGrRoute*
  uint8_t vertical;    // non-zero: vertical text
  uint8_t charset;
  uint8_t pitch_family;
  uint8_t bold_sim2;  // the second copy of the bold simulation
  uint16_t weight;
  int16_t escapement;  // whole degrees counterclockwise, 0-359
  uint16_t em_height;  // device pixels
  uint16_t em_width;
  char family_name[kGrFontNameBytes];  // 8-bit, zero-terminated
  char face_name[kGrFontNameBytes];    // 8-bit, zero-terminated
  int16_t internal_leading;
  uint16_t default_char;
  uint32_t font_number;       // glyph-bitmap route only; sent in no record
  uint16_t cache_generation;  // glyph-bitmap route only; sent in no record
  uint8_t glyph_index_mode;   // kGrGlyphIndexMode, else 2
};

#endif  // GR64_STREAM_GR_FONT_DESC_H_
