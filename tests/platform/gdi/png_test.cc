// PNG files in and out of engine bitmaps. The files read come from the
// tests' own encoder (tests/support/png_builder.h), not from the writer
// under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/read_ahead_rows.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/stretch.h"
#include "tests/platform/gdi/engine_fixture.h"
#include "tests/support/png_builder.h"

namespace {

using platform::gdi::CheckPng;
using platform::gdi::DeleteEngineImage;
using platform::gdi::EngineImage;
using platform::gdi::PaletteInfo;
using platform::gdi::PngBitmapBytes;
using platform::gdi::QueryPalette;
using platform::gdi::ReadPixel;
using platform::gdi::ReadPng;
using platform::gdi::ReadPngWithin;
using platform::gdi::WritePng;
using platform::gdi::WritePpm;
using tavo_test::BuildPng;
using tavo_test::Bytes;
using tavo_test::EngineTest;
using tavo_test::PngSpec;

// What a pixel of the file stands for: 0x00RRGGBB and the alpha byte.
struct Expected {
  ULONG color;
  BYTE alpha = 0;
};

struct ColorCase {
  const char* name;
  uint8_t color_type;
  uint8_t depth;
  std::vector<uint32_t> palette;
  ULONG bpp;  // of the bitmap read
  ULONG palette_mode;
  // Samples of pixel (x, y), and what they stand for.
  std::function<std::vector<uint16_t>(uint32_t x, uint32_t y)> samples;
  std::function<Expected(uint32_t x, uint32_t y)> expected;
};

constexpr uint32_t kWidth = 11;  // not a multiple of a byte's pixels at any depth
constexpr uint32_t kHeight = 5;

uint16_t Level(uint32_t x, uint32_t y, uint32_t max) { return (x * 7 + y * 3) % (max + 1); }

std::vector<uint32_t> Colors(size_t n) {
  std::vector<uint32_t> c;
  for (size_t i = 0; i < n; ++i)
    c.push_back(static_cast<uint32_t>((i * 0x3F1D27u + 0x102030u) & 0xFFFFFF));
  return c;
}

std::vector<ColorCase> Cases() {
  auto grey = [](int depth) {
    return [depth](uint32_t x, uint32_t y) {
      return std::vector<uint16_t>{Level(x, y, (1u << depth) - 1)};
    };
  };
  // Grey v of d bits is v * 255 / (2^d - 1); 16-bit samples are v * 257.
  auto grey_color = [](int depth) {
    return [depth](uint32_t x, uint32_t y) {
      ULONG v = Level(x, y, (1u << depth) - 1) * 255 / ((1u << depth) - 1);
      return Expected{v * 0x010101};
    };
  };
  auto index = [](uint32_t n) {
    return [n](uint32_t x, uint32_t y) { return std::vector<uint16_t>{Level(x, y, n - 1)}; };
  };
  auto index_color = [](uint32_t n) {
    return [n](uint32_t x, uint32_t y) { return Expected{Colors(n)[Level(x, y, n - 1)]}; };
  };
  auto rgb = [](int scale) {
    return [scale](uint32_t x, uint32_t y) {
      return std::vector<uint16_t>{static_cast<uint16_t>(x * 20 * scale),
                                   static_cast<uint16_t>(y * 50 * scale),
                                   static_cast<uint16_t>((x + y) * 10 * scale)};
    };
  };
  auto rgb_color = [](uint32_t x, uint32_t y) {
    return Expected{(x * 20) << 16 | (y * 50) << 8 | (x + y) * 10};
  };
  auto rgba = [rgb](int scale) {
    return [rgb, scale](uint32_t x, uint32_t y) {
      std::vector<uint16_t> s = rgb(scale)(x, y);
      s.push_back(static_cast<uint16_t>((255 - x * 9) * scale));
      return s;
    };
  };
  auto rgba_color = [](uint32_t x, uint32_t y) {
    return Expected{(x * 20) << 16 | (y * 50) << 8 | (x + y) * 10, static_cast<BYTE>(255 - x * 9)};
  };
  auto grey_alpha = [](int scale) {
    return [scale](uint32_t x, uint32_t y) {
      return std::vector<uint16_t>{static_cast<uint16_t>(Level(x, y, 255) * scale),
                                   static_cast<uint16_t>((y * 40) * scale)};
    };
  };
  auto grey_alpha_color = [](uint32_t x, uint32_t y) {
    return Expected{Level(x, y, 255) * 0x010101u, static_cast<BYTE>(y * 40)};
  };
  return {
      {"grey 1 bit", 0, 1, {}, 1, PAL_INDEXED, grey(1), grey_color(1)},
      {"grey 2 bits", 0, 2, {}, 8, PAL_INDEXED, grey(2), grey_color(2)},
      {"grey 4 bits", 0, 4, {}, 8, PAL_INDEXED, grey(4), grey_color(4)},
      {"grey 8 bits", 0, 8, {}, 8, PAL_INDEXED, grey(8), grey_color(8)},
      {"grey 16 bits",
       0,
       16,
       {},
       8,
       PAL_INDEXED,
       [](uint32_t x, uint32_t y) {
         return std::vector<uint16_t>{static_cast<uint16_t>(Level(x, y, 255) * 257)};
       },
       grey_color(8)},
      {"palette of 2, 1 bit", 3, 1, Colors(2), 4, PAL_INDEXED, index(2), index_color(2)},
      {"palette of 4, 2 bits", 3, 2, Colors(4), 4, PAL_INDEXED, index(4), index_color(4)},
      {"palette of 16, 4 bits", 3, 4, Colors(16), 4, PAL_INDEXED, index(16), index_color(16)},
      {"palette of 16, 8 bits", 3, 8, Colors(16), 4, PAL_INDEXED, index(16), index_color(16)},
      {"palette of 200", 3, 8, Colors(200), 8, PAL_INDEXED, index(200), index_color(200)},
      {"RGB 8 bits", 2, 8, {}, 24, PAL_BGR, rgb(1), rgb_color},
      {"RGB 16 bits", 2, 16, {}, 24, PAL_BGR, rgb(257), rgb_color},
      {"RGBA 8 bits", 6, 8, {}, 32, PAL_BGR, rgba(1), rgba_color},
      {"RGBA 16 bits", 6, 16, {}, 32, PAL_BGR, rgba(257), rgba_color},
      {"grey with alpha 8 bits", 4, 8, {}, 32, PAL_BGR, grey_alpha(1), grey_alpha_color},
      {"grey with alpha 16 bits", 4, 16, {}, 32, PAL_BGR, grey_alpha(257), grey_alpha_color},
  };
}

Bytes Build(const ColorCase& c, bool interlaced = false) {
  PngSpec spec;
  spec.interlaced = interlaced;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.depth = c.depth;
  spec.color_type = c.color_type;
  spec.palette = c.palette;
  for (uint32_t y = 0; y < kHeight; ++y) {
    std::vector<uint16_t> row;
    for (uint32_t x = 0; x < kWidth; ++x) {
      std::vector<uint16_t> s = c.samples(x, y);
      row.insert(row.end(), s.begin(), s.end());
    }
    spec.rows.push_back(row);
  }
  return BuildPng(spec);
}

// The PPM every pixel of a case stands for.
Bytes ExpectedPpm(const ColorCase& c) {
  std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      ULONG color = c.expected(x, y).color;
      ppm.push_back(static_cast<uint8_t>(color >> 16));
      ppm.push_back(static_cast<uint8_t>(color >> 8));
      ppm.push_back(static_cast<uint8_t>(color));
    }
  }
  return ppm;
}

HSURF Surf(const EngineImage& image) { return reinterpret_cast<HSURF>(image.bitmap); }

class Png : public EngineTest {};

// Opens the files of `files` in turn (the last again and again) for
// OpenPngRows, in pieces of at most 7 bytes; a read at `fail_at` bytes
// fails with "disk on fire". Counts the opens.
struct Opener {
  std::vector<const Bytes*> files;
  size_t fail_at = SIZE_MAX;
  int opened = 0;
  platform::gdi::PngOpener Get() {
    return [this](platform::gdi::PngSource* source, std::string*) {
      const Bytes* file = files[std::min<size_t>(opened, files.size() - 1)];
      ++opened;
      auto at = std::make_shared<size_t>(0);
      *source = [this, file, at](void* out, size_t want, std::string* why) -> ptrdiff_t {
        if (*at >= fail_at) {
          *why = "disk on fire";
          return -1;
        }
        const size_t n = std::min({want, file->size() - *at, size_t{7}, fail_at - *at});
        if (n > 0) std::memcpy(out, file->data() + *at, n);
        *at += n;
        return static_cast<ptrdiff_t>(n);
      };
      return true;
    };
  }
};

// The bits of an image's bitmap.
std::string Bits(const EngineImage& image) {
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  if (so == nullptr) return "";
  std::string bits(static_cast<const char*>(so->pvBits), so->cjBits);
  EngUnlockSurface(so);
  return bits;
}

// The file handed to ReadPngStream in pieces of at most `piece` bytes; a
// read past `fail_at` bytes fails with "disk on fire".
bool ReadStream(const Bytes& file, size_t piece, EngineImage* image, std::string* error,
                size_t fail_at = SIZE_MAX) {
  size_t at = 0;
  return platform::gdi::ReadPngStream(
      [&](void* out, size_t want, std::string* why) -> ptrdiff_t {
        if (at >= fail_at) {
          *why = "disk on fire";
          return -1;
        }
        const size_t n = std::min({want, file.size() - at, piece});
        if (n > 0) std::memcpy(out, file.data() + at, n);
        at += n;
        return static_cast<ptrdiff_t>(n);
      },
      image, nullptr, error);
}

// The bits of a file opened for its rows and made whole, as a page that
// draws all of it leaves them; "" (and a failure) when it cannot be opened.
std::string RowsBits(const Bytes& file) {
  Opener opener{{&file}};
  EngineImage rows;
  std::string error;
  if (!platform::gdi::OpenPngRows(opener.Get(), &rows, nullptr, &error)) {
    ADD_FAILURE() << error;
    return "";
  }
  SURFOBJ* so = EngLockSurface(Surf(rows));
  EXPECT_NE(so, nullptr);
  if (so != nullptr) {
    EXPECT_TRUE(platform::gdi::FillStreamedBitmap(so));
    EngUnlockSurface(so);
  }
  std::string bits = Bits(rows);
  DeleteEngineImage(&rows);
  return bits;
}

TEST_F(Png, EveryColorTypeReadsAndRoundTrips) {
  for (const ColorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes file = Build(c);
    EngineImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(file.data(), file.size(), &image, &error)) << error;
    SIZEL size{};
    ASSERT_TRUE(CheckPng(file.data(), file.size(), &size, &error)) << error;
    EXPECT_EQ(size.cx, static_cast<LONG>(kWidth));
    EXPECT_EQ(size.cy, static_cast<LONG>(kHeight));
    SURFOBJ* so = EngLockSurface(Surf(image));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(platform::gdi::FormatBitsPerPixel(so->iBitmapFormat), c.bpp);
    EXPECT_EQ(so->sizlBitmap.cx, static_cast<LONG>(kWidth));
    EXPECT_EQ(so->sizlBitmap.cy, static_cast<LONG>(kHeight));
    EXPECT_NE(so->fjBitmap & BMF_TOPDOWN, 0);
    PaletteInfo palette;
    ASSERT_TRUE(QueryPalette(image.palette, &palette));
    EXPECT_EQ(palette.mode, c.palette_mode);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        ULONG v = 0;
        ASSERT_TRUE(ReadPixel(so, x, y, &v));
        Expected e = c.expected(x, y);
        ASSERT_EQ(palette.Color(v), e.color) << x << "," << y;
        if (c.bpp == 32) {
          ASSERT_EQ(v >> 24, e.alpha) << x << "," << y;
        }
      }
    }
    const ULONG bitmap_bytes = so->cjBits;
    EngUnlockSurface(so);

    Bytes ppm;
    ASSERT_TRUE(WritePpm(Surf(image), image.palette, &ppm, &error)) << error;
    EXPECT_EQ(ppm, ExpectedPpm(c));

    // Read as a stream, in pieces down to a byte: the same pixels, and a
    // read that fails part way fails the decode with its reason.
    for (size_t piece : {size_t{1}, size_t{7}, file.size()}) {
      EngineImage streamed;
      ASSERT_TRUE(ReadStream(file, piece, &streamed, &error)) << error;
      Bytes streamed_ppm;
      ASSERT_TRUE(WritePpm(Surf(streamed), streamed.palette, &streamed_ppm, &error)) << error;
      EXPECT_EQ(streamed_ppm, ppm) << piece;
      DeleteEngineImage(&streamed);
    }
    // Opened for its rows, interlaced or not: ReadPng's bits once made
    // whole. Rows read again come from the file opened again; a file that
    // changed by then fails them. A read that fails past the header fails
    // the rows (a palette or interlaced file, read whole, at once).
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
      const Bytes source = Build(c, interlaced);
      const bool streamed = !interlaced && c.color_type != tavo_test::kPngPalette;
      Opener opener{{&source}};
      EngineImage rows;
      SIZEL rows_size{};
      ASSERT_TRUE(platform::gdi::OpenPngRows(opener.Get(), &rows, &rows_size, &error)) << error;
      EXPECT_EQ(rows_size.cx, static_cast<LONG>(kWidth));
      EXPECT_EQ(rows_size.cy, static_cast<LONG>(kHeight));
      // A stretch reads the rows, so that writing the picture reads them again.
      auto stretch = [](const EngineImage& from) {
        SURFOBJ* so = EngLockSurface(Surf(from));
        HBITMAP target = EngCreateBitmap(SIZEL{3, 2}, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr);
        SURFOBJ* to = EngLockSurface(reinterpret_cast<HSURF>(target));
        RECTL d{0, 0, 3, 2}, s{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
        const BOOL ok = EngStretchBlt(to, so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                                      nullptr, COLORONCOLOR);
        EngUnlockSurface(to);
        EngDeleteSurface(reinterpret_cast<HSURF>(target));
        EngUnlockSurface(so);
        return ok != FALSE;
      };
      EXPECT_TRUE(stretch(rows));
      Bytes rows_ppm;
      ASSERT_TRUE(WritePpm(Surf(rows), rows.palette, &rows_ppm, &error)) << error;
      EXPECT_EQ(rows_ppm, ppm);
      // (Interlaced rows leave their own bits in a row's padding.)
      if (!interlaced) {
        EXPECT_EQ(Bits(rows), Bits(image));
      }
      // A palette or interlaced file is opened for its header, then read whole.
      EXPECT_EQ(opener.opened, 2);
      DeleteEngineImage(&rows);
      if (!streamed) continue;

      PngSpec small;
      small.width = small.height = 2;
      small.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
      const Bytes other = BuildPng(small);
      Opener changed{{&source, &other}};
      ASSERT_TRUE(platform::gdi::OpenPngRows(changed.Get(), &rows, nullptr, &error)) << error;
      EXPECT_TRUE(stretch(rows));
      std::string why;
      EXPECT_FALSE(WritePpm(Surf(rows), rows.palette, &rows_ppm, &why));
      EXPECT_EQ(why, "the file changed while it was read");
      DeleteEngineImage(&rows);

      Opener failing{{&source}, source.size() - 6};
      ASSERT_TRUE(platform::gdi::OpenPngRows(failing.Get(), &rows, nullptr, &error)) << error;
      EXPECT_FALSE(WritePpm(Surf(rows), rows.palette, &rows_ppm, &why));
      EXPECT_EQ(why, "disk on fire");
      ASSERT_TRUE(platform::gdi::StreamedBitmapFailure(Surf(rows), &why));
      EXPECT_EQ(why, "disk on fire");
      DeleteEngineImage(&rows);
    }
    {
      const Bytes source = Build(c, true);
      Opener failing{{&source}, source.size() - 6};
      EngineImage rows;
      std::string why;
      EXPECT_FALSE(platform::gdi::OpenPngRows(failing.Get(), &rows, nullptr, &why));
      EXPECT_EQ(why, "disk on fire");
      EXPECT_EQ(rows.bitmap, nullptr);
    }

    // At the first piece, the fourth, the last.
    for (size_t fail_at : {size_t{0}, size_t{48}, (file.size() - 1) / 16 * 16}) {
      EngineImage failed;
      std::string why;
      EXPECT_FALSE(ReadStream(file, 16, &failed, &why, fail_at));
      EXPECT_EQ(why, "disk on fire") << fail_at;
      EXPECT_EQ(failed.bitmap, nullptr);
      EXPECT_EQ(failed.palette, nullptr);
    }

    // Kept when the bitmap fits the limit, only checked one byte past it.
    for (uint64_t limit : {uint64_t{bitmap_bytes}, uint64_t{bitmap_bytes} - 1}) {
      EngineImage kept;
      SIZEL kept_size{};
      ASSERT_TRUE(ReadPngWithin(file.data(), file.size(), limit, &kept, &kept_size, &error))
          << error;
      EXPECT_EQ(kept_size.cx, static_cast<LONG>(kWidth));
      EXPECT_EQ(kept_size.cy, static_cast<LONG>(kHeight));
      if (limit < bitmap_bytes) {
        EXPECT_EQ(kept.bitmap, nullptr);
        EXPECT_EQ(kept.palette, nullptr);
        continue;
      }
      Bytes kept_ppm;
      ASSERT_TRUE(WritePpm(Surf(kept), kept.palette, &kept_ppm, &error)) << error;
      EXPECT_EQ(kept_ppm, ppm);
      DeleteEngineImage(&kept);
    }

    // The bitmap's bytes from the header alone: the whole file, or only
    // up to the first image data chunk's head; a file cut inside its
    // header does not tell them.
    const size_t idat = std::string(file.begin(), file.end()).find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (size_t cut : {file.size(), idat + 4}) {
      uint64_t header_bytes = 0;
      EXPECT_TRUE(PngBitmapBytes(file.data(), cut, &header_bytes)) << cut;
      EXPECT_EQ(header_bytes, bitmap_bytes) << cut;
    }
    uint64_t cut_short = 0;
    EXPECT_FALSE(PngBitmapBytes(file.data(), 20, &cut_short));

    // Written and read again: the same pixels and the same format.
    Bytes again;
    ASSERT_TRUE(WritePng(Surf(image), image.palette, &again, &error)) << error;
    EngineImage second;
    ASSERT_TRUE(ReadPng(again.data(), again.size(), &second, &error)) << error;
    Bytes ppm2;
    ASSERT_TRUE(WritePpm(Surf(second), second.palette, &ppm2, &error));
    EXPECT_EQ(ppm2, ppm);
    platform::gdi::SurfaceState a, b;
    ASSERT_TRUE(platform::gdi::QuerySurface(Surf(image), &a));
    ASSERT_TRUE(platform::gdi::QuerySurface(Surf(second), &b));
    EXPECT_EQ(a.format, b.format);
    if (c.bpp == 32) {
      SURFOBJ* s1 = EngLockSurface(Surf(image));
      SURFOBJ* s2 = EngLockSurface(Surf(second));
      EXPECT_EQ(std::memcmp(s1->pvBits, s2->pvBits, s1->cjBits), 0) << "alpha kept";
      EngUnlockSurface(s1);
      EngUnlockSurface(s2);
    }
    DeleteEngineImage(&second);
    DeleteEngineImage(&image);
    EXPECT_EQ(image.bitmap, nullptr);
  }
}

TEST_F(Png, InterlacedFilesReadAsTheirPlainTwins) {
  for (size_t pick : {size_t{0}, size_t{6}, size_t{11}}) {  // grey 1 bit, palette 4, RGB 16
    ColorCase c = Cases()[pick];
    SCOPED_TRACE(c.name);
    Bytes file = Build(c, /*interlaced=*/true);
    EngineImage image;
    std::string error;
    SIZEL size{};
    ASSERT_TRUE(CheckPng(file.data(), file.size(), &size, &error)) << error;
    EXPECT_EQ(size.cx, static_cast<LONG>(kWidth));
    ASSERT_TRUE(ReadPng(file.data(), file.size(), &image, &error)) << error;
    Bytes ppm;
    ASSERT_TRUE(WritePpm(Surf(image), image.palette, &ppm, &error));
    EXPECT_EQ(ppm, ExpectedPpm(c));
    DeleteEngineImage(&image);
  }
}

TEST_F(Png, DamagedFilesAreRefusedWithOneLine) {
  PngSpec spec;
  spec.width = 40;
  spec.height = 30;
  spec.color_type = tavo_test::kPngRgb;
  for (uint32_t y = 0; y < spec.height; ++y) spec.rows.emplace_back(3 * spec.width, y);
  const Bytes good = BuildPng(spec);
  size_t ihdr = tavo_test::FindPngChunk(good, "IHDR");
  size_t idat = tavo_test::FindPngChunk(good, "IDAT");
  size_t iend = tavo_test::FindPngChunk(good, "IEND");
  ASSERT_NE(idat, std::string::npos);

  struct Row {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  const Row rows[] = {
      {"not a PNG", [](Bytes& b) { b[1] = 'X'; }, "not a PNG file"},
      {"only the signature", [](Bytes& b) { b.resize(8); }, "truncated"},
      {"cut inside IHDR", [&](Bytes& b) { b.resize(ihdr + 12); }, "truncated"},
      {"cut inside the pixels", [&](Bytes& b) { b.resize(idat + 200); }, "bad PNG"},
      {"no IEND", [&](Bytes& b) { b.resize(iend); }, "truncated"},
      {"bad CRC of IHDR", [&](Bytes& b) { b[ihdr + 8 + 13] ^= 1; }, "CRC"},
      {"bad CRC of IDAT", [&](Bytes& b) { b[b.size() - 13] ^= 0x40; }, "CRC"},
      {"pixel bytes changed", [&](Bytes& b) { b[idat + 60] ^= 0x10; }, "bad PNG"},
      {"width past the side limit",
       [&](Bytes& b) {
         tavo_test::PutBigEndian32(b, ihdr + 8, 100000);
         tavo_test::FixPngChunkCrc(b, ihdr);
       },
       "bad PNG"},
      {"zero height",
       [&](Bytes& b) {
         tavo_test::PutBigEndian32(b, ihdr + 12, 0);
         tavo_test::FixPngChunkCrc(b, ihdr);
       },
       "bad PNG"},
      {"more pixels than the memory limit",
       [&](Bytes& b) {
         tavo_test::PutBigEndian32(b, ihdr + 8, 65535);
         tavo_test::PutBigEndian32(b, ihdr + 12, 65535);
         tavo_test::FixPngChunkCrc(b, ihdr);
       },
       "larger than the reader's limit"},
      // 1-bit grey: 2^27 pixels make a bitmap of 16 MiB, well inside the
      // memory limit; one row more is past the pixel limit.
      {"at the pixel limit, read until the pixels run out",
       [&](Bytes& b) {
         tavo_test::PutBigEndian32(b, ihdr + 8, 16384);
         tavo_test::PutBigEndian32(b, ihdr + 12, 8192);
         b[ihdr + 16] = 1;  // depth
         b[ihdr + 17] = 0;  // grey
         tavo_test::FixPngChunkCrc(b, ihdr);
       },
       "bad PNG"},
      {"past the pixel limit",
       [&](Bytes& b) {
         tavo_test::PutBigEndian32(b, ihdr + 8, 16384);
         tavo_test::PutBigEndian32(b, ihdr + 12, 8193);
         b[ihdr + 16] = 1;
         b[ihdr + 17] = 0;
         tavo_test::FixPngChunkCrc(b, ihdr);
       },
       "larger than the reader's limit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes file = good;
    row.damage(file);
    EngineImage image;
    std::string error;
    EXPECT_FALSE(ReadPng(file.data(), file.size(), &image, &error));
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(image.bitmap, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), counts_.surfaces);
    EXPECT_EQ(platform::gdi::test::LivePaletteCount(), counts_.palettes);
    // The check refuses it the same way and leaves nothing either.
    std::string checked;
    SIZEL size{};
    EXPECT_FALSE(CheckPng(file.data(), file.size(), &size, &checked));
    EXPECT_EQ(checked, error);
    EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), counts_.surfaces);
    EXPECT_EQ(platform::gdi::test::LivePaletteCount(), counts_.palettes);
    // So does the reader of a stream.
    std::string streamed;
    EXPECT_FALSE(ReadStream(file, 5, &image, &streamed));
    EXPECT_EQ(streamed, error);
    EXPECT_EQ(image.bitmap, nullptr);
    EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), counts_.surfaces);
    // So does the reader that keeps the pixels or only checks them.
    for (uint64_t limit : {uint64_t{0}, UINT64_MAX}) {
      std::string within;
      EXPECT_FALSE(ReadPngWithin(file.data(), file.size(), limit, &image, &size, &within));
      EXPECT_EQ(within, error) << "limit " << limit;
      EXPECT_EQ(image.bitmap, nullptr);
      EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), counts_.surfaces);
      EXPECT_EQ(platform::gdi::test::LivePaletteCount(), counts_.palettes);
    }
  }
}

// The zlib stream's Adler-32 is left to the chunks' CRCs, which cover the
// same bytes: a wrong Adler-32 under a right CRC reads the pixels, the same
// damage under the old CRC is refused, by every reader.
TEST_F(Png, TheChunkCrcGuardsThePixelStream) {
  PngSpec spec;
  spec.width = 40;
  spec.height = 30;
  spec.color_type = tavo_test::kPngRgb;
  for (uint32_t y = 0; y < spec.height; ++y) spec.rows.emplace_back(3 * spec.width, y * 7);
  const Bytes good = BuildPng(spec);
  const size_t idat = tavo_test::FindPngChunk(good, "IDAT");
  const size_t iend = tavo_test::FindPngChunk(good, "IEND");
  ASSERT_NE(idat, std::string::npos);
  const size_t length = size_t{good[idat]} << 24 | size_t{good[idat + 1]} << 16 |
                        size_t{good[idat + 2]} << 8 | good[idat + 3];
  ASSERT_EQ(idat + 12 + length, iend);  // one IDAT: the stream ends 4 bytes before its CRC
  EngineImage expected;
  std::string error;
  ASSERT_TRUE(ReadPng(good.data(), good.size(), &expected, &error)) << error;

  Bytes wrong_sum = good;
  wrong_sum[iend - 5] ^= 0x5A;  // the Adler-32's last byte
  Bytes old_crc = wrong_sum;
  tavo_test::FixPngChunkCrc(wrong_sum, idat);
  EngineImage image;
  ASSERT_TRUE(ReadPng(wrong_sum.data(), wrong_sum.size(), &image, &error)) << error;
  EXPECT_EQ(Bits(image), Bits(expected));
  DeleteEngineImage(&image);
  ASSERT_TRUE(ReadStream(wrong_sum, 5, &image, &error)) << error;
  EXPECT_EQ(Bits(image), Bits(expected));
  DeleteEngineImage(&image);
  EXPECT_EQ(RowsBits(wrong_sum), Bits(expected));

  std::string refused;
  EXPECT_FALSE(ReadPng(old_crc.data(), old_crc.size(), &image, &refused));
  EXPECT_NE(refused.find("CRC"), std::string::npos) << refused;
  EXPECT_FALSE(ReadStream(old_crc, 5, &image, &error));
  EXPECT_EQ(error, refused);
  DeleteEngineImage(&expected);
}

// Rows opened for a stretch come red first from the decoder and have red
// and blue swapped as they are handed over, sixteen or eight pixels a step
// and the rest one by one: ReadPng's bits at every width around those
// steps, with the rows decoded ahead on a helper and without one.
TEST_F(Png, RowsOpenedAheadAreReadPngsBitsAtEveryWidth) {
  for (bool helper : {true, false}) {
    platform::gdi::test::RefuseRowsAheadThreads(!helper);
    for (uint8_t type : {tavo_test::kPngRgb, tavo_test::kPngRgba}) {
      for (uint32_t width : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 41u}) {
        SCOPED_TRACE(std::string(helper ? "helper " : "no helper ") +
                     (type == tavo_test::kPngRgb ? "RGB " : "RGBA ") + std::to_string(width));
        PngSpec spec;
        spec.width = width;
        spec.height = 3;
        spec.color_type = type;
        const int channels = tavo_test::PngChannels(type);
        for (uint32_t y = 0; y < spec.height; ++y) {
          std::vector<uint16_t> row;
          for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
              row.push_back(static_cast<uint16_t>((x * 5 + c * 61 + y * 11) % 256));
          spec.rows.push_back(row);
        }
        const Bytes file = BuildPng(spec);
        EngineImage whole;
        std::string error;
        ASSERT_TRUE(ReadPng(file.data(), file.size(), &whole, &error)) << error;
        EXPECT_EQ(RowsBits(file), Bits(whole));
        DeleteEngineImage(&whole);
      }
    }
  }
  platform::gdi::test::RefuseRowsAheadThreads(false);
}

TEST_F(Png, AncillaryChunksAreSkippedWhateverLengthTheyClaim) {
  PngSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.depth = 8;
  spec.color_type = tavo_test::kPngPalette;
  spec.palette = {0x112233, 0x445566};
  spec.rows = {{1, 0}};
  // Text larger than any one allocation of the decoder, a transparency the
  // reader does not apply, and a private chunk.
  Bytes text(9u << 20, 'x');
  text[7] = 0;
  spec.chunks = {{"tEXt", text}, {"tRNS", {0x00}}, {"prIv", {1, 2, 3}}};
  Bytes file = BuildPng(spec);
  EngineImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(file.data(), file.size(), &image, &error)) << error;
  EXPECT_LT(platform::gdi::test::LargestDecoderRequest(), 1u << 20) << "the text was never held";
  Bytes ppm;
  ASSERT_TRUE(WritePpm(Surf(image), image.palette, &ppm, &error));
  EXPECT_EQ(Bytes(ppm.end() - 6, ppm.end()), (Bytes{0x44, 0x55, 0x66, 0x11, 0x22, 0x33}));
  DeleteEngineImage(&image);

  // A chunk that claims 2 GiB in a file of a few hundred bytes.
  spec.chunks = {{"tEXt", Bytes{'a', 0, 'b'}}};
  Bytes claim = BuildPng(spec);
  tavo_test::PutBigEndian32(claim, tavo_test::FindPngChunk(claim, "tEXt"), 0x7FFFFFF0);
  EXPECT_FALSE(ReadPng(claim.data(), claim.size(), &image, &error));
  EXPECT_EQ(error, "bad PNG: file is truncated");
  EXPECT_LT(platform::gdi::test::LargestDecoderRequest(), 1u << 20);
}

TEST_F(Png, PaletteFilesMustKeepToTheirPalette) {
  PngSpec spec;
  spec.width = 4;
  spec.height = 1;
  spec.depth = 8;
  spec.color_type = tavo_test::kPngPalette;
  spec.rows = {{0, 1, 5, 0}};
  std::string error;
  EngineImage image;
  spec.palette = {0xFF0000, 0x00FF00};
  Bytes past = BuildPng(spec);
  EXPECT_FALSE(ReadPng(past.data(), past.size(), &image, &error));
  EXPECT_NE(error.find("palette index"), std::string::npos) << error;
  // The check finds the index too, also when it comes in a later pass of
  // an interlaced file (the pixel at x = 2 comes in pass 4 of 7).
  SIZEL size{};
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    spec.interlaced = interlaced;
    Bytes file = BuildPng(spec);
    EXPECT_FALSE(CheckPng(file.data(), file.size(), &size, &error));
    EXPECT_NE(error.find("palette index"), std::string::npos) << error;
  }
  spec.interlaced = false;
  spec.palette.clear();
  Bytes none = BuildPng(spec);
  EXPECT_FALSE(ReadPng(none.data(), none.size(), &image, &error));
  EXPECT_NE(error.find("bad PNG"), std::string::npos) << error;
  EXPECT_FALSE(CheckPng(none.data(), none.size(), &size, &error));
  EXPECT_NE(error.find("bad PNG"), std::string::npos) << error;
}

TEST_F(Png, RunningOutOfMemoryLeavesNothing) {
  ColorCase c = Cases()[10];  // RGB
  Bytes file = Build(c);
  platform::test::FailNthAllocation(1);
  EngineImage image;
  std::string error;
  EXPECT_FALSE(ReadPng(file.data(), file.size(), &image, &error));
  EXPECT_EQ(error, "out of memory");
}

TEST_F(Png, WritingPadsAShortPaletteAndRefusesWhatHasNoBits) {
  // A 4bpp bitmap whose palette has two colours, with a pixel of index 5.
  HSURF bitmap =
      reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{3, 2}, 0, BMF_4BPP, BMF_TOPDOWN, nullptr));
  ULONG two[] = {0x00FF00, 0x0000FF};
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0);
  SURFOBJ* so = EngLockSurface(bitmap);
  platform::gdi::WritePixel(so, 0, 0, 1);
  platform::gdi::WritePixel(so, 2, 1, 5);
  EngUnlockSurface(so);
  Bytes file;
  std::string error;
  ASSERT_TRUE(WritePng(bitmap, palette, &file, &error)) << error;
  EngineImage back;
  ASSERT_TRUE(ReadPng(file.data(), file.size(), &back, &error)) << error;
  PaletteInfo info;
  ASSERT_TRUE(QueryPalette(back.palette, &info));
  EXPECT_EQ(info.colors.size(), 6u);
  EXPECT_EQ(info.colors[1], 0x0000FFu);
  EXPECT_EQ(info.colors[5], 0u) << "padded with black";
  DeleteEngineImage(&back);

  // Without a palette of its own or given, a bitmap cannot be written.
  EXPECT_FALSE(WritePng(bitmap, nullptr, &file, &error));
  EXPECT_EQ(error, "the image has no live palette");
  EXPECT_TRUE(file.empty());
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{4, 4}, BMF_24BPP);
  EXPECT_FALSE(WritePng(device, palette, &file, &error));
  EXPECT_EQ(error, "a device surface has no bits to write");
  EXPECT_FALSE(WritePpm(device, palette, &file, &error));
  EngDeleteSurface(device);
  EngDeleteSurface(bitmap);
  EXPECT_FALSE(WritePpm(bitmap, palette, &file, &error));
  EXPECT_EQ(error, "not a live surface");
  EngDeletePalette(palette);
}

// Rows written one at a time make the file the whole-bitmap writers make:
// the same PPM bytes, a PNG that reads back to the same pixels.
TEST_F(Png, RowWriterMakesTheWholeBitmapsPicture) {
  const LONG w = 13, h = 9;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  std::vector<std::vector<uint8_t>> rows(h);
  for (LONG y = 0; y < h; ++y) {
    BYTE* bits = static_cast<BYTE*>(so->pvScan0) + ptrdiff_t{so->lDelta} * y;
    for (LONG x = 0; x < w; ++x) {
      const uint8_t r = uint8_t(x * 19 + y), g = uint8_t(y * 29), b = uint8_t(x ^ (y * 7));
      bits[3 * x] = b;
      bits[3 * x + 1] = g;
      bits[3 * x + 2] = r;
      rows[y].insert(rows[y].end(), {r, g, b});
    }
  }
  EngUnlockSurface(so);
  using Writer = platform::gdi::RowPictureWriter;
  auto stream = [&](Writer::Kind kind, std::vector<uint8_t>* out) {
    Writer writer(kind, [out](const void* data, size_t n, std::string*) {
      out->insert(out->end(), static_cast<const uint8_t*>(data),
                  static_cast<const uint8_t*>(data) + n);
      return true;
    });
    std::string error;
    bool ok = writer.Begin(w, h, &error);
    for (const auto& row : rows) ok = ok && writer.Row(row.data(), &error);
    ok = ok && writer.End(&error);
    EXPECT_TRUE(ok) << error;
  };
  std::vector<uint8_t> whole, streamed;
  std::string error;
  ASSERT_TRUE(WritePpm(reinterpret_cast<HSURF>(bitmap), bgr, &whole, &error)) << error;
  stream(Writer::Kind::kPpm, &streamed);
  EXPECT_EQ(streamed, whole);

  streamed.clear();
  stream(Writer::Kind::kPng, &streamed);
  EngineImage back;
  ASSERT_TRUE(ReadPng(streamed.data(), streamed.size(), &back, &error)) << error;
  SURFOBJ* got = EngLockSurface(reinterpret_cast<HSURF>(back.bitmap));
  ASSERT_EQ(got->sizlBitmap.cx, w);
  ASSERT_EQ(got->sizlBitmap.cy, h);
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      ULONG v = 0;
      ReadPixel(got, x, y, &v);
      const uint8_t* want = &rows[y][3 * x];
      ASSERT_EQ(v, ULONG(want[0]) << 16 | ULONG(want[1]) << 8 | want[2]) << x << "," << y;
    }
  }
  EngUnlockSurface(got);
  DeleteEngineImage(&back);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  EngDeletePalette(bgr);
}

// A sink that fails stops the write with its own reason; rows past the
// height, or an end before the last row, fail the writer.
TEST_F(Png, RowWriterStopsOnFailure) {
  using Writer = platform::gdi::RowPictureWriter;
  const std::vector<uint8_t> row(3 * 4, 0x80);
  for (Writer::Kind kind : {Writer::Kind::kPng, Writer::Kind::kPpm}) {
    SCOPED_TRACE(kind == Writer::Kind::kPng ? "png" : "ppm");
    Writer full(kind, [](const void*, size_t, std::string* why) {
      *why = "disk full";
      return false;
    });
    std::string error;
    bool ok = full.Begin(4, 2, &error);
    ok = ok && full.Row(row.data(), &error) && full.Row(row.data(), &error) && full.End(&error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "disk full");

    auto keep = [](const void*, size_t, std::string*) { return true; };
    Writer extra(kind, keep);
    ASSERT_TRUE(extra.Begin(4, 1, &error)) << error;
    ASSERT_TRUE(extra.Row(row.data(), &error)) << error;
    EXPECT_FALSE(extra.Row(row.data(), &error));
    Writer early(kind, keep);
    ASSERT_TRUE(early.Begin(4, 2, &error)) << error;
    ASSERT_TRUE(early.Row(row.data(), &error)) << error;
    EXPECT_FALSE(early.End(&error));
    EXPECT_NE(error.find("rows"), std::string::npos) << error;
  }
}

}  // namespace
