// Blits and shapes through device contexts against the engine's own calls
// on the same pixels.
#include <gtest/gtest.h>

#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/stretch.h"
#include "tests/platform/gdi/bitmap_helper.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

// Checks context drawing in two ways. The blit and stretch tests load the same pixels into a
// context and an engine bitmap, run the context call on one and the engine call on the other, and
// compare the whole results. The other tests draw on a white or indexed bitmap and probe chosen
// pixels. Surfaces taken through Lock stay locked until TearDown, which must release them before
// the base fixture deletes the contexts and counts what is left.
class DcBlit : public DcTest {
 protected:
  // A context's bitmap as an engine surface.
  SURFOBJ* Lock(HDC dc) {
    HSURF s = platform::gdi::ContextSurface(dc, nullptr);
    SURFOBJ* so = s != nullptr ? EngLockSurface(s) : nullptr;
    EXPECT_NE(nullptr, so);
    locked_.push_back(so);
    return so;
  }
  void TearDown() override {
    for (SURFOBJ* so : locked_) EngUnlockSurface(so);
    DcTest::TearDown();
  }
  // Copies a bitmap's pixels into a context's 32-bit bitmap.
  void Load(HDC dc, const TestBitmap& from) {
    // The high byte is dropped because Scramble may fill it, while the comparisons are about
    // colour only.
    SURFOBJ* so = Lock(dc);
    for (LONG y = 0; y < from.cy(); ++y)
      for (LONG x = 0; x < from.cx(); ++x)
        platform::gdi::WritePixel(so, x, y, from.Get(x, y) & 0xFFFFFF);
  }
  // Reads the surface directly, row by row, so pixel (x, y) is at index y * cx + x. The context's
  // clip plays no part, so pixels outside it are compared too.
  std::vector<ULONG> Pixels(HDC dc, LONG cx, LONG cy) {
    SURFOBJ* so = Lock(dc);
    std::vector<ULONG> out;
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        ULONG v = 0;
        platform::gdi::ReadPixel(so, x, y, &v);
        out.push_back(v & 0xFFFFFF);
      }
    return out;
  }
  // Clears the high byte so that an engine bitmap can be compared with what Pixels returns.
  static std::vector<ULONG> Rgb(const TestBitmap& b) {
    std::vector<ULONG> out = b.Pixels();
    for (ULONG& v : out) v &= 0xFFFFFF;
    return out;
  }

  // One entry per Lock call, so a surface locked three times is listed three times and unlocked as
  // often.
  std::vector<SURFOBJ*> locked_;
};

TEST_F(DcBlit, BitBltEqualsTheEngineBlitWithClipAndBrush) {
  struct Case {
    const char* name;
    DWORD rop;
  } cases[] = {
      {"SRCCOPY", SRCCOPY},         {"SRCPAINT", SRCPAINT},   {"SRCAND", SRCAND},
      {"SRCINVERT", SRCINVERT},     {"PATCOPY", PATCOPY},     {"PATINVERT", PATINVERT},
      {"DSTINVERT", DSTINVERT},     {"MERGECOPY", MERGECOPY}, {"DPSoa 0xA000C9", 0xA000C9},
      {"DPSoo 0xFA0089", 0xFA0089},
  };
  const LONG cx = 9, cy = 7;
  const COLORREF brush_color = RGB(0x12, 0x34, 0x56);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitmap src(cx, cy, BMF_32BPP), dst(cx, cy, BMF_32BPP);
    src.Scramble(1);
    dst.Scramble(2);
    HDC src_dc = MemoryDc(cx, cy), dst_dc = MemoryDc(cx, cy);
    Load(src_dc, src);
    Load(dst_dc, dst);
    // The engine's run on the same pixels (the high byte of each pixel
    // cleared, as the contexts' bitmaps hold colours).
    TestBitmap esrc(cx, cy, BMF_32BPP), edst(cx, cy, BMF_32BPP);
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        esrc.Set(x, y, src.Get(x, y) & 0xFFFFFF);
        edst.Set(x, y, dst.Get(x, y) & 0xFFFFFF);
      }
    platform::gdi::BrushSpec spec;
    // The same colour as brush_color in another layout: a 32-bit pixel has red in bits 16 to 23,
    // while a COLORREF has it in the low byte, so RGB(0x12, 0x34, 0x56) is 0x563412.
    spec.solid_color = 0x123456;
    BRUSHOBJ* bo = platform::gdi::CreateBrush(spec);
    // Right and bottom are exclusive: only columns 1 to 7 and rows 1 to 4 may change. The target
    // below is larger, so the rest of it shows whether the clip holds.
    const platform::gdi::Region clip_region = platform::gdi::Region::FromRect(RECTL{1, 1, 8, 5});
    CLIPOBJ* clip = platform::gdi::CreateClipObj(&clip_region);
    // The target is columns 0 to 7 and the source starts at x = 1, so target column x reads source
    // column x + 1. A lost source offset would show in the result.
    RECTL target{0, 0, cx - 1, cy};
    POINTL from{1, 0};
    // Bits 16 to 23 of a raster operation hold its ternary code. SRCCOPY, 0x00CC0020, gives 0xCC,
    // and the engine's four-way code repeats it in both bytes as 0xCCCC, the same operation for
    // foreground and background.
    const BYTE rop3 = static_cast<BYTE>(c.rop >> 16);
    ASSERT_TRUE(EngBitBlt(edst.so(), esrc.so(), nullptr, clip, nullptr, &target, &from, nullptr, bo,
                          nullptr, static_cast<ROP4>(rop3 | (rop3 << 8))));
    platform::gdi::DeleteBrush(bo);
    platform::gdi::DeleteClipObj(clip);

    HBRUSH brush = CreateSolidBrush(brush_color);
    HGDIOBJ old = SelectObject(dst_dc, brush);
    IntersectClipRect(dst_dc, 1, 1, 8, 5);
    ASSERT_TRUE(BitBlt(dst_dc, 0, 0, cx - 1, cy, src_dc, 1, 0, c.rop));
    // The brush has to leave the context before it is deleted.
    SelectObject(dst_dc, old);
    DeleteObject(brush);
    EXPECT_EQ(Rgb(edst), Pixels(dst_dc, cx, cy));
  }
}

TEST_F(DcBlit, StretchBltEqualsTheEngineStretch) {
  TestBitmap src(5, 4, BMF_32BPP);
  src.Scramble(7);
  HDC src_dc = MemoryDc(5, 4), dst_dc = MemoryDc(12, 9);
  Load(src_dc, src);
  TestBitmap esrc(5, 4, BMF_32BPP), edst(12, 9, BMF_32BPP);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 5; ++x) esrc.Set(x, y, src.Get(x, y) & 0xFFFFFF);
  for (LONG y = 0; y < 9; ++y)
    for (LONG x = 0; x < 12; ++x) edst.Set(x, y, 0xFFFFFF);
  // Gives the context the same white start as edst, since the border around the stretched area is
  // compared too.
  PatBlt(dst_dc, 0, 0, 12, 9, WHITENESS);
  // Mirrored on x: a negative width reverses the target.
  RECTL dest{11, 1, 1, 8}, from{0, 0, 5, 4};
  ASSERT_TRUE(EngStretchBlt(edst.so(), esrc.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                            &dest, &from, nullptr, COLORONCOLOR));
  SetStretchBltMode(dst_dc, COLORONCOLOR);
  // The same rectangle as dest: x runs from 11 to 11 - 10 = 1 and y from 1 to 1 + 7 = 8.
  ASSERT_TRUE(StretchBlt(dst_dc, 11, 1, -10, 7, src_dc, 0, 0, 5, 4, SRCCOPY));
  EXPECT_EQ(Rgb(edst), Pixels(dst_dc, 12, 9));
}

TEST_F(DcBlit, MonochromeSourceLandsInTextAndBackgroundColours) {
  // Rows of 16 bits, leftmost pixel in the high bit: (0,0) and (1,1) set.
  static const BYTE kRows[4] = {0x80, 0x00, 0x40, 0x00};
  HBITMAP mono = Keep(CreateBitmap(2, 2, 1, 1, kRows));
  // Made without MemoryDc, so the fixture doesn't know this context. The test deletes it itself,
  // after taking the bitmap out so that TearDown can delete that.
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, mono);
  HDC dst = MemoryDc(2, 2);
  // The colours are set on the target, whose text and background colours decide how a monochrome
  // source is turned into colour.
  SetTextColor(dst, RGB(200, 0, 0));
  SetBkColor(dst, RGB(0, 0, 150));
  ASSERT_TRUE(BitBlt(dst, 0, 0, 2, 2, src, 0, 0, SRCCOPY));
  // Bits of 1 are the background colour, bits of 0 the text colour.
  EXPECT_EQ(RGB(0, 0, 150), GetPixel(dst, 0, 0));
  EXPECT_EQ(RGB(200, 0, 0), GetPixel(dst, 1, 0));
  EXPECT_EQ(RGB(0, 0, 150), GetPixel(dst, 1, 1));
  SelectObject(src, old);
  DeleteDC(src);
}

TEST_F(DcBlit, IndexedTargetTakesTheNearestEntry) {
  // RGBQUAD lists blue first, so entry 1 is pure red and entry 2 a green of 200.
  std::vector<RGBQUAD> table = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 200, 0, 0}, {255, 255, 255, 0}};
  HDC dc = MemoryDc(4, 2, 8, table);
  // Near entry 1 but equal to none: the squared distance to red is 25² + 10² + 20² = 1125, against
  // 53400 to black.
  HBRUSH brush = Keep(CreateSolidBrush(RGB(230, 10, 20)));
  RECT all{0, 0, 4, 2};
  ASSERT_TRUE(FillRect(dc, &all, brush));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 3, 1));
  HSURF surface = platform::gdi::ContextSurface(dc, nullptr);
  SURFOBJ* so = EngLockSurface(surface);
  // Starts outside the four-entry table, so a read that stores nothing can't pass as index 1.
  ULONG index = 9;
  platform::gdi::ReadPixel(so, 0, 0, &index);
  EngUnlockSurface(so);
  EXPECT_EQ(1u, index);
}

TEST_F(DcBlit, ShapesKeepTheirRightAndBottomEdgesOut) {
  HDC dc = MemoryDc(10, 10);
  PatBlt(dc, 0, 0, 10, 10, WHITENESS);
  HBRUSH brush = Keep(CreateSolidBrush(RGB(0, 0, 255)));
  HGDIOBJ old = SelectObject(dc, brush);
  // The default black pen draws the frame on columns 2 and 7 and rows 2 and 6. The brush fills
  // what is inside, and column 8 and row 7 stay white.
  ASSERT_TRUE(Rectangle(dc, 2, 2, 8, 7));
  SelectObject(dc, old);
  struct Probe {
    int x, y;
    COLORREF want;
  } probes[] = {
      {2, 2, RGB(0, 0, 0)},       {7, 2, RGB(0, 0, 0)},       {2, 6, RGB(0, 0, 0)},
      {7, 6, RGB(0, 0, 0)},       {4, 4, RGB(0, 0, 255)},     {8, 4, RGB(255, 255, 255)},
      {4, 7, RGB(255, 255, 255)}, {1, 1, RGB(255, 255, 255)},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(p.want, GetPixel(dc, p.x, p.y));
  }
  // With a null pen the fill alone is a pixel short on the right and bottom.
  PatBlt(dc, 0, 0, 10, 10, WHITENESS);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // Without a frame, columns 2 to 6 and rows 2 to 5 are filled, so (6, 5) is the last black pixel.
  ASSERT_TRUE(Rectangle(dc, 2, 2, 8, 7));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 6, 5));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 7, 5));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 6, 6));
}

TEST_F(DcBlit, EllipsesLinesAndPathsLandWhereTheyShould) {
  HDC dc = MemoryDc(20, 20);
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(Ellipse(dc, 2, 2, 12, 12));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 7, 7));        // centre
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 2, 2));  // the box's corner
  // A line from the current position; the position moves to its end.
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  MoveToEx(dc, 1, 15, nullptr);
  ASSERT_TRUE(LineTo(dc, 18, 15));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 10, 15));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 10, 14));
  POINT pos{};
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(18, pos.x);
  // A path is kept while it is built and drawn once, by FillPath.
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  ASSERT_TRUE(BeginPath(dc));
  // The long side runs along x + y = 19, so (4, 4) lies inside and (15, 15) outside.
  const POINT tri[3] = {{2, 2}, {17, 2}, {2, 17}};
  // Between BeginPath and EndPath the polygon is recorded instead of drawn, so (4, 4) must still
  // be white.
  ASSERT_TRUE(Polygon(dc, tri, 3));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 4, 4));
  ASSERT_TRUE(EndPath(dc));
  ASSERT_TRUE(FillPath(dc));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 4, 4));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 15, 15));
  EXPECT_FALSE(FillPath(dc));  // used up
}

TEST_F(DcBlit, FocusRectangleDrawnTwiceLeavesNothing) {
  HDC dc = MemoryDc(8, 8);
  PatBlt(dc, 0, 0, 8, 8, WHITENESS);
  const std::vector<ULONG> before = Pixels(dc, 8, 8);
  RECT r{1, 1, 7, 7};
  ASSERT_TRUE(DrawFocusRect(dc, &r));
  const std::vector<ULONG> once = Pixels(dc, 8, 8);
  // Without this check, a call that draws nothing would also pass the final comparison.
  EXPECT_NE(before, once);
  // Every other pixel of the frame: neighbours differ.
  EXPECT_NE(GetPixel(dc, 1, 1), GetPixel(dc, 2, 1));
  ASSERT_TRUE(DrawFocusRect(dc, &r));
  EXPECT_EQ(before, Pixels(dc, 8, 8));
}

}  // namespace
}  // namespace tavo_test
