/*
 * Reads and writes the registry's list of fonts, keeping no state between calls. InstalledFonts
 * walks the key's values by index, has FaceOfValue split each value name into face and kind, and
 * takes the file from the data through TextOf. RegisterTrueTypeFont appends the same suffix that
 * FaceOfValue strips, so its values read back as TrueType.
 */
#include "platform/user/installed_fonts.h"

#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/base/logfont.h"
#include "platform/base/wstr.h"
#include "platform/store/registry.h"

namespace platform {
namespace {

constexpr std::u16string_view kTrueTypeSuffix = u" (TrueType)";

// The face a value name names, and whether it is TrueType.
InstalledFont FaceOfValue(std::u16string_view name) {
  InstalledFont font;
  // The length test comes first, as the subtraction would wrap for a shorter name.
  if (name.size() >= kTrueTypeSuffix.size() &&
      name.substr(name.size() - kTrueTypeSuffix.size()) == kTrueTypeSuffix) {
    font.truetype = true;
    name.remove_suffix(kTrueTypeSuffix.size());
  } else if (!name.empty() && name.back() == u')') {
    // The last " (" counts: "A (B) (C)" gives "A (B)", and a name without one stays whole.
    const size_t open = name.rfind(u" (");
    if (open != std::u16string_view::npos) name = name.substr(0, open);
  }
  font.face = std::u16string(name.substr(0, LF_FACESIZE - 1));
  return font;
}

// Text data up to its first NUL.
std::u16string TextOf(const std::u16string& data, DWORD bytes) {
  // An odd trailing byte is dropped: 7 bytes give 3 characters.
  std::u16string text = data.substr(0, bytes / sizeof(char16_t));
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

}  // namespace

std::vector<InstalledFont> InstalledFonts() {
  std::vector<InstalledFont> fonts;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return fonts;
  DWORD max_name = 0;
  DWORD max_data = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name,
                   &max_data, nullptr, nullptr);
  // The reported length leaves out the terminator, which the enumeration also writes.
  std::u16string name(max_name + 1, u'\0');
  std::u16string data(max_data / sizeof(char16_t) + 1, u'\0');
  for (DWORD i = 0;; ++i) {
    // Both sizes are reset each round, because the call overwrites them with the lengths it found.
    DWORD cch = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(char16_t));
    const LONG rc = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type,
                                  reinterpret_cast<LPBYTE>(data.data()), &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;  // changed meanwhile: left out
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    InstalledFont font = FaceOfValue(std::u16string_view(name.data(), cch));
    if (font.face.empty()) continue;
    // Compared after the cut, so long names sharing their first 31 characters count as one face.
    const bool known = std::any_of(fonts.begin(), fonts.end(), [&](const InstalledFont& f) {
      return WStrIEqual(f.face, font.face);
    });
    if (known) continue;
    font.file = TextOf(data, bytes);
    fonts.push_back(std::move(font));
  }
  RegCloseKey(key);
  return fonts;
}

bool RegisterTrueTypeFont(std::u16string_view face, std::u16string_view file) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFontsRegistryKey, 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) {
    // Registry calls return their error instead of setting the last error.
    SetLastError(static_cast<DWORD>(rc));
    return false;
  }
  const std::u16string name = std::u16string(face) + std::u16string(kTrueTypeSuffix);
  const std::u16string data(file);
  // The size is in bytes with the terminator: "a.ttf" takes 12.
  rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                      static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return false;
  }
  return true;
}

}  // namespace platform
