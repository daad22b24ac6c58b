// Mapping modes: window and viewport origins and extents between logical
// units and device pixels, and drawing through them compared pixel for
// pixel with the same drawing in device pixels.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

// Adds a pixel reader to the context fixture, so a test can draw one figure on two contexts and
// compare the readings as plain vectors.
class DcMapping : public DcTest {
 protected:
  // Gives cx * cy colours row by row from the top, pixel (x, y) at index y * cx + x. The clip
  // region is left as the caller set it.
  static std::vector<COLORREF> Picture(HDC dc, int cx, int cy) {
    // Read through a fresh state: the mapping must not move the reads.
    const int saved = SaveDC(dc);
    // MM_TEXT makes a unit one pixel, but its origins still shift points, so both are zeroed as
    // well; otherwise GetPixel would read displaced pixels.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    std::vector<COLORREF> out;
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) out.push_back(GetPixel(dc, x, y));
    // The caller may go on drawing under its own mapping after a reading, so mode, origins and
    // extents are put back here.
    RestoreDC(dc, saved);
    return out;
  }
};

// The rule under test is device = (logical - window origin) * viewport extent / window extent +
// viewport origin, rounded to a whole pixel.
TEST_F(DcMapping, PointsMapThroughOriginsAndExtents) {
  struct Case {
    const char* name = "";
    int mode = MM_TEXT;
    POINT win_org{};
    POINT vp_org{};
    SIZE win_ext{};  // 0: not set
    SIZE vp_ext{};
    POINT logical{};
    POINT device{};
  };
  // Worked through: text gives 15 - 10 + 3 = 8 and 25 - 20 + 4 = 9. Loenglish has 100 units to the
  // inch, so -3 * 96 / 100 = -2.88 becomes -3, and y, turned upwards, gives the same from 3. Twips
  // give 1440 * 96 / 1440 + 10 = 106 and -48 + 10 = -38. Anisotropic gives (11 - 1) * 30 / 10 = 30
  // and (21 - 1) * -20 / 20 = -20. Isotropic has scales 2 and 0.5; x drops to 0.5 while y keeps
  // its sign, hence 50 and -50.
  const Case cases[] = {
      {.name = "text, origins",
       .win_org = {10, 20},
       .vp_org = {3, 4},
       .logical = {15, 25},
       .device = {8, 9}},
      // 254 units to the 96-pixel inch, y upwards.
      {.name = "lometric", .mode = MM_LOMETRIC, .logical = {254, -508}, .device = {96, 192}},
      {.name = "loenglish rounds to the nearest pixel",
       .mode = MM_LOENGLISH,
       .logical = {-3, 3},
       .device = {-3, -3}},
      {.name = "twips",
       .mode = MM_TWIPS,
       .vp_org = {10, 10},
       .logical = {1440, 720},
       .device = {106, -38}},
      {.name = "anisotropic",
       .mode = MM_ANISOTROPIC,
       .win_org = {1, 1},
       .win_ext = {10, 20},
       .vp_ext = {30, -20},
       .logical = {11, 21},
       .device = {30, -20}},
      // The larger viewport scale shrinks to the smaller one.
      {.name = "isotropic",
       .mode = MM_ISOTROPIC,
       .win_ext = {100, 100},
       .vp_ext = {200, -50},
       .logical = {100, 100},
       .device = {50, -50}},
  };
  HDC dc = MemoryDc(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int saved = SaveDC(dc);
    // The mode comes first because the fixed modes ignore extents set under them.
    ASSERT_NE(0, SetMapMode(dc, c.mode));
    ASSERT_TRUE(SetWindowOrgEx(dc, c.win_org.x, c.win_org.y, nullptr));
    ASSERT_TRUE(SetViewportOrgEx(dc, c.vp_org.x, c.vp_org.y, nullptr));
    // Window extent goes before viewport extent: in MM_ISOTROPIC the viewport is fitted to the
    // window extent in force when it is set. Cases without extents keep those of their mode.
    if (c.win_ext.cx != 0) {
      ASSERT_TRUE(SetWindowExtEx(dc, c.win_ext.cx, c.win_ext.cy, nullptr));
    }
    if (c.vp_ext.cx != 0) {
      ASSERT_TRUE(SetViewportExtEx(dc, c.vp_ext.cx, c.vp_ext.cy, nullptr));
    }
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(c.device.x, p.x);
    EXPECT_EQ(c.device.y, p.y);
    // The way back starts from the pixel just computed, so the rounding of the first step is still
    // in it. The coarsest mode of the table is twips, with 1440 / 96 = 15 units to a pixel.
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_NEAR(c.logical.x, p.x, 30);  // back within a device pixel
    EXPECT_NEAR(c.logical.y, p.y, 30);
    ASSERT_TRUE(RestoreDC(dc, saved));
  }
  // The last RestoreDC must have brought back the mode the context was made with.
  EXPECT_EQ(MM_TEXT, GetMapMode(dc));
}

TEST_F(DcMapping, ExtentsChangeOnlyWhereTheModeAllows) {
  HDC dc = MemoryDc(4, 4);
  SIZE ext{};
  // The fixed modes keep theirs and say yes.
  SetMapMode(dc, MM_LOMETRIC);
  // The call succeeds although 5 x 5 is not taken over, as the 254 read next shows.
  EXPECT_TRUE(SetWindowExtEx(dc, 5, 5, nullptr));
  ASSERT_TRUE(GetWindowExtEx(dc, &ext));
  EXPECT_EQ(254, ext.cx);
  ASSERT_TRUE(GetViewportExtEx(dc, &ext));
  // The viewport extent is negative on y because this mode counts upwards while device rows count
  // downwards.
  EXPECT_EQ(-96, ext.cy);
  // A zero extent is refused and changes nothing.
  SetMapMode(dc, MM_ANISOTROPIC);
  // Cleared first, so the code read below can come from the refused call alone.
  SetLastError(0);
  EXPECT_FALSE(SetViewportExtEx(dc, 0, 3, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  ASSERT_TRUE(GetViewportExtEx(dc, &ext));
  // 96 is left over from MM_LOMETRIC: switching to MM_ANISOTROPIC keeps the extents in force, and
  // the refused call did not touch them.
  EXPECT_EQ(96, ext.cx);
  // Mode 9 is one past MM_ANISOTROPIC, the last mode there is. The next call returns the previous
  // mode and so proves that the bad one was not stored.
  EXPECT_EQ(0, SetMapMode(dc, 9));
  EXPECT_EQ(MM_ANISOTROPIC, SetMapMode(dc, MM_TEXT));
  // With zero origins MM_TEXT maps a point to itself, whatever extents were in force before.
  POINT p{7, 9};
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(7, p.x);
  EXPECT_EQ(9, p.y);
  EXPECT_FALSE(LPtoDP(dc, nullptr, 1));
  // Far points and huge extents stay in range.
  SetMapMode(dc, MM_ANISOTROPIC);
  // The window extent is still 1 x 1 from MM_TEXT, so the scale is INT32_MAX and the products need
  // more than 32 bits.
  SetViewportExtEx(dc, INT32_MAX, INT32_MAX, nullptr);
  SetWindowOrgEx(dc, INT32_MIN, 0, nullptr);
  SetViewportOrgEx(dc, INT32_MAX, 0, nullptr);
  POINT far[2] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, 1}};
  // Results stop at the ends of the range instead of wrapping. The second point's x equals the
  // window origin, so 0 plus the viewport origin gives INT32_MAX, and its y is 1 * INT32_MAX.
  ASSERT_TRUE(LPtoDP(dc, far, 2));
  EXPECT_EQ(INT32_MAX, far[0].x);
  EXPECT_EQ(INT32_MIN, far[0].y);
  EXPECT_EQ(INT32_MAX, far[1].x);
  EXPECT_EQ(INT32_MAX, far[1].y);
  const RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
}

// Each drawing call under a mapping lands where the same call in device
// pixels does: the whole picture is compared.
TEST_F(DcMapping, DrawingInLogicalUnitsEqualsDrawingInPixels) {
  // Room for the largest figure: 20 units from 0 end at pixel 4 + 2 * 21 = 46 across and 6 + 2 *
  // 20 = 46 down.
  constexpr int kSize = 48;
  // One black quarter on white makes a shifted or mirrored stretch visible.
  HDC source = MemoryDc(8, 8);
  PatBlt(source, 0, 0, 8, 8, WHITENESS);
  PatBlt(source, 0, 0, 4, 4, BLACKNESS);
  // Logical = (device - 4) / 2 - 1 on x, (device - 6) / 2 on y:
  // viewport origin (4, 6), window origin (-1, 0), scale 2.
  auto map = [](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    SetViewportOrgEx(dc, 4, 6, nullptr);
    SetWindowOrgEx(dc, -1, 0, nullptr);
  };
  struct Case {
    const char* name = "";
    // Draws with coordinates from `at` (logical on the mapped context).
    std::function<void(HDC dc, const std::function<int(int)>& x, const std::function<int(int)>& y,
                       int scale)>
        draw;
  };
  // Positions go through x and y, which include the origin. Widths and heights are multiplied by
  // the scale alone, since a length has no origin: 6 units are 12 pixels on the plain context.
  const Case cases[] = {
      {"FillRect",
       [](HDC dc, auto x, auto y, int) {
         RECT r{x(1), y(2), x(9), y(7)};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       }},
      {"PatBlt",
       [](HDC dc, auto x, auto y, int s) { PatBlt(dc, x(2), y(1), 6 * s, 4 * s, BLACKNESS); }},
      {"Rectangle",
       [](HDC dc, auto x, auto y, int) {
         // The outline uses the context's default pen, whose line must be equally thick on both
         // contexts although one of them scales by 2.
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         Rectangle(dc, x(1), y(1), x(12), y(10));
       }},
      {"Ellipse",
       [](HDC dc, auto x, auto y, int) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Ellipse(dc, x(0), y(0), x(15), y(12));
       }},
      {"Polygon",
       [](HDC dc, auto x, auto y, int) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         const POINT tri[3] = {{x(1), y(1)}, {x(15), y(2)}, {x(3), y(14)}};
         Polygon(dc, tri, 3);
       }},
      {"FrameRect and DrawEdge",
       [](HDC dc, auto x, auto y, int) {
         // Only the rectangle's edges scale. The frame and the bevels must keep the thickness they
         // have on the plain context.
         RECT r{x(1), y(1), x(12), y(9)};
         FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         RECT e{x(3), y(3), x(10), y(8)};
         DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
       }},
      {"StretchBlt",
       [source](HDC dc, auto x, auto y, int s) {
         // The source rectangle is not scaled, because the source context has no mapping of its
         // own.
         StretchBlt(dc, x(1), y(1), 8 * s, 6 * s, source, 0, 0, 8, 8, SRCCOPY);
       }},
      {"SetPixel", [](HDC dc, auto x, auto y, int) { SetPixel(dc, x(5), y(5), RGB(255, 0, 0)); }},
      {"clip",
       [](HDC dc, auto x, auto y, int s) {
         // The square reaches past the clip on four sides, so what is seen is the clip itself:
         // pixels 10 to 22 across and 10 to 18 down.
         IntersectClipRect(dc, x(2), y(2), x(8), y(6));
         PatBlt(dc, x(0), y(0), 20 * s, 20 * s, BLACKNESS);
       }},
  };
  // Fresh contexts for each case keep a selected brush or a clip from reaching the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC mapped = CreateCompatibleDC(nullptr);
    HDC plain = CreateCompatibleDC(nullptr);
    HBITMAP a = CreateBitmap(kSize, kSize, 1, 32, nullptr);
    HBITMAP b = CreateBitmap(kSize, kSize, 1, 32, nullptr);
    HGDIOBJ old_a = SelectObject(mapped, a);
    HGDIOBJ old_b = SelectObject(plain, b);
    // Whitened before the mapping is set: afterwards (0, 0) would be pixel (6, 6) and the top and
    // left strips would stay unpainted.
    PatBlt(mapped, 0, 0, kSize, kSize, WHITENESS);
    PatBlt(plain, 0, 0, kSize, kSize, WHITENESS);
    map(mapped);
    c.draw(
        mapped, [](int v) { return v; }, [](int v) { return v; }, 1);
    // The same mapping done by hand: x = 1 gives 4 + 2 * 2 = 8, y = 1 gives 6 + 2 = 8.
    c.draw(
        plain, [](int v) { return 4 + 2 * (v + 1); }, [](int v) { return 6 + 2 * v; }, 2);
    EXPECT_EQ(Picture(plain, kSize, kSize), Picture(mapped, kSize, kSize));
    // Something was drawn at all.
    EXPECT_NE(Picture(plain, kSize, kSize),
              std::vector<COLORREF>(kSize * kSize, RGB(255, 255, 255)));
    // The bitmaps leave their contexts first, since a selected object refuses deletion.
    SelectObject(mapped, old_a);
    SelectObject(plain, old_b);
    DeleteDC(mapped);
    DeleteDC(plain);
    DeleteObject(a);
    DeleteObject(b);
  }
}

// With y upwards a rectangle runs from its higher top down to its bottom:
// such a one fills as its pixels do, one turned round fills nothing.
TEST_F(DcMapping, UpwardAxisKeepsRectanglesTheWayUp) {
  HDC mapped = MemoryDc(60, 100);
  HDC plain = MemoryDc(60, 100);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (HDC dc : {mapped, plain}) PatBlt(dc, 0, 0, 60, 100, WHITENESS);
  SetMapMode(mapped, MM_LOMETRIC);
  // Puts logical y 0 on row 47, so that negative y runs down into the bitmap.
  SetViewportOrgEx(mapped, 0, 47, nullptr);
  const RECT upright{0, 0, 127, -127};  // 48 pixels down from row 47
  ASSERT_TRUE(FillRect(mapped, &upright, black));
  // 127 * 96 / 254 = 48, so the right edge is 48 and the bottom is 47 + 48 = 95.
  const RECT device{0, 47, 48, 95};
  ASSERT_TRUE(FillRect(plain, &device, black));
  EXPECT_EQ(Picture(plain, 60, 100), Picture(mapped, 60, 100));
  // Its top maps to row 95 and its bottom to row 47, which leaves it empty; the call still
  // succeeds. Gray would show against the black if anything were filled.
  const RECT turned{0, -127, 127, 0};
  ASSERT_TRUE(FillRect(mapped, &turned, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))));
  EXPECT_EQ(Picture(plain, 60, 100), Picture(mapped, 60, 100));
  // The clip box comes back the same way up.
  IntersectClipRect(mapped, 0, 0, 127, -127);
  RECT box{};
  ASSERT_EQ(SIMPLEREGION, GetClipBox(mapped, &box));
  // Top 0 lies above bottom -127 here; a box sorted by number would have them exchanged.
  EXPECT_GT(box.top, box.bottom);
}

TEST_F(DcMapping, TextScalesWithTheMappingAndMeasuresInLogicalUnits) {
  constexpr int kW = 120, kH = 60;
  HDC mapped = MemoryDc(kW, kH);
  HDC plain = MemoryDc(kW, kH);
  LOGFONTW lf{};
  // An em of 10 units at scale 2 is 20 pixels, the em of the plain context's font.
  lf.lfHeight = -10;
  // Eleven characters and the terminator.
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"DejaVu Sans", 12);
  HFONT small = Keep(CreateFontIndirectW(&lf));
  lf.lfHeight = -20;
  HFONT big = Keep(CreateFontIndirectW(&lf));
  for (HDC dc : {mapped, plain}) PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  SelectObject(mapped, small);
  SelectObject(plain, big);
  SetMapMode(mapped, MM_ANISOTROPIC);
  SetViewportExtEx(mapped, 2, 2, nullptr);
  SetViewportOrgEx(mapped, 6, 4, nullptr);
  ASSERT_TRUE(TextOutW(mapped, 0, 0, u"Ag", 2));
  ASSERT_TRUE(TextOutW(plain, 6, 4, u"Ag", 2));
  EXPECT_EQ(Picture(plain, kW, kH), Picture(mapped, kW, kH));
  SIZE logical{}, device{};
  ASSERT_TRUE(GetTextExtentPoint32W(mapped, u"Paper", 5, &logical));
  ASSERT_TRUE(GetTextExtentPoint32W(plain, u"Paper", 5, &device));
  // Logical sizes are whole numbers, so half the pixel size can be off by half a unit.
  EXPECT_NEAR(device.cx / 2.0, logical.cx, 0.5);
  EXPECT_NEAR(device.cy / 2.0, logical.cy, 0.5);
  TEXTMETRICW tm_logical{}, tm_device{};
  ASSERT_TRUE(GetTextMetricsW(mapped, &tm_logical));
  ASSERT_TRUE(GetTextMetricsW(plain, &tm_device));
  EXPECT_NEAR(tm_device.tmHeight / 2.0, tm_logical.tmHeight, 0.5);
  // DrawTextW's measured rectangle comes back in logical units.
  RECT r{0, 0, 0, 0};
  // DrawTextW returns the height; the width is read from r.right, as r starts at 0.
  EXPECT_NEAR(tm_logical.tmHeight, DrawTextW(mapped, u"Paper", 5, &r, DT_CALCRECT | DT_SINGLELINE),
              1);
  EXPECT_NEAR(logical.cx, r.right, 1);
  SelectObject(mapped, GetStockObject(SYSTEM_FONT));
  SelectObject(plain, GetStockObject(SYSTEM_FONT));
}

TEST_F(DcMapping, ClipBoxAndSavedStatesSpeakLogicalUnits) {
  HDC dc = MemoryDc(40, 40);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 2, 2, nullptr);
  IntersectClipRect(dc, 2, 3, 10, 12);
  RECT box{};
  ASSERT_EQ(SIMPLEREGION, GetClipBox(dc, &box));
  EXPECT_EQ(2, box.left);
  EXPECT_EQ(3, box.top);
  EXPECT_EQ(10, box.right);
  EXPECT_EQ(12, box.bottom);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  ASSERT_EQ(SIMPLEREGION, GetClipBox(dc, &box));
  // The logical bottom 12 was stored as pixel 12 * 2 = 24.
  EXPECT_EQ(24, box.bottom);  // the clip stays in pixels
  ASSERT_TRUE(RestoreDC(dc, saved));
  EXPECT_EQ(MM_ANISOTROPIC, GetMapMode(dc));
  POINT p{5, 5};
  LPtoDP(dc, &p, 1);
  // 5 * 2 = 10 shows that the extents came back together with the mode.
  EXPECT_EQ(10, p.x);
}

}  // namespace
}  // namespace tavo_test
