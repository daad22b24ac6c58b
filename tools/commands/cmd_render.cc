// `tavo render FILE -o OUT [--dpi N] [--page N] [--paper-mm W H]`: one page
// of a page description played by the engine alone onto a white page, and
// written as PNG or, when OUT ends in ".ppm", as binary PPM.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

// A description is text; a few megabytes hold any page worth describing.
constexpr size_t kMaxDescriptionBytes = 16u << 20;

bool EndsWithPpm(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ppm";
}

// A whole positive number or a decimal one, all of the word.
std::optional<double> Number(const std::string& word, bool whole) {
  double v = 0;
  auto [ptr, ec] =
      std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::fixed);
  if (ec != std::errc{} || ptr != word.data() + word.size() || !(v > 0)) return std::nullopt;
  if (whole && v != static_cast<double>(static_cast<int64_t>(v))) return std::nullopt;
  return v;
}

}  // namespace

int CmdRender(const Args& args) {
  const std::string& in = args.positional[0];
  const std::string out = *args.Get("output");
  double dpi = 300, paper_w = 210, paper_h = 297;
  size_t page = 1;
  if (auto v = args.Get("dpi")) {
    auto n = Number(*v, true);
    if (!n) return UsageError("render", "bad --dpi: " + *v);
    dpi = *n;
  }
  if (auto v = args.Get("page")) {
    auto n = Number(*v, true);
    if (!n || *n > 1e9) return UsageError("render", "bad --page: " + *v);
    page = static_cast<size_t>(*n);
  }
  if (auto v = args.Get("paper-mm")) {
    size_t space = v->find(' ');
    auto w = Number(v->substr(0, space), false);
    auto h = space == std::string::npos ? std::nullopt : Number(v->substr(space + 1), false);
    if (!w || !h) return UsageError("render", "bad --paper-mm: " + *v);
    paper_w = *w;
    paper_h = *h;
  }
  if (dpi > platform::gdi::kMaxRenderDpi) return Fail("--dpi above 1200");
  if (paper_w > platform::gdi::kMaxPaperMm || paper_h > platform::gdi::kMaxPaperMm)
    return Fail("--paper-mm above 2000");

  std::string error;
  std::optional<std::string> text = ReadInputFile(in, kMaxDescriptionBytes, &error);
  if (!text) return Fail(error);
  platform::gdi::PageDescription doc;
  if (!platform::gdi::ParsePageDescription(*text, in, &doc, &error)) return Fail(error);
  // Named files are read from the description's folder, as regular files
  // within the PNG reader's limits.
  const std::filesystem::path folder = std::filesystem::path(in).parent_path();
  auto read = [&](const std::string& name, std::string* bytes, std::string* why) {
    std::optional<std::string> file =
        ReadInputFile((folder / name).string(), platform::gdi::kPngMaxFileBytes, why);
    if (!file) return false;
    *bytes = std::move(*file);
    return true;
  };
  platform::gdi::EngineImage picture;
  if (!platform::gdi::RenderPage(doc, page - 1, in, dpi, paper_w, paper_h, read, &picture,
                                 &error)) {
    return Fail(error);
  }
  HSURF surface = reinterpret_cast<HSURF>(picture.bitmap);
  platform::gdi::SurfaceState state;
  platform::gdi::QuerySurface(surface, &state);
  std::vector<uint8_t> bytes;
  bool made = EndsWithPpm(out) ? platform::gdi::WritePpm(surface, picture.palette, &bytes, &error)
                               : platform::gdi::WritePng(surface, picture.palette, &bytes, &error);
  platform::gdi::DeleteEngineImage(&picture);
  if (!made) return Fail(out + ": " + error);
  error = WriteOutputFile(
      out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!error.empty()) return Fail(error);
  std::printf("pages %zu\n", doc.pages.size());
  std::printf("size %ld %ld\n", static_cast<long>(state.size.cx), static_cast<long>(state.size.cy));
  return 0;
}

}  // namespace tavo_cli
