/*
 * Exercises the life of GDI objects and the state kept by device contexts: creation, selection,
 * deletion, saved states, device capabilities, escapes and the recorder of drawing calls. The
 * tests change something through a GDI call and read it back through a query such as GetObjectW,
 * GetCurrentObject or GetPixel. The fixture's gdi_ serves as the baseline of object counts, to
 * which the counts must return once the objects are deleted. Order matters: an object has to leave
 * its context before it can be deleted, and recording has to be on before a call for that call to
 * be listed. MulDiv's rounding is checked here too, without a context.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/last_error.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

class GdiObjects : public DcTest {};

TEST_F(GdiObjects, EveryKindIsCountedWhileLiveAndGoneAfterDelete) {
  const LOGPALETTE pal{0x300, 1, {{1, 2, 3, 0}}};
  const LOGFONTW lf = [] {
    LOGFONTW f{};
    f.lfHeight = -12;
    return f;
  }();
  // The type serves twice: as the expected answer of GetObjectType and as the index into the
  // object counts.
  struct Case {
    const char* name;
    DWORD type;
    HGDIOBJ object;
  } cases[] = {
      {"pen", OBJ_PEN, CreatePen(PS_SOLID, 1, RGB(1, 2, 3))},
      {"brush", OBJ_BRUSH, CreateSolidBrush(RGB(4, 5, 6))},
      {"hatch", OBJ_BRUSH, CreateHatchBrush(HS_CROSS, RGB(4, 5, 6))},
      {"font", OBJ_FONT, CreateFontIndirectW(&lf)},
      {"bitmap", OBJ_BITMAP, CreateBitmap(4, 4, 1, 1, nullptr)},
      {"palette", OBJ_PAL, CreatePalette(&pal)},
      {"region", OBJ_REGION, CreateRectRgn(0, 0, 4, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, c.object);
    EXPECT_EQ(c.type, GetObjectType(c.object));
    // At least one more, not exactly one: the whole table is alive during this loop, and its two
    // brushes share one count.
    EXPECT_LE(gdi_->objects[c.type] + 1, platform::gdi::test::LiveObjectCount(c.type));
  }
  for (const Case& c : cases) EXPECT_TRUE(DeleteObject(c.object)) << c.name;
  // Equality with the baseline after the deletes catches an object that stayed counted as well as
  // one counted down twice.
  EXPECT_TRUE(GdiCounts() == *gdi_);
  // A deleted handle is refused.
  SetLastError(0);
  // The table still holds the old pen's handle value, which no longer names an object.
  EXPECT_EQ(0u, GetObjectType(cases[0].object));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(GdiObjects, SelectedObjectIsNotDeletedUntilDeselected) {
  HDC dc = MemoryDc(4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  HGDIOBJ old = SelectObject(dc, brush);
  // A fresh context holds the stock white brush. The returned handle is kept, because selecting it
  // again is what frees the new brush.
  ASSERT_EQ(GetStockObject(WHITE_BRUSH), old);
  EXPECT_FALSE(DeleteObject(brush));
  // Still drawn with after the refused delete.
  EXPECT_TRUE(PatBlt(dc, 0, 0, 4, 4, PATCOPY));
  // PATCOPY paints with the selected brush, so its colour proves that the refused delete left it
  // usable.
  EXPECT_EQ(RGB(10, 20, 30), GetPixel(dc, 2, 2));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(brush));
  // Stock objects survive any delete.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), GetObjectType(GetStockObject(BLACK_PEN)));
}

TEST_F(GdiObjects, BitmapIsInOneMemoryContextAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(a, 8, 8);
  // A fresh memory context holds a 1 x 1 monochrome bitmap, so its
  // compatible bitmaps are monochrome.
  BITMAP info{};
  // GetObjectW returns the number of bytes it wrote, here the whole BITMAP.
  ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(bm, sizeof info, &info));
  EXPECT_EQ(1, info.bmBitsPixel);
  // 8 pixels of 1 bit take one byte, and rows of such a bitmap are rounded up to 16 bits, hence 2.
  EXPECT_EQ(2, info.bmWidthBytes);
  HGDIOBJ old = SelectObject(a, bm);
  EXPECT_NE(nullptr, old);
  // While the first context holds the bitmap, the second gets null and keeps what it had.
  EXPECT_EQ(nullptr, SelectObject(b, bm));
  // Putting the first context's own bitmap back releases this one for the other.
  SelectObject(a, old);
  EXPECT_NE(nullptr, SelectObject(b, bm));
  // The bitmap is still selected here. Deleting the context lets go of it, so the DeleteObject
  // below succeeds.
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteObject(bm));
}

TEST_F(GdiObjects, DescriptionsComeBackAsMade) {
  HPEN pen = Keep(CreatePen(PS_DASH, 3, RGB(1, 2, 3)));
  LOGPEN lp{};
  // 16 bytes: style 4, width as a POINT 8, colour 4. The pen's width is in the x of that POINT.
  EXPECT_EQ(16, GetObjectW(pen, sizeof lp, &lp));
  EXPECT_EQ(PS_DASH, lp.lopnStyle);
  EXPECT_EQ(3, lp.lopnWidth.x);
  EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);
  HBRUSH hatch = Keep(CreateHatchBrush(HS_BDIAGONAL, RGB(9, 8, 7)));
  LOGBRUSH lb{};
  // 16 bytes again, for another reason: style 4, colour 4 and a hatch of pointer size, 8 bytes in
  // a 64-bit build.
  EXPECT_EQ(16, GetObjectW(hatch, sizeof lb, &lb));
  EXPECT_EQ(BS_HATCHED, lb.lbStyle);
  EXPECT_EQ(static_cast<ULONG_PTR>(HS_BDIAGONAL), lb.lbHatch);
  // A DIB section answers a DIBSECTION when asked for one.
  HDC dc = MemoryDc(5, 3, 24);
  HGDIOBJ section = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION ds{};
  // The size asked for chooses the answer: with room for a DIBSECTION the bitmap header comes
  // along with the BITMAP.
  EXPECT_EQ(static_cast<int>(sizeof ds), GetObjectW(section, sizeof ds, &ds));
  EXPECT_EQ(5, ds.dsBm.bmWidth);
  EXPECT_EQ(16, ds.dsBm.bmWidthBytes);  // 15 bytes rounded up to 32 bits
  // A negative height marks rows stored from the top down.
  EXPECT_EQ(-3, ds.dsBmih.biHeight);
  EXPECT_NE(nullptr, ds.dsBm.bmBits);
  // A buffer too small for anything gets nothing.
  EXPECT_EQ(0, GetObjectW(pen, 0, &lp));
}

TEST_F(GdiObjects, SavedStatesComeBackInOrder) {
  HDC dc = MemoryDc(8, 8);
  SetTextColor(dc, RGB(1, 1, 1));
  const int first = SaveDC(dc);
  SetTextColor(dc, RGB(2, 2, 2));
  IntersectClipRect(dc, 0, 0, 4, 4);
  const int second = SaveDC(dc);
  // SaveDC returns the depth of the stack, so the second state is numbered one higher.
  EXPECT_EQ(first + 1, second);
  SetTextColor(dc, RGB(3, 3, 3));
  SelectClipRgn(dc, nullptr);
  // A negative number counts back from the newest state: -1 is the second one, with its colour and
  // its 4 x 4 clip. The clip removed above therefore returns.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(RGB(2, 2, 2), GetTextColor(dc));
  RECT box;
  EXPECT_EQ(SIMPLEREGION, GetClipBox(dc, &box));
  EXPECT_EQ(4, box.right);
  // A positive number names the state itself. This one was saved before the clip was set, so the
  // box is the whole bitmap again.
  EXPECT_TRUE(RestoreDC(dc, first));
  EXPECT_EQ(RGB(1, 1, 1), GetTextColor(dc));
  // The comma runs GetClipBox first and then yields the edge it has just written.
  EXPECT_EQ(8, (GetClipBox(dc, &box), box.right));
  EXPECT_FALSE(RestoreDC(dc, first));  // used up
}

// A state saved with an object that was deleted since gives back the stock
// object, never the dead one.
TEST_F(GdiObjects, RestoreNeverHandsBackADeletedObject) {
  HDC dc = MemoryDc(4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(50, 60, 70));
  HGDIOBJ old = SelectObject(dc, brush);
  const int saved = SaveDC(dc);
  // Now only the saved state refers to the brush, and that does not hold off its deletion.
  SelectObject(dc, old);
  ASSERT_TRUE(DeleteObject(brush));
  ASSERT_TRUE(RestoreDC(dc, saved));
  // The saved brush is gone, so the restored context must fall back to the stock brush of that
  // kind, and painting with it gives white.
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetCurrentObject(dc, OBJ_BRUSH));
  EXPECT_TRUE(PatBlt(dc, 0, 0, 4, 4, PATCOPY));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 1, 1));
}

TEST_F(GdiObjects, DeviceCapsOfMemoryDisplayAndPaletteDisplay) {
  HDC mem = MemoryDc(3, 3, 8, std::vector<RGBQUAD>(256));
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, display);
  EXPECT_EQ(8, GetDeviceCaps(mem, BITSPIXEL));
  // For a memory context the resolution is the width of its bitmap, not that of a screen.
  EXPECT_EQ(3, GetDeviceCaps(mem, HORZRES));
  EXPECT_EQ(32, GetDeviceCaps(display, BITSPIXEL));
  EXPECT_EQ(96, GetDeviceCaps(display, LOGPIXELSX));
  EXPECT_EQ(96, GetDeviceCaps(display, LOGPIXELSY));
  // At 32 bits a pixel the display has no palette, so both the capability bit and the palette size
  // are 0.
  EXPECT_EQ(0, GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(0, GetDeviceCaps(display, SIZEPALETTE));
  EXPECT_TRUE(DeleteDC(display));

  platform::test::OverrideFact("DisplayBpp", u"8");
  // The display is opened anew after the override, and must now answer as a palette device of 256
  // entries.
  display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, display);
  EXPECT_EQ(8, GetDeviceCaps(display, BITSPIXEL));
  EXPECT_EQ(RC_PALETTE, GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(256, GetDeviceCaps(display, SIZEPALETTE));
  // Without a realized palette the nearest colour is a static one; after
  // realizing, the application's entries count.
  const COLORREF odd = RGB(200, 30, 90);
  const LOGPALETTE pal{0x300, 1, {{200, 30, 90, 0}}};
  HPALETTE hpal = CreatePalette(&pal);
  EXPECT_NE(odd, GetNearestColor(display, odd));
  // Selecting comes before realizing: SelectPalette ties the palette to the context,
  // RealizePalette then brings its entries into the device's colours.
  SelectPalette(display, hpal, FALSE);
  RealizePalette(display);
  EXPECT_EQ(odd, GetNearestColor(display, odd));
  // The context goes first, so that the palette is no longer selected when it is deleted.
  EXPECT_TRUE(DeleteDC(display));
  EXPECT_TRUE(DeleteObject(hpal));
}

// 5 * 1 / 2 = 2.5 becomes 3 and its negative -3, while 8 * 96 / 72 = 10.67 becomes 11. A zero
// divisor or a result beyond 32 bits gives -1. INT32_MAX * 2 / 2 must still come out exact, so the
// product has to be held in more than 32 bits.
TEST(MulDivTest, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {5, 1, 2, 3},          {-5, 1, 2, -3},
      {5, -1, 2, -3},        {7, 1, 3, 2},
      {8, 1, 3, 3},          {8, 96, 72, 11},
      {9, 96, 72, 12},       {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "*" + std::to_string(c.b) + "/" + std::to_string(c.c));
    EXPECT_EQ(c.want, MulDiv(c.a, c.b, c.c));
  }
}

TEST_F(GdiObjects, EscapesGoToTheRegisteredHandlerOnly) {
  HDC dc = MemoryDc(2, 2);
  char out[4] = {'x', 'x', 'x', 'x'};
  // Without a handler the escape is answered with 0, which means not supported.
  EXPECT_EQ(0, ExtEscape(dc, 4122, 3, "abc", 4, out));
  std::string seen;
  // The handler writes to a local by reference, so it is taken off again below, before that local
  // goes away.
  ASSERT_TRUE(platform::gdi::SetEscapeHandler(
      dc, [&](int escape, const std::string& in, std::string* reply) {
        seen = std::to_string(escape) + ":" + in;
        // A handler that writes more than the caller's buffer is cut.
        *reply = "answer-too-long";
        // This number becomes the result of ExtEscape, independent of how much of the reply
        // fitted.
        return 7;
      }));
  EXPECT_EQ(7, ExtEscape(dc, 4122, 3, "abc", 4, out));
  EXPECT_EQ("4122:abc", seen);
  // The four bytes carry no terminator, so the string is built with an explicit length.
  EXPECT_EQ("answ", std::string(out, 4));
  ASSERT_TRUE(platform::gdi::SetEscapeHandler(dc, nullptr));
  EXPECT_EQ(0, ExtEscape(dc, 4122, 3, "abc", 4, out));
}

TEST_F(GdiObjects, RecorderListsDrawingCallsWhileOn) {
  HDC dc = MemoryDc(4, 4);
  PatBlt(dc, 0, 0, 1, 1, BLACKNESS);
  ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
  PatBlt(dc, 0, 0, 2, 2, WHITENESS);
  Rectangle(dc, 0, 0, 3, 3);
  // A line is the call's name and its arguments, the raster operation in hex (0xff0062 is
  // WHITENESS). The 1 x 1 PatBlt made before recording began must be missing.
  const std::vector<std::string> want = {"PatBlt 0 0 2 2 rop=0xff0062", "Rectangle 0 0 3 3"};
  EXPECT_EQ(want, platform::gdi::RecordedDrawing(dc));
}

// Every drawing call of the layer leaves its line while recording is on.
TEST_F(GdiObjects, RecorderCoversEveryDrawingCall) {
  HDC dc = MemoryDc(16, 16);
  HDC src = MemoryDc(4, 4);
  const RECT r{1, 1, 6, 6};
  const POINT tri[3] = {{1, 1}, {8, 1}, {1, 8}};
  // A 32-bit BI_RGB image has no colour table, so the header is its whole description.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const uint32_t pixel = 0x00FF00;
  struct Case {
    const char* call = "";
    std::function<bool()> draw;
  };
  // The order of the path entries matters, as they share one context: BeginPath opens the path
  // that CloseFigure and EndPath need, and StrokeAndFillPath then uses the finished one.
  const Case cases[] = {
      {"BitBlt", [&] { return BitBlt(dc, 0, 0, 2, 2, src, 0, 0, SRCCOPY) != FALSE; }},
      {"StretchBlt", [&] { return StretchBlt(dc, 0, 0, 4, 4, src, 0, 0, 2, 2, SRCCOPY) != FALSE; }},
      {"PatBlt", [&] { return PatBlt(dc, 0, 0, 2, 2, BLACKNESS) != FALSE; }},
      {"FillRect",
       [&] { return FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))) != 0; }},
      {"FrameRect",
       [&] { return FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))) != 0; }},
      {"InvertRect", [&] { return InvertRect(dc, &r) != FALSE; }},
      {"DrawFocusRect", [&] { return DrawFocusRect(dc, &r) != FALSE; }},
      {"DrawEdge",
       [&] {
         // DrawEdge takes a rectangle it may write to, so it gets a copy of the shared one.
         RECT e = r;
         return DrawEdge(dc, &e, EDGE_RAISED, BF_RECT) != FALSE;
       }},
      {"Rectangle", [&] { return Rectangle(dc, 1, 1, 5, 5) != FALSE; }},
      {"Ellipse", [&] { return Ellipse(dc, 1, 1, 9, 9) != FALSE; }},
      {"Arc", [&] { return Arc(dc, 1, 1, 9, 9, 9, 5, 1, 5) != FALSE; }},
      {"Polygon", [&] { return Polygon(dc, tri, 3) != FALSE; }},
      {"Polyline", [&] { return Polyline(dc, tri, 3) != FALSE; }},
      {"MoveToEx", [&] { return MoveToEx(dc, 2, 2, nullptr) != FALSE; }},
      {"LineTo", [&] { return LineTo(dc, 9, 9) != FALSE; }},
      {"SetPixel", [&] { return SetPixel(dc, 3, 3, RGB(1, 2, 3)) != CLR_INVALID; }},
      {"SetROP2", [&] { return SetROP2(dc, R2_COPYPEN) != 0; }},
      {"BeginPath", [&] { return BeginPath(dc) != FALSE; }},
      {"CloseFigure",
       [&] {
         // Gives the open path a figure to close, and so records a line ahead of CloseFigure's
         // own.
         Polyline(dc, tri, 3);
         return CloseFigure(dc) != FALSE;
       }},
      {"EndPath", [&] { return EndPath(dc) != FALSE; }},
      {"StrokeAndFillPath", [&] { return StrokeAndFillPath(dc) != FALSE; }},
      {"AbortPath", [&] { return AbortPath(dc) != FALSE; }},
      {"SetDIBitsToDevice",
       [&] {
         // The result is the number of scan lines set, 1 for this one-pixel image.
         return SetDIBitsToDevice(dc, 0, 0, 1, 1, 0, 0, 0, 1, &pixel, bi, DIB_RGB_COLORS) == 1;
       }},
      {"StretchDIBits",
       [&] {
         return StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 1, 1, &pixel, bi, DIB_RGB_COLORS, SRCCOPY) == 1;
       }},
      {"TextOutW", [&] { return TextOutW(dc, 0, 0, u"A", 1) != FALSE; }},
      {"ExtTextOutW",
       [&] { return ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, u"A", 1, nullptr) != FALSE; }},
      {"DrawTextW",
       [&] {
         RECT t = r;
         return DrawTextW(dc, u"A", 1, &t, DT_SINGLELINE) != 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    EXPECT_TRUE(c.draw());
    // The call's own line comes last (a path's figure may come before it).
    const std::vector<std::string> lines = platform::gdi::RecordedDrawing(dc);
    ASSERT_FALSE(lines.empty());
    // The name is what stands before the first space; a line without arguments has none and is
    // compared whole. A call carried out through another one must still end with its own name.
    EXPECT_EQ(c.call, lines.back().substr(0, lines.back().find(' ')));
  }
  ASSERT_TRUE(platform::gdi::RecordDrawing(dc, false));
  // Counted after recording stops, so the Rectangle that follows must leave the number unchanged.
  const size_t kept = platform::gdi::RecordedDrawing(dc).size();
  Rectangle(dc, 1, 1, 5, 5);
  EXPECT_EQ(kept, platform::gdi::RecordedDrawing(dc).size());
}

}  // namespace
}  // namespace tavo_test
