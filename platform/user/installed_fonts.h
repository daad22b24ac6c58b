// The machine's list of installed fonts: the values of the registry key
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts, one a face.
//
// A value "Name (TrueType)" names the TrueType face "Name"; a name that
// begins with "@" is the vertical-writing face it names. Any other value
// names a face that is not TrueType (its name up to a trailing " (...)").
// The value's data is the font file, relative to the Fonts folder. The
// graphics-engine stand-in registers the families of the files it copies
// into the Fonts folder (font_folder.h), so that this list and the engine's
// faces agree.
//
// The registry is outside input: a value that is not text, or whose face is
// empty, is left out; a face longer than a logical font holds (31
// characters) is cut there, as the engine does.
//
// Thread safety: any thread.
#ifndef PLATFORM_USER_INSTALLED_FONTS_H_
#define PLATFORM_USER_INSTALLED_FONTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr char16_t kFontsRegistryKey[] =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

struct InstalledFont {
  std::u16string face;  // at most 31 characters
  std::u16string file;  // the value's data
  bool truetype = false;
};

// The registered faces in the key's order, each face once (the first value
// that names it, without case). Empty when the key is missing.
std::vector<InstalledFont> InstalledFonts();

// Writes the value "<face> (TrueType)" = file under the key, creating the
// key. false with the registry's error as the last error.
bool RegisterTrueTypeFont(std::u16string_view face, std::u16string_view file);

}  // namespace platform

#endif  // PLATFORM_USER_INSTALLED_FONTS_H_
