// Page descriptions: a small line-based UTF-8 format in which `tavo`
// describes pages, and its reader.
//
// One statement a line; `#` starts a comment (outside a quoted name);
// blank lines are skipped. Lengths are points with decimals (an optional
// sign, digits, an optional fraction; no exponent), the origin at the top
// left of the printable area, y down; colours are RRGGBB (six hex digits).
//   document "NAME"                   the document's name (once)
//   page                              ends a page (the first starts by itself)
//   pen RRGGBB WIDTH [dash L ...] [cap butt|round|square]
//       [join miter|round|bevel] [miter N]   (width 0: cosmetic)
//   pen none
//   penxform A B C D                  the world transform handed with strokes
//   brush solid RRGGBB
//   brush hatch horizontal|vertical|fdiagonal|bdiagonal|cross|diagcross FG BG
//   brush pattern FILE.png
//   brush none
//   mix NAME                          one of the sixteen raster operations
//   rect X Y W H  /  ellipse X Y W H  filled and stroked in one call
//   line X1 Y1 X2 Y2 ...
//   path, then move X Y / lineto X Y / curve X1 Y1 X2 Y2 X3 Y3 / close,
//       ended by fill [winding] / stroke / fillstroke [winding]
//   clip rect X Y W H  /  clip path ... end  /  clip none
//   fillrect X Y W H [rop HHHH]       HHHH a four-digit hex ROP4
//   image X Y W H FILE.png [mirror x|y|xy]
//   font "FAMILY" SIZE [bold] [italic] [angle DEG] [family "NAME"]
//       [face "NAME"] [embedding readonly|editable] [charset N]
//                                     the font of the text that follows:
//                                     SIZE points, turned DEG degrees
//                                     counterclockwise; family, face,
//                                     embedding and charset set what the
//                                     driver reads of it (the glyphs stay
//                                     the family's)
//   text X Y "TEXT" [color RRGGBB] [opaque RRGGBB] [vertical] [reversed]
//       [glyphindex]                  X Y the baseline origin; TEXT UTF-8
//                                     (no '"' in it; with glyphindex each
//                                     UTF-16 unit is a glyph index)
//   escape N ["TEXT" | hex:HEX] [out SIZE]
//                                     the printer escape N (decimal) with
//                                     an input (TEXT's UTF-8 bytes and a
//                                     terminating 0, or exactly the HEX
//                                     bytes) and an output of SIZE bytes
//   icm FILE.icc                      a colour transform to that profile,
//                                     kept until the document ends
//   devmode FILE                      before the page it opens (nothing of
//                                     that page may come before it): the
//                                     device is reset to the devmode in
//                                     FILE, as an application's ResetDC
// Every page starts from the same state: a cosmetic black pen, no brush,
// mix copypen, no clip, the identity pen transform, no font (a `text`
// before the page's first `font` is refused).
//
// The text is outside input: every fault is refused with
// "FILE:LINE: reason" and nothing of the description is kept. Files named
// in statements are relative paths inside the description's folder (an
// absolute path or a `..` step is refused). Limits keep every value far
// inside what the engine's 28.4 coordinates hold at the highest resolution
// the player takes (kMaxCoordinate, kMaxPenWidth, ...).
//
// Thread safety: pure functions.
#ifndef PLATFORM_GDI_PAGE_DESCRIPTION_H_
#define PLATFORM_GDI_PAGE_DESCRIPTION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/gdi_export.h"

namespace platform::gdi {

// 200 inches: a page of any paper the tool takes, with room round it.
inline constexpr double kMaxCoordinate = 14400;
inline constexpr double kMaxPenWidth = 1000;
inline constexpr size_t kMaxDashLengths = 16;
inline constexpr double kMaxMiterLimit = 100;
inline constexpr double kMaxPenXform = 100;
inline constexpr size_t kMaxLineBytes = 4096;
inline constexpr size_t kMaxStatements = 1u << 20;
inline constexpr size_t kMaxPathPoints = 1u << 16;
// Font sizes in points: 500 points stay within the engine's em sizes at
// the player's highest resolution.
inline constexpr double kMaxFontPoints = 500;
// The largest escape number (the engine takes an int) and output.
inline constexpr ULONG kMaxEscapeNumber = 0x7FFFFFFF;
inline constexpr ULONG kMaxEscapeOutput = 4096;

enum class PdKind {
  kPen,
  kPenNone,
  kPenXform,
  kBrushSolid,
  kBrushHatch,
  kBrushPattern,
  kBrushNone,
  kMix,
  kRect,
  kEllipse,
  kLine,
  kPath,  // a path statement with its segments and paint
  kClipRect,
  kClipPath,
  kClipNone,
  kFillRect,
  kImage,
  kFont,
  kText,
  kEscape,
  kIcm,
};

enum class PdSegmentKind { kMove, kLine, kCurve, kClose };
struct PdSegment {
  PdSegmentKind kind = PdSegmentKind::kMove;
  double pts[6] = {};  // x, y pairs: 1 for move and line, 3 for curve
};

enum class PdPaint { kFill, kStroke, kFillStroke };

struct PdStatement {
  PdKind kind = PdKind::kRect;
  int line = 0;
  ULONG color = 0;       // pen, solid brush, hatch foreground (0xRRGGBB)
  ULONG background = 0;  // hatch background
  double width = 0;      // pen: 0 cosmetic
  std::vector<double> dashes;
  ULONG cap = 0;   // ENDCAP_
  ULONG join = 0;  // JOIN_
  double miter = 10;
  double xform[4] = {1, 0, 0, 1};
  ULONG hatch = 0;                  // HS_
  ULONG rop2 = 0;                   // mix: R2_
  ULONG rop4 = 0;                   // fillrect
  double box[4] = {};               // x, y, w, h of rect, ellipse, clip rect, fillrect, image
  std::vector<double> points;       // line: x, y pairs
  std::vector<PdSegment> segments;  // path and clip path
  PdPaint paint = PdPaint::kFill;
  bool winding = false;
  std::string file;  // pattern, image and icm: as written
  bool mirror_x = false;
  bool mirror_y = false;
  // font: the family (as written, UTF-8), its size, style and turn, and
  // the names and values the driver is to read instead of the face's.
  std::string family;
  double size = 0;
  bool bold = false;
  bool italic = false;
  double angle = 0;
  std::optional<std::u16string> family_override;
  std::optional<std::u16string> face_override;
  std::optional<USHORT> embedding;  // FM_READONLY_EMBED or FM_EDITABLE_EMBED
  std::optional<BYTE> charset;
  // text: its origin in box[0], box[1], its colour in color.
  std::u16string text;
  std::optional<ULONG> opaque;  // the background box's colour
  bool vertical = false;
  bool reversed = false;
  bool glyph_index = false;
  // escape: its number, its input and its output size (absent: none).
  ULONG escape = 0;
  std::optional<std::string> input;
  std::optional<ULONG> out_size;
};

// A device reset before page `page` (0-based) to the devmode in `file`.
struct PdDeviceReset {
  size_t page = 0;
  std::string file;  // as written
  int line = 0;
};

struct PageDescription {
  std::string name;                             // the document's name, empty when not given
  std::vector<std::vector<PdStatement>> pages;  // at least one
  std::vector<PdDeviceReset> resets;            // in page order, at most one a page
};

// Reads a description; file_name names it in errors. False with one line
// "FILE:LINE: reason" in *error, and *out untouched.
TAVO_GDI_API bool ParsePageDescription(std::string_view text, const std::string& file_name,
                                       PageDescription* out, std::string* error);

// The R2_ code of a mix name ("copypen"), 0 for none.
TAVO_GDI_API ULONG MixByName(std::string_view name);
// Whether a ROP4 uses neither a source nor a mask (both halves the same
// ROP3, which ignores the source), and the raster operation of brush and
// target it then is.
TAVO_GDI_API bool RopIsBrushOnly(ULONG rop4);
TAVO_GDI_API ULONG BrushRopToRop2(ULONG rop4);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PAGE_DESCRIPTION_H_
