// The player: a page of a description played onto a target, each statement
// one engine drawing call with its objects.
//
//   rect, ellipse, path ... fillstroke   EngStrokeAndFillPath (pen and brush)
//   rect, ellipse, path ... fill         EngFillPath (brush only, or fill)
//   rect, ellipse, line, path ... stroke EngStrokePath (pen only, or stroke)
//   fillrect                             EngBitBlt with the brush and ROP4
//   image                                EngBitBlt (SRCCOPY) when the image
//                                        lands 1:1 on device pixels, else
//                                        EngStretchBlt (COLORONCOLOR) of the
//                                        whole image onto the box, a side
//                                        reversed for each mirrored axis
//   text                                 EngTextOut of a string object laid
//                                        out in the font in force, a solid
//                                        foreground brush, with `opaque` the
//                                        string's background box in a solid
//                                        opaque brush, and the mix
//   pen, penxform, brush, mix, clip, font the objects of the calls that follow
//   escape                               DrvEscape on the device's surface
//                                        with the statement's input and an
//                                        output of its size (zeroed)
//   icm                                  DrvIcmCreateColorTransform with the
//                                        profile file as the destination
//                                        profile and an sRGB colour space
// escape and icm talk to a printer device: on a bitmap they do nothing;
// an escape's answer is a result, not a failure of the page. Their answers
// go to the target's DeviceAnswers.
// A font is realized on the target's device (its em the size in device
// pixels, at least 1) from the machine's Fonts folder; a family the folder
// lacks is refused before drawing ("no font \"FAMILY\""), and so is a
// glyph index past the font's glyphs.
// A statement whose pen or brush is none leaves that part out (a call with
// neither is not made). A rectangle is its four corners; an ellipse four
// Béziers round its box. Lengths become device pixels at the target's dots
// a point; the pen transform scaled by the same becomes the XFORMOBJ of
// geometric strokes (widths and dashes in points), cosmetic dashes are
// whole pixels (at least 1). A clip is an engine CLIPOBJ over a region:
// `clip rect` and `clip path` (filled under the alternate rule) each narrow
// the clip in force to their intersection with it; `clip none` ends it.
//
// A drawing call a device's driver declines (FALSE) is drawn as the
// system's engine draws it: a declined DrvStrokeAndFillPath becomes the
// fill, then the stroke; a declined stroke of a geometric pen is widened
// into its outline (WidenPath), which goes to DrvFillPath (winding rule)
// when the device hooks it and is filled by the engine when the device does
// not or the driver declines that too; a declined cosmetic stroke is drawn
// by the engine (on a device surface through DrvCopyBits, band by band).
// Only when that fails too does the statement fail, naming the declined
// call and why ("DrvStrokePath declined the line, and DrvFillPath failed on
// its outline"). A driver's DDI_ERROR fails the statement at once
// ("DrvStrokePath failed"), as does a declined plain fill.
//
// Before anything is drawn, every file the page names is read (through the
// caller's reader) and decoded, unless the caller hands its image decoded
// (DecodedImages), and every statement is checked against what the player
// can draw; a fault answers "FILE:LINE: reason" and the target is left
// untouched.
//
// Thread safety: one target is played by one thread at a time.
#ifndef PLATFORM_GDI_PAGE_PLAYER_H_
#define PLATFORM_GDI_PAGE_PLAYER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

// Reads the file a statement names (as written, relative to the
// description's folder): its bytes, or false with a one-line reason.
using ResourceReader =
    std::function<bool(const std::string& name, std::string* bytes, std::string* error)>;

// Images a caller decoded already, by the name a statement gives: the
// image (still the caller's, alive until the play ends), or null to read
// and decode the file through the reader.
using DecodedImages = std::function<const EngineImage*(const std::string& name)>;

// What a device answered to the escape and icm statements, in order.
struct EscapeAnswer {
  ULONG escape = 0;
  ULONG result = 0;
  bool has_output = false;
  std::string output;  // the output buffer after the call
};
struct DeviceAnswers {
  std::vector<EscapeAnswer> escapes;
  std::vector<HANDLE> transforms;  // the transforms made; the caller deletes them
};

struct PageTarget {
  HSURF surface = nullptr;           // a bitmap, a device surface or a device's band bitmap
  HPALETTE palette = nullptr;        // how its pixel values stand for colours
  double dots_per_point = 1;         // device pixels a point
  DeviceAnswers* answers = nullptr;  // where escape and icm answers go, or null
};

// Plays page `index` (0-based); file_name names the description in errors.
TAVO_GDI_API bool PlayPage(const PageDescription& doc, size_t index, const std::string& file_name,
                           const PageTarget& target, const ResourceReader& read, std::string* error,
                           const DecodedImages& decoded = nullptr);

// One step of a band loop: the origin of the next band to draw (the page
// pixel at the band's top-left), (-1, -1) once the page is done; false,
// with a one-line reason in *error, to stop.
using BandStep = std::function<bool(POINTL* origin, std::string* error)>;

// A banded page, as the engine plays it: page `index` read and checked once,
// then `start` gives the first band's origin and the page is played into
// the target (the band bitmap) once for every band, offset by the band's
// origin and clipped to the band, each play followed by `next`, until the
// origin is (-1, -1). Brushes keep the page's alignment in every band.
TAVO_GDI_API bool PlayBands(const PageDescription& doc, size_t index, const std::string& file_name,
                            const PageTarget& target, const ResourceReader& read,
                            const BandStep& start, const BandStep& next, std::string* error,
                            const DecodedImages& decoded = nullptr);

// Resolution and paper limits of RenderPage; the page is one bitmap, so its
// pixels are bounded too (3 bytes each), and a page past them is refused
// naming the bound.
inline constexpr double kMaxRenderDpi = 1200;
inline constexpr double kMaxPaperMm = 2000;
inline constexpr uint64_t kMaxRenderPixels = 1ull << 27;

// A page alone on a new white 24-bit bitmap (PAL_BGR) of the paper at the
// resolution. The caller deletes *page (DeleteEngineImage).
TAVO_GDI_API bool RenderPage(const PageDescription& doc, size_t index, const std::string& file_name,
                             double dpi, double paper_w_mm, double paper_h_mm,
                             const ResourceReader& read, EngineImage* page, std::string* error);

// The same page drawn band by band into one band bitmap of at most
// band_bytes (at least one row), each band's rows handed on top-down as RGB
// bytes (3 a pixel), so memory stays bounded whatever the page's size.
// `begin` gets the page's size in pixels before the first row.
inline constexpr uint64_t kRenderBandBytes = 64ull << 20;
using PageRow = std::function<bool(const uint8_t* rgb, std::string* error)>;
TAVO_GDI_API bool RenderPageRows(const PageDescription& doc, size_t index,
                                 const std::string& file_name, double dpi, double paper_w_mm,
                                 double paper_h_mm, const ResourceReader& read, uint64_t band_bytes,
                                 const std::function<bool(SIZEL size, std::string* error)>& begin,
                                 const PageRow& row, std::string* error);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PAGE_PLAYER_H_
