/*
 * Scans the machine's Fonts folder into an index of scalable faces, answers family and style
 * lookups from it, and fills the folder from a host directory. Lookups go through MachineFonts,
 * which builds or reuses one cached index under a mutex and hands out shared ownership, so an
 * index in use survives a later reset. CopyFontsToMachine copies the files, then drops the cache,
 * then registers families from the index read afresh; in another order the registration could miss
 * the new files.
 */
#include "platform/gdi/font_folder.h"

#include <fcntl.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/user/installed_fonts.h"

namespace platform::gdi {
namespace {

// Held for the whole of a build, so threads asking at once wait for one scan instead of each
// making their own.
std::mutex g_mutex;
std::shared_ptr<const FontIndex> g_index;

std::string FontsHostDir() {
  std::optional<std::string> dir = MapPath(std::u16string(kFontsFolder));
  return dir ? *dir : std::string();
}

// Folds ASCII alone and ignores the locale; the bytes of a UTF-8 letter outside ASCII must match
// exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsFontFileName(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  return SameName(ext, ".ttf") || SameName(ext, ".otf");
}

// Reads the faces of one file into the index, or a note naming it.
void ReadFontFile(FT_Library lib, const std::string& path, FontIndex* index) {
  FT_Face face = nullptr;
  FT_Error err = FT_New_Face(lib, path.c_str(), 0, &face);
  if (err != 0) {
    index->notes.push_back(path + ": not a font FreeType can read (error " + std::to_string(err) +
                           ")");
    return;
  }
  // Face 0 is already open and tells how many faces the file holds; a collection's others are
  // opened in turn. The count is read first because the loop closes this face.
  const long count = face->num_faces;
  for (long i = 0; i < count; ++i) {
    if (i > 0) {
      face = nullptr;
      err = FT_New_Face(lib, path.c_str(), i, &face);
      if (err != 0) {
        index->notes.push_back(path + ": face " + std::to_string(i) + " refused (error " +
                               std::to_string(err) + ")");
        continue;
      }
    }
    if (face->family_name == nullptr || face->family_name[0] == '\0' || !FT_IS_SCALABLE(face)) {
      index->notes.push_back(path + ": face " + std::to_string(i) +
                             " has no family name or no outlines");
      FT_Done_Face(face);
      continue;
    }
    FontFace f;
    f.host_path = path;
    f.face_index = i;
    f.family = face->family_name;
    f.style = face->style_name != nullptr ? face->style_name : "";
    f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Without an OS/2 table, or with a weight class of 0, the bold flag stands in: 700 or 400.
    f.weight =
        (os2 != nullptr && os2->usWeightClass != 0) ? os2->usWeightClass : (f.bold ? 700 : 400);
    index->faces.push_back(std::move(f));
    FT_Done_Face(face);
  }
}

// Registers each family of the folder as an installed TrueType face, by the
// file of its regular face, so that the machine's font list names what the
// engine can draw.
std::string RegisterFamilies(const FontIndex& index) {
  std::vector<std::string> done;
  for (const FontFace& f : index.faces) {
    if (std::find(done.begin(), done.end(), f.family) != done.end()) continue;
    done.push_back(f.family);
    std::optional<FontFace> regular = FindFontFace(f.family, false, false);
    // A family with no upright regular face, say a lone bold file, is registered by its first
    // indexed face.
    const FontFace& face = regular ? *regular : f;
    const std::string file = std::filesystem::path(face.host_path).filename().string();
    if (!RegisterTrueTypeFont(Utf8ToUtf16(f.family), Utf8ToUtf16(file)))
      return "cannot register the font family " + f.family;
  }
  return "";
}

std::shared_ptr<const FontIndex> BuildIndex(const std::string& root) {
  auto index = std::make_shared<FontIndex>();
  // Stored even when nothing is found: an empty index is cached for its root too, so a folder that
  // appears later is seen only after a reset or a change of root.
  index->root = root;
  const std::string dir = root.empty() ? std::string() : FontsHostDir();
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return index;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && IsFontFileName(entry.path()))
      files.push_back(entry.path().string());
  }
  // A directory lists its files in no set order; sorting makes ties in FindFontFace fall the same
  // way on each build.
  std::sort(files.begin(), files.end());
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    index->notes.push_back(dir + ": FreeType could not start");
    return index;
  }
  for (const std::string& file : files) ReadFontFile(lib, file, index.get());
  FT_Done_FreeType(lib);
  return index;
}

}  // namespace

std::shared_ptr<const FontIndex> MachineFonts() {
  const std::string root = MachineRoot();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_index == nullptr || g_index->root != root) g_index = BuildIndex(root);
  return g_index;
}

std::optional<FontFace> FindFontFace(std::string_view family, bool bold, bool italic) {
  // Keeps the index alive while best points into it; the answer is returned as a copy.
  std::shared_ptr<const FontIndex> index = MachineFonts();
  const FontFace* best = nullptr;
  int best_rank = 0;
  const unsigned want_weight = bold ? 700 : 400;
  for (const FontFace& f : index->faces) {
    if (!SameName(f.family, family)) continue;
    // 2: the asked style; 1: the upright regular face to simulate from.
    int rank = (f.bold == bold && f.italic == italic) ? 2 : (!f.bold && !f.italic ? 1 : 0);
    if (rank == 0) continue;
    // Rank 1 measures from 400 even when bold is asked, as that face is the base for simulation.
    // Asking for bold among bold faces of 600 and 900 takes 600: 100 away against 200.
    auto distance = [&](const FontFace& g) {
      const unsigned target = (rank == 2) ? want_weight : 400;
      return g.weight > target ? g.weight - target : target - g.weight;
    };
    // Strict comparisons keep the earlier face on a tie. Distances are compared at equal rank
    // only, so both use the same target.
    if (best == nullptr || rank > best_rank ||
        (rank == best_rank && distance(f) < distance(*best))) {
      best = &f;
      best_rank = rank;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::string CopyFontsToMachine(const std::string& source_dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(source_dir, ec)) return "no font folder " + source_dir;
  const std::string dir = FontsHostDir();
  if (dir.empty()) return "no machine root";
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir + ": " + ec.message();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(source_dir, ec)) {
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && IsFontFileName(entry.path()))
      files.push_back(entry.path());
  }
  if (ec) return "cannot list " + source_dir + ": " + ec.message();
  for (const auto& file : files) {
    const std::filesystem::path target = std::filesystem::path(dir) / file.filename();
    // Through the one replace of a file, so a killed copy leaves a
    // temporary the machine's clean-up knows.
    const int source = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool copied = source >= 0 && CopyFileAtomic(source, target.string());
    if (source >= 0) close(source);
    // Ends at the first failure: files already copied stay, while the cached index is left as it
    // was and no family is registered.
    if (!copied) return "cannot copy " + file.string() + " to " + target.string();
  }
  test::ResetFontIndex();
  return RegisterFamilies(*MachineFonts());
}

namespace test {
void ResetFontIndex() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_index.reset();
}
}  // namespace test

}  // namespace platform::gdi
