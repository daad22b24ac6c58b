// `tavo render FILE -o OUT [--dpi N] [--page N] [--paper-mm W H]`: one page
// of a page description played by the engine alone onto a white page, and
// written as PNG or, when OUT ends in ".ppm", as binary PPM.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/file_host.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"
#include "tools/core/number_words.h"
#include "tools/core/print_inputs.h"

namespace tavo_cli {
namespace {

// A description is text; a few megabytes hold any page worth describing.
constexpr size_t kMaxDescriptionBytes = 16u << 20;

// A decimal length (digits, an optional fraction, an optional sign), all of
// the word.
std::optional<double> Decimal(const std::string& word) {
  double v = 0;
  auto [ptr, ec] =
      std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::fixed);
  if (word.empty() || ec != std::errc{} || ptr != word.data() + word.size()) return std::nullopt;
  return v;
}

}  // namespace

int CmdRender(const Args& args) {
  const std::string& in = args.positional[0];
  const std::string out = *args.Get("output");
  double paper_w = 210, paper_h = 297;
  int64_t dpi = 300, page = 1;
  if (auto v = args.Get("dpi")) {
    const auto max = static_cast<int64_t>(platform::gdi::kMaxRenderDpi);
    if (int rc = ReadNumberWord("render", "--dpi", *v, 1, max, &dpi); rc != kExitOk) return rc;
  }
  if (auto v = args.Get("page")) {
    if (int rc = ReadNumberWord("render", "--page", *v, 1, INT32_MAX, &page); rc != kExitOk)
      return rc;
  }
  if (auto v = args.Get("paper-mm")) {
    size_t space = v->find(' ');
    auto w = Decimal(v->substr(0, space));
    auto h = space == std::string::npos ? std::nullopt : Decimal(v->substr(space + 1));
    if (!w || !h) return UsageError("render", "bad --paper-mm '" + *v + "': not two lengths");
    const double most = platform::gdi::kMaxPaperMm;
    if (!(*w >= 1 && *w <= most && *h >= 1 && *h <= most))
      return Fail("--paper-mm " + *v + " is out of range (1-2000 mm a side)");
    paper_w = *w;
    paper_h = *h;
  }
  if (std::string refused = RefuseOutputOverInput(out, {in}); !refused.empty())
    return Fail(refused);

  std::string error;
  std::optional<std::string> text = ReadInputFile(in, kMaxDescriptionBytes, &error);
  if (!text) return Fail(error);
  // A picture is no description; its bytes would only make a puzzling line.
  if (text->rfind("\x89PNG\r\n\x1a\n", 0) == 0)
    return Fail("'" + in + "' is a PNG picture, not a page description (tavo print takes a "
                "PNG as a page of its own)");
  platform::gdi::PageDescription doc;
  if (!platform::gdi::ParsePageDescription(*text, in, &doc, &error)) return Fail(error);
  if (std::string empty = RefuseEmptyDescription(doc, in); !empty.empty()) return Fail(empty);
  const std::optional<PictureFormat> format = PictureFormatOf(out, &error);
  if (!format) return Fail(error);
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
  // The page is drawn in bands and written a row at a time into the
  // temporary that replaces OUT, so no whole picture is ever held.
  SIZEL size{};
  std::string render_error;
  auto fill = [&](int fd) {
    platform::gdi::RowPictureWriter writer(
        *format == PictureFormat::kPpm ? platform::gdi::RowPictureWriter::Kind::kPpm
                                       : platform::gdi::RowPictureWriter::Kind::kPng,
        [fd, &out](const void* data, size_t n, std::string* why) {
          size_t done = 0;
          if (platform::WriteAll(fd, static_cast<const char*>(data), n, &done)) return true;
          *why = "cannot write '" + out + "': " + std::strerror(errno);
          return false;
        });
    auto begin = [&](SIZEL s, std::string* why) {
      size = s;
      return writer.Begin(s.cx, s.cy, why);
    };
    auto row = [&](const uint8_t* rgb, std::string* why) { return writer.Row(rgb, why); };
    bool ok = platform::gdi::RenderPageRows(
                  doc, static_cast<size_t>(page - 1), in, static_cast<double>(dpi), paper_w,
                  paper_h, read, platform::gdi::kRenderBandBytes, begin, row, &render_error) &&
              writer.End(&render_error);
    if (!ok) SetLastError(ERROR_WRITE_FAULT);
    return ok;
  };
  error = WriteOutputFileWith(
      out, [&](const std::string& host) { return platform::ReplaceFileWith(host, fill); });
  if (!render_error.empty()) {
    // Text is drawn with a machine root's fonts: without one, say so.
    if (render_error.find(": no font \"") != std::string::npos &&
        platform::gdi::MachineFonts()->faces.empty())
      render_error += " (no machine root with fonts: give --root DIR or TAVO_ROOT; tavo machine "
                      "init makes one with the DejaVu fonts)";
    return Fail(render_error);
  }
  if (!error.empty()) return Fail(error);
  std::printf("pages %zu\n", doc.pages.size());
  std::printf("size %ld %ld\n", static_cast<long>(size.cx), static_cast<long>(size.cy));
  return 0;
}

}  // namespace tavo_cli
