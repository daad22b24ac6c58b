// `tavo image IN.png -o OUT [--bpp N] [--size WxH] [--mirror x|y|xy]
// [--rop HHHH [--pattern P]]`: a PNG file read into an engine bitmap, run
// through the engine's blits and written again, as PNG or, when OUT ends in
// ".ppm", as binary PPM (24-bit, every pixel through the bitmap's palette).
//
// The picture is converted to the --bpp format (EngCopyBits through the
// translation to that format's palette), or stretched and mirrored to
// --size and --mirror (EngStretchBlt, COLORONCOLOR, converting on the way).
// With --rop the picture is then blitted with that ROP4 onto a white target
// of its size and format (EngBitBlt), with the --pattern brush for codes
// that read a pattern.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/blit.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

namespace gdi = platform::gdi;

bool IsHex(const std::string& s, size_t digits) {
  if (s.size() != digits) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A positive decimal number of at most 9 digits.
std::optional<LONG> Positive(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  LONG v = static_cast<LONG>(std::strtol(s.c_str(), nullptr, 10));
  if (v < 1) return std::nullopt;
  return v;
}

// What the options ask for, checked.
struct Plan {
  std::optional<ULONG> format;  // BMF_; none: the input's
  std::optional<SIZEL> size;
  bool mirror_x = false;
  bool mirror_y = false;
  std::optional<ROP4> rop4;
  std::optional<std::string> pattern;
};

// The plan, or the exit code of a bad option (its line already printed).
std::optional<Plan> ReadPlan(const Args& args, int* code) {
  Plan plan;
  auto usage = [&](const std::string& message) {
    *code = UsageError("image", message);
    return std::nullopt;
  };
  if (std::optional<std::string> bpp = args.Get("bpp")) {
    static constexpr struct {
      const char* text;
      ULONG format;
    } kFormats[] = {{"1", BMF_1BPP},   {"4", BMF_4BPP},   {"8", BMF_8BPP},
                    {"16", BMF_16BPP}, {"24", BMF_24BPP}, {"32", BMF_32BPP}};
    for (const auto& f : kFormats) {
      if (*bpp == f.text) plan.format = f.format;
    }
    if (!plan.format) return usage("bad --bpp: " + *bpp + " (1, 4, 8, 16, 24 or 32)");
  }
  if (std::optional<std::string> size = args.Get("size")) {
    size_t x = size->find('x');
    std::optional<LONG> w = x == std::string::npos ? std::nullopt : Positive(size->substr(0, x));
    std::optional<LONG> h = x == std::string::npos ? std::nullopt : Positive(size->substr(x + 1));
    if (!w || !h) return usage("bad --size: " + *size + " (WxH, each 1 or more)");
    // The same bounds as an image read, so that what is written stays bounded.
    if (static_cast<uint64_t>(*w) > gdi::kPngMaxSide ||
        static_cast<uint64_t>(*h) > gdi::kPngMaxSide ||
        static_cast<uint64_t>(*w) * static_cast<uint64_t>(*h) > gdi::kPngMaxPixels) {
      *code = Fail("--size " + *size + " is beyond " + std::to_string(gdi::kPngMaxSide) +
                   " a side or " + std::to_string(gdi::kPngMaxPixels) + " pixels");
      return std::nullopt;
    }
    plan.size = SIZEL{*w, *h};
  }
  if (std::optional<std::string> mirror = args.Get("mirror")) {
    if (*mirror == "x" || *mirror == "xy") plan.mirror_x = true;
    if (*mirror == "y" || *mirror == "xy") plan.mirror_y = true;
    if (!plan.mirror_x && !plan.mirror_y)
      return usage("bad --mirror: " + *mirror + " (x, y or xy)");
  }
  plan.pattern = args.Get("pattern");
  if (std::optional<std::string> rop = args.Get("rop")) {
    if (!IsHex(*rop, 4)) return usage("bad --rop: " + *rop + " (four hex digits, such as CCCC)");
    plan.rop4 = static_cast<ROP4>(std::strtoul(rop->c_str(), nullptr, 16));
    BYTE fore = static_cast<BYTE>(*plan.rop4), back = static_cast<BYTE>(*plan.rop4 >> 8);
    if (fore != back) {
      *code = Fail("--rop " + *rop + " needs a mask (its two bytes differ); tavo image takes none");
      return std::nullopt;
    }
    if (gdi::RopUsesPattern(fore) && !plan.pattern) {
      return usage("--rop " + *rop + " reads a pattern: give --pattern");
    }
  } else if (plan.pattern) {
    return usage("--pattern needs --rop");
  }
  return plan;
}

// Engine objects of one run, freed at its end.
struct Objects {
  std::vector<HSURF> surfaces;
  std::vector<SURFOBJ*> locked;
  std::vector<HPALETTE> palettes;
  std::vector<XLATEOBJ*> xlates;
  std::vector<BRUSHOBJ*> brushes;
  std::vector<gdi::EngineImage> images;

  ~Objects() {
    for (BRUSHOBJ* b : brushes) gdi::DeleteBrush(b);
    for (XLATEOBJ* x : xlates) gdi::DeleteXlate(x);
    for (SURFOBJ* so : locked) EngUnlockSurface(so);
    for (HSURF s : surfaces) EngDeleteSurface(s);
    for (HPALETTE p : palettes) EngDeletePalette(p);
    for (gdi::EngineImage& i : images) gdi::DeleteEngineImage(&i);
  }
  SURFOBJ* Lock(HSURF s) {
    SURFOBJ* so = EngLockSurface(s);
    if (so != nullptr) locked.push_back(so);
    return so;
  }
  // A top-down bitmap, locked; null when the engine refuses it.
  SURFOBJ* Bitmap(SIZEL size, ULONG format) {
    HBITMAP b = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
    if (b == nullptr) return nullptr;
    surfaces.push_back(reinterpret_cast<HSURF>(b));
    return Lock(reinterpret_cast<HSURF>(b));
  }
  XLATEOBJ* Xlate(HPALETTE from, HPALETTE to) {
    XLATEOBJ* x = gdi::CreateXlate(from, to);
    if (x != nullptr) xlates.push_back(x);
    return x;
  }
};

// The palette of a --bpp format: black and white, grey ramps of 16 and 256,
// 5-6-5 fields, or the colours themselves.
HPALETTE FormatPalette(ULONG format) {
  switch (format) {
    case BMF_1BPP:
    case BMF_4BPP:
    case BMF_8BPP: {
      std::vector<ULONG> ramp = gdi::GreyRamp(format == BMF_1BPP   ? 2
                                              : format == BMF_4BPP ? 16
                                                                   : 256);
      return EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(ramp.size()), ramp.data(), 0, 0, 0);
    }
    case BMF_16BPP:
      return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  }
  return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
}

// The brush of --pattern in the target's values: RRGGBB, hatch:N or a PNG
// file; null with the exit code of what is wrong.
BRUSHOBJ* MakeBrush(const std::string& pattern, HPALETTE target, Objects* objects, int* code) {
  gdi::PaletteInfo info;
  if (!gdi::QueryPalette(target, &info)) {
    *code = Fail("the target palette is gone");
    return nullptr;
  }
  gdi::BrushSpec spec;
  if (IsHex(pattern, 6)) {
    spec.solid_color = info.Pixel(static_cast<ULONG>(std::strtoul(pattern.c_str(), nullptr, 16)));
  } else if (pattern.rfind("hatch:", 0) == 0) {
    std::string n = pattern.substr(6);
    if (n.size() != 1 || n[0] < '0' || n[0] > '5') {
      *code = UsageError("image", "bad --pattern: " + pattern + " (hatch:0 to hatch:5)");
      return nullptr;
    }
    spec.hatch = static_cast<ULONG>(n[0] - '0');
    spec.hatch_fore = info.Pixel(0x000000);
    spec.hatch_back = info.Pixel(0xFFFFFF);
  } else {
    std::string error;
    std::optional<std::string> file = ReadInputFile(pattern, gdi::kPngMaxFileBytes, &error);
    if (!file) {
      *code = Fail(error);
      return nullptr;
    }
    gdi::EngineImage image;
    if (!gdi::ReadPng(reinterpret_cast<const uint8_t*>(file->data()), file->size(), &image,
                      &error)) {
      *code = Fail(pattern + ": " + error);
      return nullptr;
    }
    objects->images.push_back(image);
    spec.pattern = reinterpret_cast<HSURF>(image.bitmap);
    spec.xlate = objects->Xlate(image.palette, target);
    if (spec.xlate == nullptr) {
      *code = Fail(pattern + ": no translation to the target's colours");
      return nullptr;
    }
  }
  BRUSHOBJ* brush = gdi::CreateBrush(spec);
  if (brush == nullptr) {
    *code = Fail("out of memory for the brush");
    return nullptr;
  }
  objects->brushes.push_back(brush);
  return brush;
}

}  // namespace

int CmdImage(const Args& args) {
  std::optional<std::string> out = args.Get("output");
  if (args.positional.size() != 1 || !out || out->empty())
    return UsageError("image", "an input PNG and -o OUT are needed");
  int code = kExitOk;
  std::optional<Plan> plan = ReadPlan(args, &code);
  if (!plan) return code;
  const std::string& in = args.positional[0];
  std::string error;
  // Only a regular file, and no larger than any PNG within the reader's limits.
  const std::optional<std::string> file =
      ReadInputFile(in, platform::gdi::kPngMaxFileBytes, &error);
  if (!file) return Fail(error);
  const std::optional<PictureFormat> written = PictureFormatOf(*out, &error);
  if (!written) return Fail(error);
  Objects objects;
  gdi::EngineImage image;
  if (!gdi::ReadPng(reinterpret_cast<const uint8_t*>(file->data()), file->size(), &image, &error)) {
    return Fail(in + ": " + error);
  }
  objects.images.push_back(image);
  SURFOBJ* source = objects.Lock(reinterpret_cast<HSURF>(image.bitmap));
  if (source == nullptr) return Fail(in + ": the bitmap is gone");
  const SIZEL in_size = source->sizlBitmap;
  const ULONG in_format = source->iBitmapFormat;

  // The picture: converted, stretched and mirrored as asked.
  SURFOBJ* picture = source;
  HPALETTE palette = image.palette;
  const ULONG format = plan->format.value_or(in_format);
  const SIZEL size = plan->size.value_or(in_size);
  // Bitmaps made here stay within what an image read may take.
  if (gdi::AlignedStride(format, size.cx) * static_cast<uint64_t>(size.cy) >
      gdi::kPngMaxBitmapBytes) {
    return Fail("a " + std::to_string(size.cx) + " x " + std::to_string(size.cy) + " bitmap of " +
                std::to_string(gdi::FormatBitsPerPixel(format)) + " bits a pixel is beyond " +
                std::to_string(gdi::kPngMaxBitmapBytes) + " bytes");
  }
  bool scale = size.cx != in_size.cx || size.cy != in_size.cy || plan->mirror_x || plan->mirror_y;
  if (plan->format || scale) {
    XLATEOBJ* xlate = nullptr;
    if (plan->format) {
      palette = FormatPalette(format);
      if (palette == nullptr) return Fail("cannot make the palette of the output format");
      objects.palettes.push_back(palette);
      xlate = objects.Xlate(image.palette, palette);
      if (xlate == nullptr) return Fail("cannot translate the image's colours");
    }
    picture = objects.Bitmap(size, format);
    if (picture == nullptr) return Fail("cannot make a bitmap of the output size");
    RECTL whole{0, 0, size.cx, size.cy};
    POINTL origin{0, 0};
    BOOL drawn;
    if (scale) {
      RECTL dst{plan->mirror_x ? size.cx : 0, plan->mirror_y ? size.cy : 0,
                plan->mirror_x ? 0 : size.cx, plan->mirror_y ? 0 : size.cy};
      RECTL src{0, 0, in_size.cx, in_size.cy};
      drawn = EngStretchBlt(picture, source, nullptr, nullptr, xlate, nullptr, nullptr, &dst, &src,
                            nullptr, COLORONCOLOR);
    } else {
      drawn = EngCopyBits(picture, source, nullptr, xlate, &whole, &origin);
    }
    if (!drawn) return Fail("the engine could not draw the picture");
  }

  // The ROP4 onto a white target of the picture's size and format.
  SURFOBJ* result = picture;
  if (plan->rop4) {
    BRUSHOBJ* brush = nullptr;
    if (plan->pattern) {
      brush = MakeBrush(*plan->pattern, palette, &objects, &code);
      if (brush == nullptr) return code;
    }
    gdi::PaletteInfo info;
    if (!gdi::QueryPalette(palette, &info)) return Fail("the output palette is gone");
    result = objects.Bitmap(size, format);
    if (result == nullptr) return Fail("cannot make a bitmap of the output size");
    RECTL whole{0, 0, size.cx, size.cy};
    POINTL origin{0, 0};
    if (!EngEraseSurface(result, &whole, info.Pixel(0xFFFFFF)) ||
        !EngBitBlt(result, picture, nullptr, nullptr, nullptr, &whole, &origin, nullptr, brush,
                   &origin, *plan->rop4)) {
      return Fail("the engine could not blit the picture");
    }
  }

  const bool ppm = *written == PictureFormat::kPpm;
  std::vector<uint8_t> bytes;
  bool made = ppm ? gdi::WritePpm(result->hsurf, palette, &bytes, &error)
                  : gdi::WritePng(result->hsurf, palette, &bytes, &error);
  if (!made) return Fail(*out + ": " + error);
  error = WriteOutputFile(
      *out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!error.empty()) return Fail(error);
  std::printf("in %ld %ld %lu\n", static_cast<long>(in_size.cx), static_cast<long>(in_size.cy),
              static_cast<unsigned long>(gdi::FormatBitsPerPixel(in_format)));
  std::printf("out %ld %ld %lu\n", static_cast<long>(size.cx), static_cast<long>(size.cy),
              static_cast<unsigned long>(ppm ? 24 : gdi::FormatBitsPerPixel(format)));
  return 0;
}

}  // namespace tavo_cli
