// The watermark, overlay and copy-guard previews over a page picture, and the
// pictures of picture controls: geometry, colours, font heights, the
// angle tables, placement, tiling, image stamps, the palette road and the
// layers a control's node gives.
#include "ui64/shell/ui_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_angle_tables.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_picture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr uint32_t kNupType = 92;  // the N-up type: options 6201, 6202, ...

// A bottom-up 24-bit packed DIB of one colour.
std::vector<uint8_t> Dib(int w, int h, COLORREF colour) {
  // The header and pixels go into one buffer with no colour table, since 24-bit pixels carry their
  // own colour. The picture bits therefore begin at byte 40, and BitmapFile below relies on that.
  BITMAPINFOHEADER head{};
  head.biSize = sizeof(head);
  head.biWidth = w;
  head.biHeight = h;
  head.biPlanes = 1;
  head.biBitCount = 24;
  std::vector<uint8_t> out(sizeof(head));
  std::memcpy(out.data(), &head, sizeof(head));
  // DIB rows are padded to whole groups of 4 bytes. A width of 10 needs 30 bytes and gives (240 +
  // 31) / 32 * 4 = 32, so two zero bytes follow each row.
  const size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(stride);
    for (int x = 0; x < w; ++x) {
      // DIB pixels are stored blue, green, red, the reverse of the argument order of RGB.
      row[x * 3] = GetBValue(colour);
      row[x * 3 + 1] = GetGValue(colour);
      row[x * 3 + 2] = GetRValue(colour);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Puts the 14-byte file header in front of a packed DIB. The buffer starts zeroed, so the reserved
// bytes 6 to 9 need no write of their own.
std::vector<uint8_t> BitmapFile(const std::vector<uint8_t>& dib) {
  std::vector<uint8_t> out(14);
  out[0] = 'B';
  out[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(14 + dib.size());
  // Offset of the pixels from the start of the file: 14 for the file header plus 40 for the info
  // header, 54 in all. A DIB with a colour table would need a larger offset.
  const uint32_t bits = 14 + 40;
  // The two numbers sit at offsets 2 and 10, which are not aligned for a 32-bit write through a
  // pointer, so they are copied as bytes.
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &bits, 4);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// A memory DC over a w x h bitmap of `bpp` bits in white.
class Canvas {
 public:
  // A depth of 4 gives the 16-colour picture that the palette test needs; the default of 32 holds
  // true colour. The bitmap starts with undefined pixels, so it is painted white before any test
  // looks for ink.
  Canvas(int w, int h, int bpp = 32)
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(w, h, 1, bpp, nullptr)) {
    old_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first and the DC is deleted last.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // The darkest grey level (sum of channels / 3) inside a rectangle, and
  // the bounding box of the pixels that are not white.
  int Darkest(const RECT& r) const {
    int darkest = 255;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = At(x, y);
        darkest = std::min(darkest, (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
      }
    return darkest;
  }
  RECT Inked(const RECT& r) const {
    // The box starts inside out, with left at the right edge and right at the left edge, so the
    // first inked pixel sets all four sides. If no pixel is inked it is returned that way, with
    // left greater than right, and callers have to expect it.
    RECT box{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        if (At(x, y) == kWhite) continue;
        // Right and bottom are one past the last inked pixel, as usual for a RECT. A single dot at
        // (5, 7) gives {5, 7, 6, 8}.
        box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
               std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
      }
    return box;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

// Keeps one settings context with an A4 page and a text watermark that is ready to draw. A test
// changes single settings and then runs a preview onto its own Canvas. Settings last from one
// preview to the next within a test, so loops set again whatever they vary.
class UiPreview : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    // CopyFontsToMachine answers an empty string on success and a message otherwise, so comparing
    // with "" prints the reason when it fails. The text tests need DejaVu Sans, because they
    // measure it themselves.
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    // A4 at 600 dots an inch: the short edge is 8 whole inches.
    Set(kStgIdDstPaperWidthDot, 4960);
    Set(kStgIdDstPaperLengthDot, 7014);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionW, 600));
    Set(kStgIdFuncSelectWaterMark, 1);
    Set(kStgIdWmKind, 1);
    SetText(kStgIdWmChar, u"DRAFT");
    SetText(kStgIdWmFontName, u"DejaVu Sans");
    Set(kStgIdWmFontPoint, 144);
    Set(kStgIdWmDensity, 100);
    control_.control_id = 2039;
    // The control borrows the fixture's array. Tests put a null here to get a control without a
    // preview record.
    control_.extra = record_;
  }
  void TearDown() override {
    // The context is still null if SetUp stopped at one of its assertions, and TearDown runs even
    // then.
    if (ctx_ != nullptr) {
      // The composed DC belongs to a test's Canvas and is only borrowed, so the block lets go of
      // it before the context is destroyed.
      block_->composed_dc = nullptr;
      UiDestroyContext(ctx_, 5);
    }
    // Call records are locals of the tests, so the installed pointer must not outlive the test
    // that set it.
    UiInstallCallRecord(nullptr);
    ui_testing::UiPrinterTest::TearDown();
  }
  // A failed ASSERT inside a helper returns from the helper alone. The test is marked as failed
  // but goes on with its next statement.
  void Set(uint32_t id, uint64_t code) { ASSERT_TRUE(StgSetOptionCode(ctx_, id, code)) << id; }
  void SetText(uint32_t id, const char16_t* text) {
    const StgItemRow* row = StgFindEntry(&ctx_->tables, id);
    ASSERT_NE(StgSetStringValue(ctx_, row, text), nullptr) << id;
  }
  // The preview over `canvas` as the composed picture, the frame centred
  // in its whole area.
  UiPreviewResult Watermark(const Canvas& canvas, RECT area, LONG fw = 50, LONG fh = 69) {
    // The canvas is lent for the length of one call and taken back afterwards, because it usually
    // goes out of scope before the fixture does.
    block_->composed_dc = canvas.dc();
    UiPreviewResult r;
    UiRunWatermarkPreview(ctx_, &control_, fw, fh, &area, &r);
    block_->composed_dc = nullptr;
    return r;
  }
  UiPreviewResult Overlay(const Canvas& canvas, RECT area) {
    block_->composed_dc = canvas.dc();
    UiPreviewResult r;
    UiRunOverlayPreview(ctx_, &control_, 50, 69, &area, &r);
    block_->composed_dc = nullptr;
    return r;
  }
  UiPreviewResult CopyGuard(const Canvas& canvas, uint16_t id, RECT area) {
    // This control has an id and no record, unlike control_, so what the copy guard preview draws
    // here depends on the id and the settings.
    StgControlDef control{.control_id = id};
    block_->composed_dc = canvas.dc();
    UiPreviewResult r;
    UiRunCopyGuardPreview(ctx_, &control, 50, 69, &area, &r);
    block_->composed_dc = nullptr;
    return r;
  }
  // Stores a file through the Windows path mapping and returns its Windows path, which is the form
  // the image setting takes. The name is widened character by character, so it has to be plain
  // ASCII.
  std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string win = std::string("C:\\") + name;
    auto host = platform::MapPath(std::u16string(win.begin(), win.end()));
    EXPECT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(*host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return win;
  }
  // The extent and ABC box of a text in the preview's font, as the
  // preview measures it, plus its margins.
  SIZE TextBoxOf(const std::u16string& text, LONG height) {
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfCharSet = 1;
    lf.lfPitchAndFamily = 0;
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    std::copy(std::begin(u"DejaVu Sans"), std::end(u"DejaVu Sans"), lf.lfFaceName);
    // A positive height asks GDI for the height of the whole character cell; a negative one would
    // mean the character height without internal leading and give another box.
    lf.lfHeight = height;
    // Measuring needs a DC but no room to draw, so a tiny canvas is enough.
    Canvas canvas(4, 4);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &extent);
    LONG sum = 0;
    for (char16_t ch : text) {
      ABC abc{};
      GetCharABCWidthsW(canvas.dc(), ch, ch, &abc);
      // The A and C widths are negative where a glyph overhangs its cell, so the unsigned B width
      // is cast to keep the sum signed.
      sum += abc.abcA + static_cast<LONG>(abc.abcB) + abc.abcC;
    }
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
    // The wider of the two measurements counts, so overhanging glyphs still fit. The margins are 2
    // across and 10 down: an extent of 40 x 12 becomes a box of 42 x 22.
    return {std::max(extent.cx, sum) + 2, extent.cy + 10};
  }

  StgContext* ctx_ = nullptr;
  UiStateBlock* block_ = nullptr;
  // The watermark record with every slot left to its own setting.
  uint16_t record_[15] = {8};
  StgControlDef control_{};
};

// Works out each entry again as hundredths, rounded to the nearest whole number: the sine of 30
// degrees is 50 and that of 45 degrees is 71. The loop covers indexes 0 to 359, so other angles
// have to be brought into that range before a lookup.
TEST(UiPreviewTables, AngleTablesAreRoundedPercentSinesAndCosines) {
  for (int d = 0; d < 360; ++d) {
    SCOPED_TRACE(d);
    const double radians = d * M_PI / 180.0;
    EXPECT_EQ(kUiSinTable[d], std::lround(100 * std::sin(radians)));
    EXPECT_EQ(kUiCosTable[d], std::lround(100 * std::cos(radians)));
  }
}

// The density first becomes a grey, and the colour code then says which channels stay at 255 while
// the others take that grey. Watermark density runs from 0 to 100 and copy guard density from 0 to
// 5, so each has its own grey function.
TEST(UiPreviewTables, ColoursPerDensityAndCode) {
  struct Case {
    int grey = 0;
    uint32_t code = 0;
    COLORREF colour = 0;
  };
  // Density 60 gives 255 * 40 / 100 = 102, and code 4 lowers red alone to that value. Copy guard
  // level 2 gives 255 * 3 / 5 = 153, which code 1 puts into green and blue. Density 0 is white
  // even with a colour code, and the unknown code 7 acts as code 0.
  const Case cases[] = {
      {.grey = UiWatermarkGrey(0), .code = 0, .colour = RGB(255, 255, 255)},
      {.grey = UiWatermarkGrey(100), .code = 0, .colour = RGB(0, 0, 0)},
      {.grey = UiWatermarkGrey(50), .code = 0, .colour = RGB(128, 128, 128)},
      {.grey = UiWatermarkGrey(100), .code = 1, .colour = RGB(255, 0, 0)},
      {.grey = UiWatermarkGrey(100), .code = 2, .colour = RGB(0, 255, 0)},
      {.grey = UiWatermarkGrey(100), .code = 3, .colour = RGB(0, 0, 255)},
      {.grey = UiWatermarkGrey(60), .code = 4, .colour = RGB(102, 255, 255)},
      {.grey = UiWatermarkGrey(100), .code = 5, .colour = RGB(255, 0, 255)},
      {.grey = UiWatermarkGrey(100), .code = 6, .colour = RGB(255, 255, 0)},
      {.grey = UiWatermarkGrey(0), .code = 3, .colour = RGB(255, 255, 255)},
      {.grey = UiWatermarkGrey(100), .code = 7, .colour = RGB(0, 0, 0)},
      {.grey = UiCopyGuardGrey(0), .code = 0, .colour = RGB(255, 255, 255)},
      {.grey = UiCopyGuardGrey(5), .code = 0, .colour = RGB(0, 0, 0)},
      {.grey = UiCopyGuardGrey(2), .code = 1, .colour = RGB(255, 153, 153)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grey << " " << c.code);
    EXPECT_EQ(UiPreviewColour(c.grey, c.code), c.colour);
  }
}

// The height is MulDiv(point, 50, 72) divided by the whole inches of the page edge. For 72 points
// on 4960 dots at 600 that is 50 / 8 = 6. Both divisions drop their remainders, so small fonts
// need a lower limit: 2 for level text, 3 for the turned cases. A result of 0 is kept for pages
// without a usable scale.
TEST(UiPreviewTables, FontHeightsAndTheDivisionCases) {
  struct Case {
    LONG point = 0;
    LONG edge = 0;
    LONG resolution = 0;
    int angle = 0;
    LONG height = 0;
  };
  // In the turned cases 10 points give 7 / 8 = 0 and 24 points give 17 / 8 = 2, and both are
  // raised to 3. A point size of 0 still answers 2, because the scale itself is valid. An edge of
  // 599 at 600 has no whole inch, so the answer is 0.
  const Case cases[] = {
      {.point = 72, .edge = 4960, .resolution = 600, .angle = 0, .height = 6},  // 50 / 8
      {.point = 144, .edge = 4960, .resolution = 600, .angle = 45, .height = 12},
      {.point = 72, .edge = 2480, .resolution = 300, .angle = 0, .height = 6},
      {.point = 72, .edge = 600, .resolution = 600, .angle = 0, .height = 50},   // 1 inch
      {.point = 10, .edge = 4960, .resolution = 600, .angle = 0, .height = 2},   // 0 -> 2
      {.point = 10, .edge = 4960, .resolution = 600, .angle = 90, .height = 3},  // turned
      {.point = 24, .edge = 4960, .resolution = 600, .angle = 30, .height = 3},  // 2 -> 3
      {.point = 24, .edge = 4960, .resolution = 600, .angle = 0, .height = 2},
      {.point = 0, .edge = 4960, .resolution = 600, .angle = 0, .height = 2},
      // No scale: nothing to draw with.
      {.point = 72, .edge = 4960, .resolution = 0, .angle = 0, .height = 0},
      {.point = 72, .edge = 4960, .resolution = -600, .angle = 0, .height = 0},
      {.point = 72, .edge = 599, .resolution = 600, .angle = 0, .height = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.point << " " << c.edge << " " << c.resolution << " " << c.angle);
    EXPECT_EQ(UiPreviewFontHeight(c.point, c.edge, c.resolution, c.angle), c.height);
  }
}

// The frame is roughly centred, with small shifts that depend on the preview and the orientation.
// In a 100 x 100 area a 68 x 50 watermark frame sits at y 23, not at the exact centre 25, and the
// portrait copy guard frame sits one pixel left of the watermark's.
TEST(UiPreviewTables, FrameCornersPerPreviewAndOrientation) {
  struct Case {
    UiPreviewKind kind = UiPreviewKind::kWatermark;
    LONG fw = 0;
    LONG fh = 0;
    RECT rect{};
    POINT corner{};
  };
  // The last case has a rectangle that does not start at 0, to show that its origin is added: 10 +
  // (108 - 50) / 2 = 39.
  const Case cases[] = {
      {.kind = UiPreviewKind::kWatermark,
       .fw = 50,
       .fh = 69,
       .rect = {0, 0, 100, 100},
       .corner = {25, 15}},
      {.kind = UiPreviewKind::kWatermark,
       .fw = 68,
       .fh = 50,
       .rect = {0, 0, 100, 100},
       .corner = {16, 23}},
      {.kind = UiPreviewKind::kCopyGuard,
       .fw = 50,
       .fh = 69,
       .rect = {0, 0, 100, 100},
       .corner = {24, 15}},
      {.kind = UiPreviewKind::kCopyGuard,
       .fw = 68,
       .fh = 50,
       .rect = {0, 0, 100, 100},
       .corner = {15, 25}},
      {.kind = UiPreviewKind::kWatermark,
       .fw = 50,
       .fh = 69,
       .rect = {10, 20, 118, 111},
       .corner = {39, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh);
    const POINT p = UiPreviewFrameCorner(c.kind, c.fw, c.fh, c.rect);
    EXPECT_EQ(p.x, c.corner.x);
    EXPECT_EQ(p.y, c.corner.y);
  }
}

// Each placed position has a bit of its own, and 0 means the centre. The unknown code 64 falls
// back to the top-left corner.
TEST(UiPreviewTables, PositionCodesAndTurnedBoxes) {
  struct Case {
    uint32_t code = 0;
    POINT at{};
  };
  // A 20 x 10 box in the 48 x 67 portrait frame.
  const Case cases[] = {
      {.code = 0, .at = {14, 28}},  {.code = 1, .at = {0, 0}},  {.code = 2, .at = {14, 0}},
      {.code = 4, .at = {28, 0}},   {.code = 8, .at = {0, 57}}, {.code = 16, .at = {14, 57}},
      {.code = 32, .at = {28, 57}}, {.code = 64, .at = {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const POINT p = UiPlacePreviewBox(c.code, 48, 67, 20, 10);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
  // Turning a 40 x 10 box: 90 degrees stands it up (its top-right corner
  // goes to the top-left), 180 keeps its size, 45 widens both sides, and
  // -270 and 450 are 90.
  struct Turn {
    int angle = 0;
    SIZE box{};
  };
  // At 45 degrees sine and cosine are both 0.71, so each side of the turned box comes to (40 + 10)
  // * 0.71 = 35 whole pixels.
  const Turn turns[] = {{.angle = 0, .box = {40, 10}},    {.angle = 90, .box = {10, 40}},
                        {.angle = 180, .box = {40, 10}},  {.angle = 45, .box = {35, 35}},
                        {.angle = -270, .box = {10, 40}}, {.angle = 450, .box = {10, 40}}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.angle);
    // The corners run top-left, bottom-left, bottom-right, top-right, so index 3 is the top-right
    // one that the 90 degree check follows.
    POINT p[4] = {{0, 0}, {0, 10}, {40, 10}, {40, 0}};
    UiTurnPreviewPoints(p, 4, t.angle, {0, 0});
    // Turning about (0, 0) leaves some corners at negative coordinates. This call shifts them so
    // that the smallest x and y are 0, and returns the size they span. At 90 degrees the corner
    // (40, 0) turns to (0, -40) and ends at (0, 0).
    const SIZE box = UiMovePreviewPointsToOrigin(p, 4);
    EXPECT_EQ(box.cx, t.box.cx);
    EXPECT_EQ(box.cy, t.box.cy);
    if (t.angle == 90) {
      EXPECT_EQ(p[3].x, 0);  // the top-right corner rose to the top
      EXPECT_EQ(p[3].y, 0);
    }
  }
}

TEST_F(UiPreview, TextPlacementFollowsThePositionCodeWithTheFontsExtents) {
  // 144 points on an 8-inch edge: MulDiv(144, 50, 72) / 8 = 12 pixels.
  const SIZE box = TextBoxOf(u"DRAFT", 12);
  struct Case {
    uint32_t code = 0;
    POINT at{};
  };
  const LONG w = 48;
  const LONG h = 67;
  const Case cases[] = {
      {.code = 0, .at = {w / 2 - box.cx / 2, h / 2 - box.cy / 2}},
      {.code = 1, .at = {0, 0}},
      {.code = 4, .at = {w - box.cx, 0}},
      {.code = 32, .at = {w - box.cx, h - box.cy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Set(kStgIdWmPosi, c.code);
    // A new canvas for each case, so the ink of the position before is not counted.
    Canvas canvas(100, 100);
    const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.font_height, 12);
    EXPECT_EQ(r.placements, 1);
    // text_box is measured from the corner of the drawing area and not from the canvas. Ink found
    // on the canvas has to be compared with r.frame added.
    EXPECT_EQ(r.text_box.left, c.at.x);
    EXPECT_EQ(r.text_box.top, c.at.y);
    EXPECT_EQ(r.text_box.right - r.text_box.left, box.cx);
    EXPECT_EQ(r.text_box.bottom - r.text_box.top, box.cy);
    // The text is black ink inside the frame only.
    const RECT inked = canvas.Inked({0, 0, 100, 100});
    EXPECT_GE(inked.left, r.frame.x);
    EXPECT_GE(inked.top, r.frame.y);
    EXPECT_LE(inked.right, r.frame.x + w);
    EXPECT_LE(inked.bottom, r.frame.y + h);
    // This also catches a preview that drew nothing. The box from Inked would then be inside out
    // and pass the four checks above, but Darkest over it would answer 255.
    EXPECT_EQ(canvas.Darkest(inked), 0);
  }
  // The circle: a square 12 larger than the longer side, centred.
  Set(kStgIdWmPosi, 0);
  Set(kStgIdWmEffect, 2);
  Canvas canvas(100, 100);
  const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
  // The circle may be larger than the frame. A text box 40 wide gives a side of 52, so its left
  // edge is at 24 - 26 = -2, which the centring accepts.
  const LONG a = std::max(box.cx, box.cy) + 12;
  EXPECT_EQ(r.text_box.right - r.text_box.left, a);
  EXPECT_EQ(r.text_box.bottom - r.text_box.top, a);
  EXPECT_EQ(r.text_box.left, w / 2 - a / 2);
}

TEST_F(UiPreview, DarkerDensityDarkerTextAndAngleNinetyTurnsTheBox) {
  Set(kStgIdWmDensity, 30);
  Canvas light(100, 100);
  const UiPreviewResult pale = Watermark(light, {0, 0, 100, 100});
  Set(kStgIdWmDensity, 90);
  Canvas dark(100, 100);
  const UiPreviewResult deep = Watermark(dark, {0, 0, 100, 100});
  ASSERT_TRUE(pale.drawn && deep.drawn);
  // 255 * 70 / 100 is 178.5, which rounds up to 179.
  EXPECT_EQ(pale.colour, RGB(179, 179, 179));
  EXPECT_LT(dark.Darkest({0, 0, 100, 100}), light.Darkest({0, 0, 100, 100}));

  // The density stays at 90, so the turned preview differs from the deep one in its angle alone
  // and their boxes can be compared side by side.
  Set(kStgIdWmAngle, 90);
  Canvas turned(100, 100);
  const UiPreviewResult up = Watermark(turned, {0, 0, 100, 100});
  EXPECT_EQ(up.angle, 90);
  EXPECT_EQ(up.text_box.right - up.text_box.left, deep.text_box.bottom - deep.text_box.top);
  EXPECT_EQ(up.text_box.bottom - up.text_box.top, deep.text_box.right - deep.text_box.left);
  // The boxes carry uneven margins, so the ink itself is measured too: wider than tall when flat,
  // taller than wide after the turn.
  const RECT flat = dark.Inked({0, 0, 100, 100});
  const RECT standing = turned.Inked({0, 0, 100, 100});
  EXPECT_GT(flat.right - flat.left, flat.bottom - flat.top);
  EXPECT_GT(standing.bottom - standing.top, standing.right - standing.left);
}

// Effect 3 strokes the letters' outlines: the same place as the filled
// text, with far less ink (the inside of a stem stays paper).
TEST_F(UiPreview, OutlineEffectStrokesTheLettersInsteadOfFillingThem) {
  // The letter is mostly one upright stem, so the pixel in its middle is clearly inside the glyph.
  SetText(kStgIdWmChar, u"I");
  Set(kStgIdWmFontPoint, 600);  // MulDiv(600, 50, 72) / 8 = 52 pixels
  auto ink = [](const Canvas& c) {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) n += c.At(x, y) != kWhite ? 1 : 0;
    return n;
  };
  Canvas filled(100, 100);
  ASSERT_TRUE(Watermark(filled, {0, 0, 100, 100}).drawn);
  Set(kStgIdWmEffect, 3);
  Canvas outlined(100, 100);
  ASSERT_TRUE(Watermark(outlined, {0, 0, 100, 100}).drawn);
  const int full = ink(filled), edge = ink(outlined);
  EXPECT_GT(edge, 0);
  // The outline must use less than two thirds of the filled ink, written without a division. An
  // outline of 300 pixels against 500 passes, since 900 is less than 1000.
  EXPECT_LT(edge * 3, full * 2) << edge << " of " << full;
  const RECT a = filled.Inked({0, 0, 100, 100}), b = outlined.Inked({0, 0, 100, 100});
  // A pen stroke along the edge can reach slightly beyond a filled shape, so one pixel of
  // difference is allowed on each side.
  EXPECT_LE(std::abs(a.left - b.left), 1);
  EXPECT_LE(std::abs(a.right - b.right), 1);
  // A middle column of the stem: ink when filled, paper when outlined.
  const int middle = (a.left + a.right) / 2, row = (a.top + a.bottom) / 2;
  EXPECT_NE(filled.At(middle, row), kWhite);
  EXPECT_EQ(outlined.At(middle, row), kWhite);
}

// An overlay shows its name as the watermark shows a text: its ink falls
// inside the name's box in the frame and nowhere else, where the watermark
// preview itself draws nothing for it.
TEST_F(UiPreview, AnOverlayDrawsItsNameInsideItsBox) {
  Set(kStgIdWmKind, 3);
  SetText(kStgIdWmImageName, u"FORM");
  SetText(kStgIdWmImage, u"C:\\forms\\invoice.kpo");
  const LONG w = 48;
  const LONG h = 67;
  struct Case {
    uint32_t position = 0;
    uint64_t effect = 0;
    uint64_t angle = 0;
    const char16_t* name = u"";
    const char16_t* drawn = u"";  // the text whose box is expected
  };
  const Case cases[] = {
      {.position = 1, .name = u"FORM", .drawn = u"FORM"},
      {.position = 32, .name = u"FORM", .drawn = u"FORM"},
      {.position = 0, .effect = 3, .name = u"FORM", .drawn = u"FORM"},
      {.position = 0, .angle = 90, .name = u"FORM", .drawn = u"FORM"},
      // Without a name, the option file's own name.
      {.position = 0, .name = u"", .drawn = u"invoice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " effect " << c.effect << " angle "
                                    << c.angle);
    // The context keeps its settings between cases, so every varied one is written each time,
    // including those a case leaves at 0.
    Set(kStgIdWmPosi, c.position);
    Set(kStgIdWmEffect, c.effect);
    Set(kStgIdWmAngle, c.angle);
    SetText(kStgIdWmImageName, c.name);
    // When the name is empty, the file path is reduced to its bare name: the folder and the
    // extension go and "invoice" is left.
    EXPECT_EQ(UiOverlayPreviewText(ctx_, &control_), c.drawn);
    Canvas stamp(100, 100);
    EXPECT_EQ(Watermark(stamp, {0, 0, 100, 100}).placements, 0);
    EXPECT_EQ(stamp.Darkest({0, 0, 100, 100}), 255);

    Canvas canvas(100, 100);
    const UiPreviewResult r = Overlay(canvas, {0, 0, 100, 100});
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.placements, 1);
    EXPECT_EQ(r.font_height, 12);
    SIZE box = TextBoxOf(c.drawn, 12);
    // A quarter turn swaps the measured sides exactly, because the sine is 1 and the cosine 0.
    if (c.angle == 90) std::swap(box.cx, box.cy);
    EXPECT_EQ(r.text_box.right - r.text_box.left, box.cx);
    EXPECT_EQ(r.text_box.bottom - r.text_box.top, box.cy);
    // The turned size goes into the placement, so the box is centred after turning, not before.
    // UiPlacePreviewBox has its fixed numbers checked in a test of its own.
    EXPECT_EQ(r.text_box.left, UiPlacePreviewBox(c.position, w, h, box.cx, box.cy).x);
    EXPECT_EQ(r.text_box.top, UiPlacePreviewBox(c.position, w, h, box.cx, box.cy).y);
    // The name's pixels: inside its box (in the picture), black, and none
    // outside it.
    const RECT in_picture{r.frame.x + r.text_box.left, r.frame.y + r.text_box.top,
                          r.frame.x + r.text_box.right, r.frame.y + r.text_box.bottom};
    const RECT inked = canvas.Inked({0, 0, 100, 100});
    // Without ink the box from Inked is inside out, and the four comparisons below would all pass
    // on it. This assertion stops the case first.
    ASSERT_LT(inked.left, inked.right);
    EXPECT_GE(inked.left, in_picture.left);
    EXPECT_GE(inked.top, in_picture.top);
    EXPECT_LE(inked.right, in_picture.right);
    EXPECT_LE(inked.bottom, in_picture.bottom);
    EXPECT_EQ(canvas.Darkest(in_picture), 0);
  }
}

// The overlay preview draws only for an overlay with something to show,
// while stamps are on and the control has the preview's record.
TEST_F(UiPreview, AnOverlayPreviewDrawsNothingForOtherStampsOrWithoutAName) {
  const std::string bmp = WriteFile("stamp.bmp", BitmapFile(Dib(20, 10, kRed)));
  SetText(kStgIdWmImageName, u"FORM");
  SetText(kStgIdWmImage, u"C:\\forms\\invoice.kpo");
  struct Case {
    const char* name = "";
    uint64_t kind = 3;
    uint64_t on = 1;
    bool record = true;
    const char16_t* overlay = u"FORM";
    const char16_t* file = u"C:\\forms\\invoice.kpo";
  };
  // The cases hold a raw pointer into this string, so it has to live as long as the array does.
  const std::u16string image(bmp.begin(), bmp.end());
  // The defaults of Case describe an overlay that would draw. Each row changes just what its name
  // says, so a failure points at one condition.
  const Case cases[] = {
      {.name = "text stamp", .kind = 1},
      {.name = "image stamp", .kind = 2, .file = image.c_str()},
      {.name = "unknown kind", .kind = 4},
      {.name = "stamps off", .on = 0},
      {.name = "no record", .record = false},
      {.name = "no name, no file", .overlay = u"", .file = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdWmKind, c.kind);
    Set(kStgIdFuncSelectWaterMark, c.on);
    control_.extra = c.record ? record_ : nullptr;
    SetText(kStgIdWmImageName, c.overlay);
    SetText(kStgIdWmImage, c.file);
    Canvas canvas(100, 100);
    const UiPreviewResult r = Overlay(canvas, {0, 0, 100, 100});
    EXPECT_FALSE(r.drawn);
    EXPECT_EQ(r.placements, 0);
    EXPECT_EQ(canvas.Darkest({0, 0, 100, 100}), 255);
    // The preview has to give up before it leaves a bitmap in the state block, not just skip the
    // text.
    EXPECT_EQ(block_->preview_bitmap, nullptr);
  }
}

TEST_F(UiPreview, TilingFillsTheFrameRowByRow) {
  Set(kStgIdWmPosiTile, 1);
  Canvas canvas(100, 100);
  const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
  const LONG bw = r.text_box.right - r.text_box.left;
  const LONG bh = r.text_box.bottom - r.text_box.top;
  ASSERT_GT(bw, 0);
  // Tiles stand one pixel apart, and this rounds up so that a cut-off tile at the edge counts. A
  // box 20 wide gives 68 / 21 = 3 columns, starting at 0, 21 and 42.
  const LONG columns = (48 + bw) / (bw + 1);
  const LONG rows = (67 + bh) / (bh + 1);
  EXPECT_EQ(r.placements, columns * rows);
  // With many placements text_box describes the tile in the top-left corner, where the first row
  // begins.
  EXPECT_EQ(r.text_box.left, 0);
  EXPECT_EQ(r.text_box.top, 0);
}

TEST_F(UiPreview, ImageStampsAreScaledAndLandInsideTheFrame) {
  const std::string path = WriteFile("stamp.bmp", BitmapFile(Dib(200, 100, kRed)));
  Set(kStgIdWmKind, 2);
  SetText(kStgIdWmImage, std::u16string(path.begin(), path.end()).c_str());
  struct Case {
    uint64_t scale = 0;
    uint64_t tile = 0;
    SIZE image{};
    int tiles = 0;
  };
  // (200 x 100 / 100) x 6 = 1200 x 600 dots; x 50 / 4960.
  const Case cases[] = {
      {.scale = 100, .tile = 0, .image = {12, 6}, .tiles = 1},
      {.scale = 50, .tile = 0, .image = {6, 3}, .tiles = 1},
      {.scale = 1, .tile = 0, .image = {1, 1}, .tiles = 1},  // at least a pixel
      {.scale = 100, .tile = 1, .image = {12, 6}, .tiles = 4 * 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.tile);
    Set(kStgIdWmFontScale, c.scale);
    Set(kStgIdWmPosiTile, c.tile);
    Canvas canvas(100, 100);
    const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(r.image_error, "");
    EXPECT_EQ(r.image.cx, c.image.cx);
    EXPECT_EQ(r.image.cy, c.image.cy);
    EXPECT_EQ(r.tiles, c.tiles);
    const RECT inked = canvas.Inked({0, 0, 100, 100});
    EXPECT_GE(inked.left, r.frame.x);
    EXPECT_LE(inked.right, r.frame.x + 48);
    // The single image is centred, so its top-left pixel can be worked out and must already be
    // red. For the 1 x 1 image that is x = 24 - 0.
    if (c.tile == 0) {
      EXPECT_EQ(r.image_at.x, 24 - c.image.cx / 2);
      EXPECT_EQ(canvas.At(r.frame.x + r.image_at.x, r.frame.y + r.image_at.y), kRed);
    }
  }
  // A file the reader refuses: no image, the reason kept, the frame still
  // copied.
  SetText(kStgIdWmImage, u"C:\\missing.bmp");
  Canvas canvas(100, 100);
  const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
  EXPECT_TRUE(r.drawn);
  EXPECT_NE(r.image_error, "");
  EXPECT_EQ(r.tiles, 0);
  EXPECT_EQ(canvas.Darkest({0, 0, 100, 100}), 255);
}

TEST_F(UiPreview, WithoutAScaleOrARecordNothingIsDrawn) {
  struct Case {
    const char* name = "";
    uint64_t resolution = 600;
    uint64_t width = 4960;
    bool record = true;
    uint64_t on = 1;
  };
  // A width of 500 dots at 600 an inch has no whole inch, so the font height is 0 and the preview
  // stops, just as it does with resolution 0.
  const Case cases[] = {
      {.name = "resolution 0", .resolution = 0},
      {.name = "edge below an inch", .width = 500},
      {.name = "no record", .record = false},
      {.name = "watermark off", .on = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionW, c.resolution));
    Set(kStgIdDstPaperWidthDot, c.width);
    Set(kStgIdFuncSelectWaterMark, c.on);
    control_.extra = c.record ? record_ : nullptr;
    Canvas canvas(100, 100);
    const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
    EXPECT_FALSE(r.drawn);
    EXPECT_EQ(canvas.Darkest({0, 0, 100, 100}), 255);
    EXPECT_EQ(block_->preview_bitmap, nullptr);
  }
}

TEST_F(UiPreview, ThePreviewBitmapIsLeftForPictureIdZero) {
  Canvas canvas(100, 100);
  const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
  ASSERT_TRUE(r.drawn);
  ASSERT_NE(block_->preview_bitmap, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(block_->preview_bitmap, sizeof(info), &info), 0);
  // The bitmap holds the inside of the frame, 48 x 67, and not the full 50 x 69.
  EXPECT_EQ(info.bmWidth, 48);
  EXPECT_EQ(info.bmHeight, 67);
  // A second preview replaces it (the first is freed, not leaked).
  Watermark(canvas, {0, 0, 100, 100});
  EXPECT_NE(block_->preview_bitmap, nullptr);
  // The layer of id 0 takes it.
  Canvas target(48, 67);
  const RECT all{0, 0, 48, 67};
  // Drawing picture id 0 uses the bitmap left by the preview and clears the slot in the state
  // block, so one preview serves one such layer.
  UiDrawPictureLayer(ctx_, nullptr, nullptr, target.dc(), &all, 0, 0, nullptr, kUiLayerOpaque,
                     FALSE);
  EXPECT_EQ(block_->preview_bitmap, nullptr);
  // Black on the target shows that the text really arrived there, and that the bitmap was not
  // simply dropped.
  EXPECT_EQ(target.Darkest(all), 0);
}

TEST_F(UiPreview, ThePaletteRoadColoursABlackDrawing) {
  ui_testing::ScopedCallRecorder recorder;
  UiCallRecord& record = recorder.record();
  // The blits only: the text drawn is told beside them.
  const auto blits = [&recorder] { return recorder.Only({"UiPreviewBlt"}); };
  struct Case {
    uint64_t opaque = 0;
    std::vector<std::string> blits;
  };
  // The codes are GDI raster operations. Opaque: AND the black letters into the work picture,
  // invert the drawing so they turn white, AND it with the brush to colour them, then OR that into
  // the black gap. Otherwise: OR the drawing with the brush, which colours the black letters and
  // keeps white paper white, then AND the result into the work picture.
  const Case cases[] = {
      {.opaque = 1,
       .blits = {"UiPreviewBlt work rop=0x8800c6", "UiPreviewBlt drawing rop=0x550009",
                 "UiPreviewBlt drawing rop=0xa000c9", "UiPreviewBlt work rop=0xee0086"}},
      {.opaque = 0,
       .blits = {"UiPreviewBlt drawing rop=0xfa0089", "UiPreviewBlt work rop=0x8800c6"}},
  };
  Set(kStgIdWmDensity, 30);  // grey 179: no colour of a 16-colour picture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opaque);
    Set(kStgIdWmOpaque, c.opaque);
    record.calls.clear();
    // The 4-bit depth is what sends the preview down the palette road; the 32-bit canvas further
    // down must stay off it.
    Canvas canvas(100, 100, 4);
    const UiPreviewResult r = Watermark(canvas, {0, 0, 100, 100});
    ASSERT_TRUE(r.drawn);
    EXPECT_TRUE(r.palette);
    EXPECT_EQ(blits(), c.blits);
  }
  // A true-colour picture draws in the colour itself.
  record.calls.clear();
  Canvas canvas(100, 100);
  EXPECT_FALSE(Watermark(canvas, {0, 0, 100, 100}).palette);
  EXPECT_TRUE(blits().empty());
}

TEST_F(UiPreview, CopyGuardLooks) {
  Set(kStgIdFuncSelectCopyProtect, 1);
  // 5 is the darkest copy guard level and gives grey 0, so both the fill and the text are expected
  // in pure black.
  Set(kStgIdCopyProtectDensity, 5);
  Set(kStgIdCopyProtectFontPoint, 144);
  SetText(kStgIdCopyProtectFontName, u"DejaVu Sans");
  SetText(kStgIdCopyProtectChar, u"COPY");
  // The printed look is filled with the colour, guard or not.
  for (uint64_t guard : {0u, 1u}) {
    SCOPED_TRACE(guard);
    Set(kStgIdCopyProtectFuncSelectCopyGuard, guard);
    Canvas canvas(100, 100);
    const UiPreviewResult r = CopyGuard(canvas, kUiCopyGuardPrintedControl, {0, 0, 100, 100});
    ASSERT_TRUE(r.drawn);
    EXPECT_EQ(canvas.At(r.frame.x, r.frame.y), RGB(0, 0, 0));
    // (47, 66) is the last pixel of the 48 x 67 area and (48, 67) the first one diagonally past
    // it. Together the checks show that the fill reaches the corner and does not run over it.
    EXPECT_EQ(canvas.At(r.frame.x + 47, r.frame.y + 66), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(r.frame.x + 48, r.frame.y + 67), kWhite);
  }
  // Without the guard the copied look is only the text over the frame's
  // copy, in the density of the option code.
  Set(kStgIdCopyProtectFuncSelectCopyGuard, 0);
  Canvas copied(100, 100);
  const UiPreviewResult r = CopyGuard(copied, kUiCopyGuardCopiedControl, {0, 0, 100, 100});
  ASSERT_TRUE(r.drawn);
  EXPECT_EQ(r.placements, 1);
  EXPECT_EQ(r.colour, RGB(0, 0, 0));
  // The far corner stays paper, which tells this look from the filled one, while the darkest pixel
  // below shows that the text is there.
  EXPECT_EQ(copied.At(r.frame.x + 47, r.frame.y + 66), kWhite);
  EXPECT_EQ(copied.Darkest({0, 0, 100, 100}), 0);
  // Other controls draw nothing.
  Canvas other(100, 100);
  EXPECT_FALSE(CopyGuard(other, 2039, {0, 0, 100, 100}).drawn);
}

TEST_F(UiPreview, CopyGuardRowsEndAndRunBackwardsWhenReversed) {
  Set(kStgIdFuncSelectCopyProtect, 1);
  Set(kStgIdCopyProtectFuncSelectRepeat, 1);
  Set(kStgIdCopyProtectFontPoint, 144);
  SetText(kStgIdCopyProtectFontName, u"DejaVu Sans");
  // An empty text with no pitch: rows still advance, and the preview ends.
  SetText(kStgIdCopyProtectChar, u"");
  Set(kStgIdCopyProtectLinePitch, 0);
  Canvas canvas(100, 100);
  const UiPreviewResult empty = CopyGuard(canvas, kUiCopyGuardCopiedControl, {0, 0, 100, 100});
  ASSERT_TRUE(empty.drawn);
  EXPECT_GT(empty.placements, 0);
  // One placement per pixel is the most this case may take. An advance of 0 in either direction
  // would keep the loop from ending.
  EXPECT_LE(empty.placements, 48 * 67);

  // With reverse, even rows start at the right edge.
  SetText(kStgIdCopyProtectChar, u"AB");
  Set(kStgIdCopyProtectLinePitch, 700);  // 10 pixels between rows
  Set(kStgIdCopyProtectFuncSelectReverse, 1);
  Canvas reversed(100, 100);
  const UiPreviewResult r = CopyGuard(reversed, kUiCopyGuardCopiedControl, {0, 0, 100, 100});
  ASSERT_TRUE(r.drawn);
  const LONG bw = r.text_box.right - r.text_box.left;
  const LONG bh = r.text_box.bottom - r.text_box.top;
  ASSERT_GT(bw, 0);
  const LONG per_row = (48 + bw) / (bw + 1);
  const LONG rows = (67 + bh + 10) / (bh + 10);
  // Counts just the rows that start at the left edge, which gives a lower bound that does not
  // depend on how the reversed rows are cut. With a box 22 high there are 99 / 32 = 3 rows, and (3
  // + 1) / 2 = 2 of them start at the left.
  EXPECT_GE(r.placements, per_row * ((rows + 1) / 2));
  EXPECT_EQ(r.text_box.left, 0);
}

// --- Control pictures ---------------------------------------------------------

struct PictureEvents {
  std::vector<uint32_t> asked;  // event 56 ids
  std::vector<std::pair<LONG, LONG>> frames;
  int done = 0;
  uint32_t brightness = 0xFFFF;  // the answer to give to event 56
};
// The module handler is a plain function without room for test data, so it reaches the events of
// the running test through this pointer. Null means that nobody is listening.
PictureEvents* g_events = nullptr;

// Stands in for a settings module and notes the picture events it is sent. The type behind arg
// depends on the event, so it is cast only after the event is known. It returns 0 in every case.
int RecordingModule(StgContext*, uint32_t event, void* arg, void*) {
  if (g_events == nullptr) return 0;
  if (event == kStgEventControlPicture) {
    auto* e = static_cast<StgControlPictureEvent*>(arg);
    g_events->asked.push_back(e->picture_id);
    // 0xFFFF means that the test gives no answer; the value in the event is then left as it came.
    if (g_events->brightness != 0xFFFF) e->value = g_events->brightness;
  } else if (event == kUiEventPagePicture) {
    auto* e = static_cast<UiPagePictureEvent*>(arg);
    g_events->frames.emplace_back(e->frame_width, e->frame_height);
  } else if (event == kUiEventPictureDone) {
    ++g_events->done;
  }
  return 0;
}

// Adds a second context with the recording module attached, while ctx_ from the base fixture stays
// without it. Its pictures come from a small resource library built in memory, so a drawn colour
// tells which picture id was used.
class UiControlPicture : public UiPreview {
 protected:
  void SetUp() override {
    UiPreview::SetUp();
    // The table is installed just for the creation of this context and taken out again right
    // after, so contexts made later do not get the recording module. The rows are static and so
    // outlive the call that hands them over.
    static const StgGroupHandler kRows[] = {StgMakeGroupRow(0, RecordingModule)};
    stg_test::SetGroupHandlerTable(kRows, 1);
    pictures_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    stg_test::SetGroupHandlerTable(nullptr, 0);
    ASSERT_NE(pictures_, nullptr);
    UseModules();
    // Listening starts once the context is complete, so events sent while it was being created do
    // not appear in a test's lists.
    g_events = &events_;
    nup_.control_id = 2088;
    nup_.bound_node = DscFindNode(kNupType, pictures_);
    nup_.bound_item = StgFindEntry(&pictures_->tables, kNupType);
    ASSERT_NE(nup_.bound_node, nullptr);
  }
  void TearDown() override {
    // Stops recording first, so events sent while the contexts are destroyed are ignored.
    g_events = nullptr;
    if (pictures_ != nullptr) UiDestroyContext(pictures_, 5);
    UiPreview::TearDown();
  }
  void UseModules() {
    platform::res::ResourceWriter writer;
    // Resource type 2 is a bitmap. Such a resource holds the packed DIB without the 14-byte file
    // header, so Dib is used directly and not BitmapFile. Option 6201 is red and 6202 blue.
    EXPECT_TRUE(writer.Add(2, 6201, 0, Dib(10, 10, kRed)));
    EXPECT_TRUE(writer.Add(2, 6202, 0, Dib(10, 10, kBlue)));
    auto bytes = writer.Build();
    ASSERT_TRUE(bytes.has_value());
    // The context holds one library handle, so the one it was created with is freed before it is
    // replaced.
    if (pictures_->resource_library != nullptr) FreeLibrary(pictures_->resource_library);
    pictures_->resource_library = platform::LoadResourceLibraryFromBytes(*bytes);
  }
  std::vector<std::string> Layers(const UiCallRecord& record) {
    std::vector<std::string> out;
    for (const std::string& call : record.calls)
      if (call.rfind("UiDrawPictureLayer", 0) == 0) out.push_back(call.substr(19));
    return out;
  }
  StgContext* pictures_ = nullptr;
  PictureEvents events_;
  StgControlDef nup_{};
};

TEST_F(UiControlPicture, LayersPerNodeKindAndLinkedControl) {
  ASSERT_TRUE(StgSetOptionCode(pictures_, kNupType, 6202));
  struct Case {
    const char* name = "";
    uint16_t linked = 0;
    std::vector<std::string> layers;
  };
  // A single choice of its own shows its selected option; one with a
  // linked control its first option (and stops there).
  const Case cases[] = {
      {.name = "selected", .linked = 0, .layers = {"id=6202 flags=0x50 rect=0,0,20,20"}},
      {.name = "linked", .linked = 2087, .layers = {"id=6201 flags=0x50 rect=0,0,20,20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same control and node serve both cases, so the linked id alone decides whether the
    // selected option or the first one is shown.
    nup_.linked_id = c.linked;
    UiCallRecord record;
    // The record is a local of this pass, so it is installed only around the drawing and taken out
    // before the pass ends.
    UiInstallCallRecord(&record);
    Canvas canvas(20, 20);
    const RECT rect{0, 0, 20, 20};
    UiDrawControlPicture(pictures_, nullptr, &nup_, canvas.dc(), &rect);
    UiInstallCallRecord(nullptr);
    EXPECT_EQ(Layers(record), c.layers);
    EXPECT_TRUE(events_.frames.empty());  // no page picture among them
  }
}

TEST_F(UiControlPicture, APictureChangesWithItsSettingAndRestoresTheState) {
  UiStateBlock* block = UiEnsureStateBlock(pictures_);
  // An unusual colour, so that the check after drawing would notice a background reset to some
  // default and not put back.
  block->background = RGB(1, 2, 3);
  HDC before = block->paint_dc;
  const RECT rect{0, 0, 20, 20};
  ASSERT_TRUE(StgSetOptionCode(pictures_, kNupType, 6201));
  Canvas red(20, 20);
  UiDrawControlPicture(pictures_, nullptr, &nup_, red.dc(), &rect);
  ASSERT_TRUE(StgSetOptionCode(pictures_, kNupType, 6202));
  Canvas blue(20, 20);
  events_.brightness = 20;  // a module answers a brightness: the layer is adjusted
  UiDrawControlPicture(pictures_, nullptr, &nup_, blue.dc(), &rect);
  EXPECT_EQ(red.At(10, 10), kRed);
  // The brightness changes the blue, so its exact value is not checked. It must differ from red,
  // which shows that the new option was used, and from white, which shows that something was
  // drawn.
  EXPECT_NE(blue.At(10, 10), kRed);
  EXPECT_NE(blue.At(10, 10), kWhite);
  EXPECT_EQ(events_.asked, (std::vector<uint32_t>{6201, 6202}));
  // Adjustment, background, target and the alternative flag are back.
  for (DWORD v : block->adjust) EXPECT_EQ(v, kUiAdjustNeutral);
  EXPECT_EQ(block->background, RGB(1, 2, 3));
  EXPECT_EQ(block->paint_dc, before);
  EXPECT_EQ(block->alternative_layer, 0u);
  EXPECT_EQ(block->compose, 0u);
  // A control of id 0 tells the modules when its picture is done.
  nup_.control_id = 0;
  UiDrawControlPicture(pictures_, nullptr, &nup_, blue.dc(), &rect);
  EXPECT_EQ(events_.done, 1);
  // Without a control or a node nothing happens.
  StgControlDef bare{};
  UiDrawControlPicture(pictures_, nullptr, &bare, blue.dc(), &rect);
  UiDrawControlPicture(pictures_, nullptr, nullptr, blue.dc(), &rect);
  // The third question came from the control of id 0; the two calls without a node or a control
  // added none.
  EXPECT_EQ(events_.asked.size(), 3u);
}

TEST(UiPreviewTables, PageFramePictures) {
  struct Case {
    uint32_t id = 0;
    bool portrait = false;
    bool landscape = false;
  };
  // The cases pin single ids and not a range: 6046 is a portrait page while its neighbour 6047 is
  // neither, and 7379 and 7380 lie side by side with opposite answers. An option picture such as
  // 6201 and the id 0 must be neither.
  const Case cases[] = {{.id = 6001, .portrait = true},
                        {.id = 6002, .landscape = true},
                        {.id = 6046, .portrait = true},
                        {.id = 7380, .landscape = true},
                        {.id = 7379, .portrait = true},
                        {.id = 6047},
                        {.id = 6201},
                        {.id = 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(UiIsPortraitPicture(c.id), c.portrait);
    EXPECT_EQ(UiIsLandscapePicture(c.id), c.landscape);
  }
}

}  // namespace
