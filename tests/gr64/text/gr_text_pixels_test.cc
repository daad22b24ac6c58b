// What the printer gets of a text is what the engine would draw: outlines
// are the engine's outline paths, and banded text is the engine's own
// rendering of the string.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_surface.h"
#include "gr64/text/gr_text_out.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/path.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_draw.h"
#include "tests/gr64/gr_device_stream_fixture.h"
#include "tests/gr64/text/gr_text_fixture.h"

namespace {

using gr_test::Record;
using Points = std::vector<std::pair<int32_t, int32_t>>;

// Every subpath of an engine path as its points in order (start, then each
// segment's points), moved by (dx, dy).
std::vector<Points> EnginePoints(PATHOBJ* path, int32_t dx, int32_t dy) {
  std::vector<Points> out;
  // Starts the enumeration at the first record, wherever an earlier walk over the same path
  // stopped.
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA pd{};
    // The return value tells whether more data follows, not whether this call delivered any. The
    // last batch arrives together with FALSE, so it has to be handled before the loop condition is
    // looked at.
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count == 0) continue;
    // A long subpath can arrive in several batches and only the first of them has the begin flag;
    // later ones are appended to the same entry. The check for an empty list keeps back() valid.
    if ((pd.flags & PD_BEGINSUBPATH) || out.empty()) out.emplace_back();
    for (ULONG i = 0; i < pd.count; ++i)
      out.back().emplace_back(pd.pptfx[i].x + dx, pd.pptfx[i].y + dy);
  }
  return out;
}

// Brings a parsed outline record into the same form as EnginePoints, so the two compare with one
// ==. Order and the split into subpaths are kept; whether a segment is a line or a curve is
// dropped on both sides.
std::vector<Points> RecordPoints(const Record& r) {
  std::vector<Points> out;
  for (const job_reader::Subpath& s : r.path) {
    Points p{{s.x, s.y}};
    for (const job_reader::Segment& seg : s.segments)
      p.insert(p.end(), seg.points.begin(), seg.points.end());
    out.push_back(std::move(p));
  }
  return out;
}

class TextOutlinePixels : public gr_test::TextTest {};

TEST_F(TextOutlinePixels, OutlinesAreTheEnginesOutlinePaths) {
  // Read-only embedding sends the glyphs as outlines; a rotated and a
  // simulated-bold font take other branches of the engine's outlines, and a
  // reversed fixed-pitch string places its glyphs from the increment.
  struct Case {
    const char* name;
    gr_test::FontRequest font;
    gr_test::StringOptions options;
  } cases[] = {
      {"plain",
       WithOverrides({.family = "DejaVu Sans", .em_pixels = 60}, Embedding(FM_READONLY_EMBED)),
       {}},
      {"turned and bold",
       WithOverrides({.family = "DejaVu Serif",
                      .bold = true,
                      .em_pixels = 45,
                      .xform = {0.8f, -0.6f, 0.6f, 0.8f, 0, 0}},
                     Embedding(FM_READONLY_EMBED)),
       {}},
      {"reversed fixed pitch",
       WithOverrides({.family = "DejaVu Sans Mono", .em_pixels = 40}, Embedding(FM_READONLY_EMBED)),
       {.reversed = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    FONTOBJ* font = Font(c.font);
    ASSERT_NE(font, nullptr);
    STROBJ* str = String(font, u"g&Q", {300, 400}, c.options);
    ASSERT_TRUE(Text(str, font));
    std::vector<Record> outlines;
    for (const Record& r : Records())
      if (IsOutline(r)) outlines.push_back(r);
    // One outline record for each character, in string order, which lets k index both the records
    // and the glyph positions.
    ASSERT_EQ(outlines.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      HGLYPH hg = str->pgp[k].hg;
      GLYPHDATA* gd = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
      RECTFX b{};
      PATHOBJ_vGetBounds(gd->gdf.ppo, &b);
      // Path coordinates are in sixteenths of a pixel. The record's points are relative to the
      // corner of the glyph's bounds at that full precision, while its position takes whole pixels
      // rounded down: a yTop of -37 adds 37 to each y here and moves the position by -3.
      const std::vector<Points> want = EnginePoints(gd->gdf.ppo, -b.xLeft, -b.yTop);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(RecordPoints(outlines[k]), want);
      // Placed at the glyph's position plus its bounds' corner.
      EXPECT_EQ(outlines[k].Field("x"), str->pgp[k].ptl.x + (b.xLeft >> 4));
      EXPECT_EQ(outlines[k].Field("y"), str->pgp[k].ptl.y + (b.yTop >> 4));
    }
  }
}

// A real device in banding mode with the DejaVu fonts on its machine.
class BandedTextPixels : public gr_test::DeviceStreamTest {
 protected:
  void SetUp() override {
    DeviceStreamTest::SetUp();
    platform::gdi::test::ResetFontIndex();
    // The copy answers with an error text, empty on success, so a failure prints its reason.
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
  }
  void TearDown() override {
    for (SURFOBJ* so : surfaces_) {
      // The handle is read first because the surface object must not be used once it is unlocked,
      // and the surface must be unlocked before it can be deleted.
      HSURF h = so->hsurf;
      EngUnlockSurface(so);
      EngDeleteSurface(h);
    }
    platform::gdi::test::ResetFontIndex();
    DeviceStreamTest::TearDown();
  }
  // A white 1 bpp bitmap, locked.
  SURFOBJ* WhiteBitmap(LONG width, LONG rows) {
    HBITMAP b = EngCreateBitmap(SIZEL{width, rows}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (b == nullptr) return nullptr;
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(b));
    if (so == nullptr) return nullptr;
    // Registered as soon as it is locked, so TearDown releases it even when a failing ASSERT ends
    // the test early.
    surfaces_.push_back(so);
    // A set bit is white, so each 0xFF byte is eight white pixels. Ink is therefore pixel value 0,
    // which the comparison at the end of the test counts on.
    std::memset(so->pvBits, 0xFF, so->cjBits);
    return so;
  }
  std::vector<SURFOBJ*> surfaces_;
};

// The same string goes to the driver on one bitmap and straight to the engine on another. The band
// is then sent, its image read back from the job's bytes and compared pixel by pixel with the
// engine's bitmap.
TEST_F(BandedTextPixels, BandedTextIsTheEnginesOwnRendering) {
  constexpr LONG kWidth = 320, kRows = 96;
  SURFOBJ* band = WhiteBitmap(kWidth, kRows);
  SURFOBJ* reference = WhiteBitmap(kWidth, kRows);
  ASSERT_NE(band, nullptr);
  ASSERT_NE(reference, nullptr);
  // Only the band is tied to the device; the reference stays a plain engine bitmap that the driver
  // has no part in.
  band->dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  pdev_->image_print = 1;
  // The surface is made exactly as large as the bitmap, so one band holds the whole page and the
  // image can be compared without joining pieces.
  pdev_->surface_width = kWidth;
  pdev_->surface_height = kRows;
  BeginPage();
  pdev_->start_page_seen = 1;

  std::string error;
  // Since 0.96² + 0.28² = 1, the matrix turns the text by about 16 degrees without scaling it. The
  // text climbs to the right, which is why it starts low, at y 70 of 96 rows.
  FONTOBJ* font = platform::gdi::RealizeFont(
      nullptr,
      {.family = "DejaVu Sans", .em_pixels = 40, .xform = {0.96f, -0.28f, 0.28f, 0.96f, 0, 0}},
      &error);
  ASSERT_NE(font, nullptr) << error;
  STROBJ* str = platform::gdi::CreateString(font, u"Banded text", {10, 70}, {}, &error);
  ASSERT_NE(str, nullptr) << error;
  platform::gdi::BrushSpec spec;
  spec.solid_color = 0;  // black
  spec.target = band->hsurf;
  BRUSHOBJ* black = platform::gdi::CreateBrush(spec);
  ASSERT_NE(black, nullptr);

  POINTL origin{};
  ASSERT_TRUE(DrvStartBanding(band, &origin));
  // The mix holds the foreground operation in its low byte and the background one in the next; the
  // shift binds tighter than the or, so 13 becomes 0x0D0D.
  ASSERT_TRUE(DrvTextOut(band, str, font, nullptr, nullptr, nullptr, black, nullptr, nullptr,
                         R2_COPYPEN | R2_COPYPEN << 8));
  ASSERT_TRUE(EngTextOut(reference, str, font, nullptr, nullptr, nullptr, black, nullptr, nullptr,
                         R2_COPYPEN | R2_COPYPEN << 8));
  // Moving on is what sends the band just drawn, so it has to come after the text call. An origin
  // of -1 says that no band is left.
  ASSERT_TRUE(DrvNextBand(band, &origin));
  while (origin.y != -1) ASSERT_TRUE(DrvNextBand(band, &origin));

  const job_reader::Job job = job_reader::ReadJob(fake_.bytes);
  ASSERT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason;
  EXPECT_EQ(job.Count(1, kGrOpFont) + job.Count(1, kGrOpDeviceFont), 0u) << "no text records";
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_FALSE(images.empty());
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  ASSERT_EQ(px.width, static_cast<uint32_t>(kWidth));
  ASSERT_EQ(px.height, static_cast<uint32_t>(kRows));
  // Two blank bitmaps would also agree in every pixel, so the ink is counted to prove that there
  // was something to compare.
  size_t ink = 0, differ = 0;
  for (LONG y = 0; y < kRows; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      ULONG want = 0;
      ASSERT_TRUE(platform::gdi::ReadPixel(reference, x, y, &want));
      ink += want == 0 ? 1 : 0;
      differ += px.at(x, y) != want ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 500u) << "the string left ink";
  EXPECT_EQ(differ, 0u);

  // Freed in reverse order of creation, so the string goes before the font it was made from.
  EXPECT_TRUE(platform::gdi::DeleteBrush(black));
  EXPECT_TRUE(platform::gdi::DeleteString(str));
  EXPECT_TRUE(platform::gdi::DeleteFont(font));
}

}  // namespace
