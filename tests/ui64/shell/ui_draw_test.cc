// The drawing helpers: the paint DC honoured, text measured as the
// platform measures it, a solid rectangle, and nothing done on null.
#include "ui64/shell/ui_draw.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/entry/ui_context.h"

namespace {

class UiDraw : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(UiEnsureStateBlock(ctx_), nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TavoUiDrawTest";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"TavoUiDrawTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassW(u"TavoUiDrawTest", nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    ui_testing::UiPrinterTest::TearDown();
  }
  StgContext* ctx_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(UiDraw, PaintDcIsHonouredAndNeverReleased) {
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  UiGetStateBlock(ctx_)->paint_dc = memory;
  EXPECT_EQ(UiGetPaintDC(ctx_, window_), memory);
  EXPECT_EQ(UiGetPaintDC(ctx_, nullptr), memory);
  UiReleasePaintDC(ctx_, window_, memory);
  // Still usable: the helper left it alone.
  EXPECT_NE(GetCurrentObject(memory, OBJ_BRUSH), nullptr);
  UiGetStateBlock(ctx_)->paint_dc = nullptr;

  // Without it: the window's DC, clipped to its client area.
  HDC dc = UiGetPaintDC(ctx_, window_);
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(dc, memory);
  RECT clip{};
  EXPECT_NE(GetClipBox(dc, &clip), 0);
  EXPECT_EQ(clip.right, 60);
  EXPECT_EQ(clip.bottom, 40);
  UiReleasePaintDC(ctx_, window_, dc);
  EXPECT_EQ(ReleaseDC(window_, dc), 0);  // already released
  EXPECT_EQ(UiGetPaintDC(ctx_, nullptr), nullptr);
  EXPECT_EQ(UiGetPaintDC(nullptr, nullptr), nullptr);
  EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(UiDraw, MeasureTextAsThePlatformDoes) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const WCHAR text[] = u"Paper size";
  SIZE expected{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text, 10, &expected));
  ASSERT_GT(expected.cx, 0);
  SIZE got{};
  EXPECT_TRUE(UiMeasureText(dc, text, &got));
  EXPECT_EQ(got.cx, expected.cx);
  EXPECT_EQ(got.cy, expected.cy);
  // A null text: the font's average width and height.
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_TRUE(UiMeasureText(dc, nullptr, &got));
  EXPECT_EQ(got.cx, tm.tmAveCharWidth);
  EXPECT_EQ(got.cy, tm.tmHeight);
  EXPECT_FALSE(UiMeasureText(nullptr, text, &got));
  EXPECT_FALSE(UiMeasureText(dc, text, nullptr));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(UiDraw, FillRectSolidPaintsAndRestoresTheDcObjects) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  const RECT white{0, 0, 20, 20};
  UiFillRectSolid(dc, &white, RGB(255, 255, 255));
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  const RECT r{4, 5, 10, 12};
  UiFillRectSolid(dc, &r, RGB(0, 128, 0));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  struct Case {
    int x = 0;
    int y = 0;
    COLORREF colour = 0;
  };
  const Case cases[] = {
      {.x = 4, .y = 5, .colour = RGB(0, 128, 0)},  // the frame is the colour too
      {.x = 7, .y = 8, .colour = RGB(0, 128, 0)},      {.x = 9, .y = 11, .colour = RGB(0, 128, 0)},
      {.x = 10, .y = 8, .colour = RGB(255, 255, 255)},  // right and bottom are outside
      {.x = 7, .y = 12, .colour = RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(GetPixel(dc, c.x, c.y), c.colour);
  }
  UiFillRectSolid(nullptr, &r, 0);
  UiFillRectSolid(dc, nullptr, 0);
  SelectObject(dc, old_bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
