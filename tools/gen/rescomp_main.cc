// tavo_rescomp: compiles a resource source into a resource file
// (platform/system/resource_file.h).
//
//   tavo_rescomp [--texts TEXTS.txt] INPUT.txt... OUTPUT.res
//
// "--texts TEXTS.txt" before an input compiles that input with the
// translated dialog texts of TEXTS.txt (tools/gen/resource_texts.h): how
// the Japanese library gets the English page templates in Japanese. Every
// shown text needs its entry and every entry its text.
//
// Several inputs make one file, as if they were one source (an ID given
// twice is an error). An input that is itself a resource file (a
// generator's bitmaps) adds its resources as they are.
//
// The language (STRING, DIALOG, CONTROL, MENU, ICON, END) is described in
// platform/user/resource_source.h, which `tavo ui template` shares. An
// ICON's file is a PNG (RGB, or RGB with alpha: pixels under half opaque
// are the icon's transparent ones), at most 256 pixels a side.
//
// Any error is reported as "INPUT:line: message" on stderr and ends with exit
// status 1 without writing the output. The output is written to a temporary
// name and renamed, so a reader never sees half a file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/surface_types.h"
#include "platform/system/resource_file.h"
#include "platform/user/resource_source.h"
#include "tools/gen/resource_texts.h"

namespace {

// The whole of the file `path`, or nothing after reporting why.
std::optional<std::string> ReadInput(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s: not a regular file\n", path.c_str());
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return std::nullopt;
  }
  return ss.str();
}

// `source` of `path` with the texts of the table file `texts_path`; nothing
// after reporting every missing, stale or too wide text.
std::optional<std::string> Translate(const std::string& source, const std::string& path,
                                     const std::string& texts_path) {
  const std::optional<std::string> texts = ReadInput(texts_path);
  if (!texts) return std::nullopt;
  tavo_gen::TextTable table;
  std::vector<std::string> errors;
  std::string out;
  if (tavo_gen::ReadTextTable(*texts, texts_path, &table, &errors)) {
    // A renamed label shows as a missing text and a stale entry: both told.
    tavo_gen::ApplyTextTable(source, path, &table, &out, &errors);
    tavo_gen::ReportStaleEntries(table, &errors);
  }
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!errors.empty()) return std::nullopt;
  return out;
}

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

constexpr LONG kMaxIconSide = 256;

// The folder part of `path` with its slash, or "" for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An icon's payload from a PNG: a bottom-up 32-bit DIB whose header counts
// the colour rows and the AND mask's rows, then the colour rows (blue,
// green, red, alpha; black where transparent) and the mask (1 where
// transparent, rows padded to 32 bits).
bool IconFromPng(const std::string& file, std::vector<uint8_t>* payload, std::string* why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *why = file + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  if (in.bad() || bytes.size() > platform::gdi::kPngMaxFileBytes) {
    *why = file + ": cannot read";
    return false;
  }
  platform::gdi::EngineImage image;
  std::string error;
  if (!platform::gdi::ReadPng(bytes.data(), bytes.size(), &image, &error)) {
    *why = file + ": " + error;
    return false;
  }
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  bool ok = so != nullptr;
  if (!ok) *why = file + ": the image cannot be read back";
  const LONG w = ok ? so->sizlBitmap.cx : 0;
  const LONG h = ok ? so->sizlBitmap.cy : 0;
  const ULONG format = ok ? so->iBitmapFormat : 0;
  if (ok && (format != BMF_24BPP && format != BMF_32BPP)) {
    *why = file + ": not an RGB image";
    ok = false;
  }
  if (ok && (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide)) {
    *why = file + ": an icon has 1 to 256 pixels a side";
    ok = false;
  }
  if (ok) {
    const size_t stride = static_cast<size_t>(w) * 4;
    const size_t mask_stride = (static_cast<size_t>(w) + 31) / 32 * 4;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = 2 * h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    payload->assign(
        sizeof header + stride * static_cast<size_t>(h) + mask_stride * static_cast<size_t>(h), 0);
    std::memcpy(payload->data(), &header, sizeof header);
    uint8_t* colour = payload->data() + sizeof header;
    uint8_t* mask = colour + stride * static_cast<size_t>(h);
    const size_t pixel_bytes = format == BMF_32BPP ? 4 : 3;
    for (LONG y = 0; y < h; ++y) {
      const auto* src = static_cast<const uint8_t*>(so->pvScan0) + ptrdiff_t{so->lDelta} * y;
      // Bottom-up: the image's top row is the DIB's last.
      const size_t row = static_cast<size_t>(h - 1 - y);
      for (LONG x = 0; x < w; ++x) {
        const uint8_t* px = src + static_cast<size_t>(x) * pixel_bytes;
        const bool transparent = pixel_bytes == 4 && px[3] < 128;
        uint8_t* out = colour + row * stride + static_cast<size_t>(x) * 4;
        if (transparent) {
          mask[row * mask_stride + static_cast<size_t>(x) / 8] |=
              static_cast<uint8_t>(0x80u >> (x % 8));
        } else {
          out[0] = px[0];
          out[1] = px[1];
          out[2] = px[2];
          out[3] = 0xFF;
        }
      }
    }
  }
  if (so != nullptr) EngUnlockSurface(so);
  platform::gdi::DeleteEngineImage(&image);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tavo_rescomp [--texts TEXTS.txt] INPUT.txt... OUTPUT.res\n");
    return 1;
  }
  const std::string output = argv[argc - 1];
  std::string input;
  platform::res::ResourceWriter writer;
  for (int i = 1; i < argc - 1; ++i) {
    std::string texts_path;
    if (std::strcmp(argv[i], "--texts") == 0) {
      if (i + 2 >= argc - 1) {
        std::fprintf(stderr, "tavo_rescomp: --texts needs a table and an input\n");
        return 1;
      }
      texts_path = argv[i + 1];
      i += 2;
    }
    const std::string path = argv[i];
    if (input.empty()) input = path;
    std::optional<std::string> text = ReadInput(path);
    if (text && !texts_path.empty()) text = Translate(*text, path, texts_path);
    if (!text) return 1;
    std::string error;
    const auto* head = reinterpret_cast<const uint8_t*>(text->data());
    if (platform::res::HasResourceMagic(std::span<const uint8_t>(head, text->size()))) {
      auto file = platform::res::ResourceFile::Parse(
          std::vector<uint8_t>(head, head + text->size()), &error);
      if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
      for (const platform::res::ResourceEntry& e : file->entries()) {
        if (!writer.Add(e.type, e.id, e.language, file->Payload(e))) {
          std::fprintf(stderr, "%s: resource %u of type %u given twice\n", path.c_str(), e.id,
                       e.type);
          return 1;
        }
      }
      continue;
    }
    const platform::user::IconReader icons =
        [&path](const std::string& name, std::vector<uint8_t>* payload, std::string* why) {
          return IconFromPng(name.front() == '/' ? name : FolderOf(path) + name, payload, why);
        };
    if (!platform::user::CompileResourceSource(*text, path, &writer, &error, icons)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  auto bytes = writer.Build();
  if (!bytes) {
    std::fprintf(stderr, "%s: resources too large for one file\n", input.c_str());
    return 1;
  }
  if (!WriteAtomically(output, *bytes)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
