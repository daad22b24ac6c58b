// `tavo image IN.png -o OUT`: a PNG file read into an engine bitmap and
// written again, as PNG or, when OUT ends in ".ppm", as binary PPM (24-bit,
// every pixel through the bitmap's palette).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "tools/cli.h"
#include "tools/commands.h"

namespace tavo_cli {
namespace {

// The file's bytes, refusing what no PNG within the reader's limits needs.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    *error = "cannot read: " + ec.message();
    return false;
  }
  if (size > platform::gdi::kPngMaxFileBytes) {
    *error = "file is larger than " + std::to_string(platform::gdi::kPngMaxFileBytes) + " bytes";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot read";
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  size_t got = std::fread(bytes->data(), 1, bytes->size(), f);
  bool ok = got == bytes->size() && std::fgetc(f) == EOF && !std::ferror(f);
  std::fclose(f);
  if (!ok) *error = "cannot read the whole file";
  return ok;
}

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
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadHostFile(in, &file, &error)) return Fail(in + ": " + error);
  platform::gdi::EngineImage image;
  if (!platform::gdi::ReadPng(file.data(), file.size(), &image, &error)) {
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
  // Through a temporary and a rename: a failure leaves an existing file whole.
  if (!platform::WriteFileAtomic(*out, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                        bytes.size())))
    return Fail(*out + ": cannot write");
  std::printf("in %ld %ld %lu\n", static_cast<long>(state.size.cx),
              static_cast<long>(state.size.cy), static_cast<unsigned long>(in_bpp));
  std::printf("out %ld %ld %lu\n", static_cast<long>(state.size.cx),
              static_cast<long>(state.size.cy), static_cast<unsigned long>(ppm ? 24 : in_bpp));
  return 0;
}

}  // namespace tavo_cli
