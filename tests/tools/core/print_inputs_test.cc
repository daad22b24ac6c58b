// The inputs of a print: the headers of PNGs checked up front and the
// first failure in the inputs' order, and the pixels each page gets,
// decoded from its file read as a stream as the page reads them, with the
// reason when they cannot be had.
#include "tools/core/print_inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/png_image.h"
#include "platform/gdi/streamed_bitmap.h"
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
  // The pixels of a whole file decoded at once.
  static std::string Decoded(const std::string& bytes) {
    platform::gdi::EngineImage image;
    std::string error;
    if (!platform::gdi::ReadPng(bytes.data(), bytes.size(), &image, &error)) return "";
    std::string pixels = Pixels(&image);
    platform::gdi::DeleteEngineImage(&image);
    return pixels;
  }
  std::string Bytes(const std::string& name) { return root_.ReadHostFile(name); }

  // The image's pixels, row after row, all its rows read; empty when they
  // cannot be.
  static std::string Pixels(const platform::gdi::EngineImage* image) {
    if (image == nullptr) return "";
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image->bitmap));
    if (so == nullptr) return "";
    std::string bytes;
    if (platform::gdi::FillStreamedBitmap(so))
      bytes.assign(static_cast<const char*>(so->pvBits), so->cjBits);
    EngUnlockSurface(so);
    return bytes;
  }

  tavo_test::TestRoot root_;
};

// Of a PNG only the header is read up front: its size is known, a header
// that is damaged or past the reader's limits is refused naming the file,
// and the first failure in the inputs' order is the one reported. A file
// whose rows are cut short passes: its page finds that out.
TEST_F(PrintInputs, PngHeadersAreCheckedInTheInputsOrder) {
  const std::string good = Png("good.png", 9, 4, 1);
  const std::string whole = Bytes("good.png");
  const std::string cut = File("cut.png", whole.substr(0, whole.size() - 30));
  const std::string broken =
      File("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not an image");
  const std::string missing = root_.Host("missing.png");
  const std::string bad_page = File("bad.tpd", "page\nnonsense here\n");
  const std::string page = File("page.tpd", "rect 0 0 10 10\n");
  struct Case {
    std::vector<std::string> paths;
    std::string starts;  // empty: accepted
  };
  for (const Case& c : std::vector<Case>{
           {{good, page, cut}, ""},
           {{good, broken, missing}, broken + ": "},
           {{good, missing, broken}, "cannot read '" + missing + "'"},
           {{broken, bad_page}, broken + ": "},
           {{good, bad_page, broken}, bad_page + ":"},
       }) {
    SCOPED_TRACE(c.starts);
    std::vector<PrintInput> inputs;
    const std::string error = ReadPrintInputs(c.paths, &inputs);
    if (c.starts.empty()) {
      ASSERT_EQ(error, "");
      EXPECT_TRUE(inputs[0].is_png);
      EXPECT_EQ(inputs[0].png.cx, 9);
      EXPECT_EQ(inputs[0].png.cy, 4);
      EXPECT_FALSE(inputs[1].is_png);
      EXPECT_EQ(inputs[1].description.pages.size(), 1u);
      EXPECT_TRUE(inputs[2].is_png);
    } else {
      EXPECT_EQ(error.rfind(c.starts, 0), 0u) << error;
    }
  }
}

// Each page gets the pixels its whole file decodes to, read as a stream in
// pieces far smaller than some of the files, whichever page was decoding
// ahead; a PNG named again right after itself keeps them; a description has
// none.
TEST_F(PrintInputs, PagesGetThePixelsOfTheirWholeFile) {
  const std::string a = Png("a.png", 12, 7, 1), b = Png("b.png", 12, 7, 2);
  // Rows of noise do not compress: the file spans several stream pieces.
  tavo_test::PngSpec spec;
  spec.width = 300;
  spec.height = 400;
  uint32_t seed = 7;
  for (uint32_t y = 0; y < spec.height; ++y) {
    std::vector<uint16_t> row;
    for (uint32_t x = 0; x < spec.width * 3; ++x) {
      seed = seed * 1103515245 + 12345;
      row.push_back((seed >> 16) & 0xFF);
    }
    spec.rows.push_back(row);
  }
  const tavo_test::Bytes noise = tavo_test::BuildPng(spec);
  ASSERT_GT(noise.size(), platform::gdi::kPngStreamChunk);
  const std::string big = File("big.png", std::string(noise.begin(), noise.end()));
  const std::string page = File("page.tpd", "rect 0 0 10 10\n");
  // Pictures of one row, each page's decoder done at once.
  const std::string row = Png("row.png", 5, 1, 3), dot = Png("dot.png", 1, 1, 4);
  const std::vector<std::string> paths = {a, b, b, page, big, a, row, dot, row, a};
  std::vector<PrintInput> inputs;
  ASSERT_EQ(ReadPrintInputs(paths, &inputs), "");
  PagePixels pixels(inputs);
  const std::string names[] = {"a.png", "b.png",   "b.png",   "",        "big.png",
                               "a.png", "row.png", "dot.png", "row.png", "a.png"};
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    const platform::gdi::EngineImage* image = pixels.For(i);
    if (names[i].empty()) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr) << pixels.Failure();
    EXPECT_EQ(pixels.Failure(), "");
    EXPECT_EQ(Pixels(image), Decoded(Bytes(names[i])));
  }
}

// A page whose file cannot be read or decoded when its page comes gets no
// pixels and the reason, naming the file: a file changed since its check,
// a file gone; rows cut short fail when the page reads them. The next
// page's file is read as usual.
TEST_F(PrintInputs, APageWhoseFileFailsGetsTheReason) {
  const std::string good = Png("good.png", 6, 6, 3);
  struct Case {
    std::string name;
    std::string later;  // what the file holds when its page comes; empty: removed
    std::string reason;
    bool rows_fail = false;  // the header reads, the rows fail
  };
  const std::string whole = Bytes("good.png");
  for (const Case& c : std::vector<Case>{
           {"cut.png", whole.substr(0, whole.size() - 30), "bad PNG: ", true},
           {"text.png", "no longer a PNG", "not a PNG file"},
           {"gone.png", "", "cannot read '"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string path = Png(c.name, 6, 6, 4);
    std::vector<PrintInput> inputs;
    ASSERT_EQ(ReadPrintInputs({path, good}, &inputs), "");
    if (c.later.empty())
      std::remove(path.c_str());
    else
      File(c.name, c.later);
    PagePixels pixels(inputs);
    if (c.rows_fail) {
      const platform::gdi::EngineImage* image = pixels.For(0);
      ASSERT_NE(image, nullptr) << pixels.Failure();
      EXPECT_EQ(pixels.Failure(), "");
      EXPECT_EQ(Pixels(image), "");
    } else {
      EXPECT_EQ(pixels.For(0), nullptr);
    }
    EXPECT_NE(pixels.Failure().find(path), std::string::npos) << pixels.Failure();
    EXPECT_NE(pixels.Failure().find(c.reason), std::string::npos) << pixels.Failure();
    EXPECT_NE(pixels.For(1), nullptr) << pixels.Failure();
    EXPECT_EQ(pixels.Failure(), "");
  }
}

// The next page's file is opened, and its rows start decoding, when the
// page before it asks for its pixels: a file gone by then still prints. A
// file that fails when opened ahead fails at its own page, naming it, and
// the page before gets its pixels without a word.
TEST_F(PrintInputs, TheNextPagesFileIsOpenedAheadAndFailsOnlyAtItsPage) {
  const std::string first = Png("first.png", 6, 5, 1);
  const std::string whole = Png("whole.png", 6, 5, 2);
  struct Case {
    std::string name;
    std::string before;          // what the file holds when the first page asks; empty: removed
    bool removed_after = false;  // removed once the first page has its pixels
    std::string reason;          // empty: the second page gets the file's pixels
    bool rows_fail = false;      // the header reads, the rows fail
  };
  const std::string bytes = Bytes("whole.png");
  for (const Case& c : std::vector<Case>{
           {"kept.png", bytes, true, ""},
           {"cut.png", bytes.substr(0, bytes.size() - 30), false, "bad PNG: ", true},
           {"text.png", "no longer a PNG", false, "not a PNG file"},
           {"gone.png", "", false, "cannot read '"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name, bytes);
    std::vector<PrintInput> inputs;
    ASSERT_EQ(ReadPrintInputs({first, path, first}, &inputs), "");
    if (c.before.empty())
      std::remove(path.c_str());
    else
      File(c.name, c.before);
    PagePixels pixels(inputs);
    const platform::gdi::EngineImage* image = pixels.For(0);
    ASSERT_NE(image, nullptr) << pixels.Failure();
    EXPECT_EQ(pixels.Failure(), "");
    EXPECT_EQ(Pixels(image), Decoded(Bytes("first.png")));
    if (c.removed_after) std::remove(path.c_str());
    image = pixels.For(1);
    if (c.reason.empty()) {
      ASSERT_NE(image, nullptr) << pixels.Failure();
      EXPECT_EQ(Pixels(image), Decoded(bytes));
      EXPECT_EQ(pixels.Failure(), "");
    } else {
      if (c.rows_fail) {
        ASSERT_NE(image, nullptr) << pixels.Failure();
        EXPECT_EQ(Pixels(image), "");
      } else {
        EXPECT_EQ(image, nullptr);
      }
      EXPECT_NE(pixels.Failure().find(path), std::string::npos) << pixels.Failure();
      EXPECT_NE(pixels.Failure().find(c.reason), std::string::npos) << pixels.Failure();
    }
    // The page after a failed one is read as usual.
    image = pixels.For(2);
    ASSERT_NE(image, nullptr) << pixels.Failure();
    EXPECT_EQ(pixels.Failure(), "");
    EXPECT_EQ(Pixels(image), Decoded(Bytes("first.png")));
  }
}

// Files this process has open.
size_t OpenFiles() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// A job that stops mid-page drops its pixels while this page's rows and the
// next page's are being decoded, both pictures far larger than what is
// decoded ahead: both decoders stop and their files are closed.
TEST_F(PrintInputs, PixelsDroppedMidPageStopBothDecodersAndCloseTheirFiles) {
  tavo_test::PngSpec spec;
  spec.width = 1200;
  spec.height = 1200;
  for (uint32_t y = 0; y < spec.height; ++y)
    spec.rows.emplace_back(spec.width * 3, static_cast<uint16_t>(y & 0xFF));
  const tavo_test::Bytes png = tavo_test::BuildPng(spec);
  const std::string a = File("a.png", std::string(png.begin(), png.end()));
  const std::string b = File("b.png", std::string(png.begin(), png.end()));
  std::vector<PrintInput> inputs;
  ASSERT_EQ(ReadPrintInputs({a, b}, &inputs), "");
  const size_t before = OpenFiles();
  {
    PagePixels pixels(inputs);
    ASSERT_NE(pixels.For(0), nullptr) << pixels.Failure();
    EXPECT_EQ(OpenFiles(), before + 2);
  }
  EXPECT_EQ(OpenFiles(), before);
}

// A palette picture is decoded whole when its file is opened: it is not
// opened ahead, so two whole pictures are never held at once. Its page
// gets its pixels as usual.
TEST_F(PrintInputs, APictureDecodedWholeIsNotOpenedAhead) {
  tavo_test::PngSpec spec;
  spec.width = 7;
  spec.height = 3;
  spec.color_type = tavo_test::kPngPalette;
  spec.palette = {0x102030, 0xA0B0C0, 0xFFEEDD};
  for (uint32_t y = 0; y < spec.height; ++y) {
    spec.rows.emplace_back();
    for (uint32_t x = 0; x < spec.width; ++x) spec.rows.back().push_back((x + y) % 3);
  }
  const tavo_test::Bytes png = tavo_test::BuildPng(spec);
  const std::string palette = File("palette.png", std::string(png.begin(), png.end()));
  const std::string rgb = Png("rgb.png", 5, 4, 2);
  std::vector<PrintInput> inputs;
  ASSERT_EQ(ReadPrintInputs({rgb, palette, rgb}, &inputs), "");
  EXPECT_TRUE(inputs[0].png_as_read);
  EXPECT_FALSE(inputs[1].png_as_read);
  const size_t before = OpenFiles();
  PagePixels pixels(inputs);
  ASSERT_NE(pixels.For(0), nullptr) << pixels.Failure();
  EXPECT_EQ(OpenFiles(), before + 1);
  const platform::gdi::EngineImage* image = pixels.For(1);
  ASSERT_NE(image, nullptr) << pixels.Failure();
  EXPECT_EQ(Pixels(image), Decoded(Bytes("palette.png")));
  // The picture after it is opened ahead as usual.
  EXPECT_EQ(OpenFiles(), before + 1);
  image = pixels.For(2);
  ASSERT_NE(image, nullptr) << pixels.Failure();
  EXPECT_EQ(Pixels(image), Decoded(Bytes("rgb.png")));
}

}  // namespace
