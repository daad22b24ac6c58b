// The inputs of a print: which PNGs keep their pixels from the check, the
// first failure in the inputs' order whatever thread found it, and the
// pixels each page gets, kept or decoded again while the page before is
// drawn.
#include "tools/core/print_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "tests/support/png_builder.h"
#include "tests/support/test_root.h"

namespace {

using tavo_cli::PagePixels;
using tavo_cli::PrintInput;
using tavo_cli::ReadPrintInputs;

class PrintInputs : public ::testing::Test {
 protected:
  // A w x h RGB PNG whose pixels depend on `seed`; its path.
  std::string Png(const std::string& name, uint32_t w, uint32_t h, uint16_t seed) {
    tavo_test::PngSpec spec;
    spec.width = w;
    spec.height = h;
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint16_t> row;
      for (uint32_t x = 0; x < w; ++x)
        for (uint16_t c = 0; c < 3; ++c) row.push_back((x * 7 + y * 13 + c * 5 + seed) & 0xFF);
      spec.rows.push_back(row);
    }
    const tavo_test::Bytes png = tavo_test::BuildPng(spec);
    return File(name, std::string(png.begin(), png.end()));
  }
  std::string File(const std::string& name, const std::string& bytes) {
    root_.WriteHostFile(name, bytes);
    return root_.Host(name);
  }
  // Bytes of a w x h 24-bpp bitmap: rows of 3 bytes a pixel, to 4 bytes.
  static uint64_t Bitmap24(uint32_t w, uint32_t h) { return uint64_t{(w * 3 + 3) / 4 * 4} * h; }

  // The image's pixels, row after row.
  static std::string Pixels(const platform::gdi::EngineImage* image) {
    if (image == nullptr) return "";
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image->bitmap));
    if (so == nullptr) return "";
    std::string bytes(static_cast<const char*>(so->pvBits), so->cjBits);
    EngUnlockSurface(so);
    return bytes;
  }

  tavo_test::TestRoot root_;
};

// Kept in the inputs' order while their bitmaps fit: one that does not fit
// is skipped and a later smaller one may still fit; a PNG named again
// shares its first naming's pixels. The same on one thread and on several.
TEST_F(PrintInputs, KeepsPixelsInTheInputsOrderWhileTheyFit) {
  const std::string big = Png("big.png", 40, 30, 1), small = Png("small.png", 8, 6, 2),
                    other = Png("other.png", 40, 30, 3);
  const std::string page = File("page.tpd", "rect 0 0 10 10\n");
  const std::vector<std::string> paths = {big, page, small, other, big};
  struct Case {
    uint64_t budget;
    std::vector<bool> kept;  // per input
  };
  const uint64_t b = Bitmap24(40, 30), s = Bitmap24(8, 6);
  for (const Case& c : std::vector<Case>{
           {0, {false, false, false, false, false}},
           {s, {false, false, true, false, false}},
           {b, {true, false, false, false, true}},
           {b + s, {true, false, true, false, true}},
           {2 * b + s, {true, false, true, true, true}},
       }) {
    for (size_t threads : {1, 3}) {
      std::vector<PrintInput> inputs;
      ASSERT_EQ(ReadPrintInputs(paths, c.budget, &inputs, threads), "");
      ASSERT_EQ(inputs.size(), paths.size());
      for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].decoded != nullptr, c.kept[i])
            << "budget " << c.budget << " threads " << threads << " input " << i;
        EXPECT_EQ(inputs[i].is_png, i != 1);
      }
      EXPECT_EQ(inputs[1].description.pages.size(), 1u);
      EXPECT_EQ(inputs[2].png.cx, 8);
      EXPECT_EQ(inputs[2].png.cy, 6);
      EXPECT_EQ(inputs[4].png.cx, 40);
      EXPECT_EQ(inputs[4].decoded, inputs[0].decoded);
    }
  }
}

// The failure reported is the first input's in order, though later inputs
// are read and decoded beside it, in the same batch or a later one.
TEST_F(PrintInputs, ReportsTheFirstFailureInTheInputsOrder) {
  const std::string good = Png("good.png", 9, 4, 1);
  const std::string broken = File("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not an image");
  const std::string missing = root_.Host("missing.png");
  const std::string bad_page = File("bad.tpd", "page\nnonsense here\n");
  struct Case {
    std::vector<std::string> paths;
    std::string starts;
  };
  std::vector<std::string> many(9, good);
  for (size_t i = 0; i < many.size(); ++i) many[i] = Png("g" + std::to_string(i) + ".png", 5, 3, i);
  std::vector<std::string> late = many;
  late.push_back(broken);
  std::vector<std::string> early = many;
  early.insert(early.begin() + 2, missing);
  early.push_back(broken);
  for (const Case& c : std::vector<Case>{
           {{good, broken, missing}, broken + ": "},
           {{good, missing, broken}, "cannot read '" + missing + "'"},
           {{broken, bad_page}, broken + ": "},
           {{good, bad_page, broken}, bad_page + ":"},
           {late, broken + ": "},
           {early, "cannot read '" + missing + "'"},
       }) {
    std::vector<PrintInput> inputs;
    const std::string error = ReadPrintInputs(c.paths, 1 << 20, &inputs, 2);
    EXPECT_EQ(error.rfind(c.starts, 0), 0u) << error;
  }
}

// Each page gets its input's pixels, kept or decoded again ahead of it;
// the pixels of the inputs before are let go, a PNG named again keeps its
// own until its page.
TEST_F(PrintInputs, PagesGetTheirPixelsKeptOrDecodedAhead) {
  const std::string a = Png("a.png", 12, 7, 1), b = Png("b.png", 12, 7, 2),
                    c = Png("c.png", 12, 7, 3);
  const std::string page = File("page.tpd", "rect 0 0 10 10\n");
  const std::vector<std::string> paths = {a, b, page, c, a};
  std::vector<PrintInput> reference;
  ASSERT_EQ(ReadPrintInputs(paths, UINT64_MAX, &reference, 1), "");
  std::vector<PrintInput> inputs;
  ASSERT_EQ(ReadPrintInputs(paths, Bitmap24(12, 7), &inputs, 1), "");
  ASSERT_NE(inputs[0].decoded, nullptr);
  ASSERT_EQ(inputs[1].decoded, nullptr);
  ASSERT_EQ(inputs[3].decoded, nullptr);
  PagePixels pixels(inputs);
  for (size_t i : {0, 1, 1, 3, 4}) {
    const platform::gdi::EngineImage* image = pixels.For(i);
    ASSERT_NE(image, nullptr) << i;
    EXPECT_EQ(Pixels(image), Pixels(reference[i].decoded.get())) << i;
    for (size_t k = 0; k < i; ++k) EXPECT_EQ(inputs[k].decoded, nullptr) << i << " " << k;
  }
  EXPECT_EQ(Pixels(pixels.For(4)), Pixels(reference[0].decoded.get()));
  EXPECT_EQ(pixels.For(2), nullptr);  // a description has no pixels here
}

// A file that changed after its check into one that does not decode: its
// page gets no pixels here, and reads the file itself.
TEST_F(PrintInputs, APageWhoseFileBrokeSinceItsCheckGetsNone) {
  const std::string a = Png("a.png", 6, 6, 1), b = Png("b.png", 6, 6, 2);
  std::vector<PrintInput> inputs;
  ASSERT_EQ(ReadPrintInputs({a, b}, Bitmap24(6, 6), &inputs, 1), "");
  File("b.png", "no longer a PNG");
  PagePixels pixels(inputs);
  EXPECT_NE(pixels.For(0), nullptr);
  EXPECT_EQ(pixels.For(1), nullptr);
}

}  // namespace
