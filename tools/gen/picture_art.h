// The line art of the demo modules' pictures: what the picture list's
// "draw KIND ID..." lines ask the build to draw in place of a framed box
// with the picture's id. Each drawing fills a canvas of the picture's size
// with colour indices (kArtBackground, kArtWhite, kArtBlack, kArtGrey,
// kArtLight) and keeps to the canvas, so any size is safe.
#ifndef TOOLS_GEN_PICTURE_ART_H_
#define TOOLS_GEN_PICTURE_ART_H_

#include <string>
#include <vector>

namespace gen {

// Colour indices of a picture: the background is the key colour of a
// picture with a key, else white; under an icon's mask it is transparent.
inline constexpr unsigned char kArtBackground = 0;
inline constexpr unsigned char kArtWhite = 1;
inline constexpr unsigned char kArtBlack = 2;
inline constexpr unsigned char kArtGrey = 3;
inline constexpr unsigned char kArtLight = 4;
inline constexpr size_t kArtColours = 5;

// True when KIND names a drawing:
//   portrait, landscape   a sheet of the previews' page frame (50 x 69 or
//                         68 x 50), smaller for a smaller picture, centred
//   pagesN                a sheet holding N small pages (N 2, 4, 9 or 16;
//                         2 on a landscape sheet)
//   printer               the printer seen from the front: output tray on
//                         top, panel, paper trays, bypass tray at the side
//   tray                  a small paper tray, the mark of an option
//   check-off, check-on   a check box, empty or ticked; "-grey" after
//                         either draws it greyed
//   sheet-portrait, sheet-landscape  a small sheet standing or lying
//   printer-icon          a small printer
//   info                  an information mark: an "i" in a ringed disc
//   duplex-long, duplex-short  a two-sided sheet bound at its long (left)
//                         or short (top) edge, its back sheet behind it
//   booklet               an opened booklet, stitched in the middle
//   sample-text, sample-lines, sample-photo  the density samples, layers
//                         of one size stacked: rows of words in the left
//                         third, a line chart in the middle, a photo right
bool IsArtKind(const std::string& kind);

// The pixels (row by row from the top) of a picture of `kind` of w x h.
std::vector<unsigned char> DrawArt(const std::string& kind, long w, long h);

}  // namespace gen

#endif  // TOOLS_GEN_PICTURE_ART_H_
