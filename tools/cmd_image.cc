// `tavo image IN.png -o OUT`: a PNG file read into an engine bitmap and
// written again, as PNG or, when OUT ends in ".ppm", as binary PPM (24-bit,
// every pixel through the bitmap's palette).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/file_io.h"

namespace tavo_cli {
namespace {

bool EndsWithPpm(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".ppm";
}

}  // namespace

int CmdImage(const Args& args) {
  std::optional<std::string> out = args.Get("output");
  if (args.positional.size() != 1 || !out || out->empty())
    return UsageError("image", "an input PNG and -o OUT are needed");
  const std::string& in = args.positional[0];
  std::string error;
  // Only a regular file, and no larger than any PNG within the reader's limits.
  const std::optional<std::string> file =
      ReadInputFile(in, platform::gdi::kPngMaxFileBytes, &error);
  if (!file) return Fail(error);
  platform::gdi::EngineImage image;
  if (!platform::gdi::ReadPng(reinterpret_cast<const uint8_t*>(file->data()), file->size(), &image,
                              &error)) {
    return Fail(in + ": " + error);
  }
  HSURF surface = reinterpret_cast<HSURF>(image.bitmap);
  platform::gdi::SurfaceState state;
  platform::gdi::QuerySurface(surface, &state);
  ULONG in_bpp = platform::gdi::FormatBitsPerPixel(state.format);

  bool ppm = EndsWithPpm(*out);
  std::vector<uint8_t> bytes;
  bool made = ppm ? platform::gdi::WritePpm(surface, image.palette, &bytes, &error)
                  : platform::gdi::WritePng(surface, image.palette, &bytes, &error);
  platform::gdi::DeleteEngineImage(&image);
  if (!made) return Fail(*out + ": " + error);
  error = WriteOutputFile(
      *out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!error.empty()) return Fail(error);
  std::printf("in %ld %ld %lu\n", static_cast<long>(state.size.cx),
              static_cast<long>(state.size.cy), static_cast<unsigned long>(in_bpp));
  std::printf("out %ld %ld %lu\n", static_cast<long>(state.size.cx),
              static_cast<long>(state.size.cy), static_cast<unsigned long>(ppm ? 24 : in_bpp));
  return 0;
}

}  // namespace tavo_cli
