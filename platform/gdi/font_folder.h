// The machine's Fonts folder ("C:\Windows\Fonts" under the machine root)
// and the engine's index of the faces in it.
//
// The index is built once per process and machine root, on first use: every
// file of the folder is opened with FreeType and its family and style names
// read. Font files are outside input: a file FreeType refuses (or that names
// no family) is left out of the index and named in a note, never a crash.
//
// Thread safety: any thread; an index, once built, is not changed.
#ifndef PLATFORM_GDI_FONT_FOLDER_H_
#define PLATFORM_GDI_FONT_FOLDER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_export.h"

namespace platform::gdi {

// The Windows path of the Fonts folder.
inline constexpr char16_t kFontsFolder[] = u"C:\\Windows\\Fonts";

// One face of the folder.
struct FontFace {
  std::string host_path;
  long face_index = 0;  // the face within its file
  std::string family;   // FreeType's family name, e.g. "DejaVu Sans"
  std::string style;    // FreeType's style name, e.g. "Bold Oblique"
  bool bold = false;    // FreeType's style flags
  bool italic = false;
  unsigned weight = 400;  // the face's weight class (400 when it has none)
};

struct FontIndex {
  std::string root;                // the machine root it was built for
  std::vector<FontFace> faces;     // sorted by file name
  std::vector<std::string> notes;  // "<host file>: <reason>", one a file left out
};

// The index of the current machine root's Fonts folder (an empty index when
// there is no root or no folder).
TAVO_GDI_API std::shared_ptr<const FontIndex> MachineFonts();

// The face of a family (ASCII case-insensitive) with the asked style: the
// face whose bold and italic flags match, else the family's upright regular
// face (which the caller then simulates); among several, the weight nearest
// 400 (700 for bold). nullopt when the family is not in the folder.
TAVO_GDI_API std::optional<FontFace> FindFontFace(std::string_view family, bool bold, bool italic);

// Copies the font files (*.ttf, *.otf) of a host folder into the machine's
// Fonts folder, each through a temporary name, then registers every family
// of the folder as an installed TrueType face (installed_fonts.h) by the
// file of its regular face. An error text, empty on success. The next
// MachineFonts call reads the folder again.
TAVO_GDI_API std::string CopyFontsToMachine(const std::string& source_dir);

namespace test {
// Forgets the index, so that the next use reads the folder again.
TAVO_GDI_API void ResetFontIndex();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_FONT_FOLDER_H_
