// The drawing helpers: the paint DC honoured, text measured as the
// platform measures it, a solid rectangle, and nothing done on null.
#include "ui64/shell/ui_draw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/resource_source.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

// Runs the drawing helpers on real device contexts and reads back pixels, sizes, handles or
// recorded calls. SetUp installs the paint provider and copies the fonts, then makes the context
// with its state block and a window of 60 x 40. The tests steer the helpers through that block:
// paint_dc decides which DC UiGetPaintDC answers, and button_label_id picks the label that
// UiDrawButtonFace draws. The button face tests paint on a Canvas, a white bitmap of 40 x 20, made
// anew for each case.
class UiDraw : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown checks
    // the window and the context for null.
    ASSERT_NE(ctx_, nullptr);
    // The tests use the result of UiGetStateBlock without a check, so the block has to exist
    // before a test body runs.
    ASSERT_NE(UiEnsureStateBlock(ctx_), nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TavoUiDrawTest";
    RegisterClassW(&wc);
    // A plain WS_POPUP window has no border or caption, so its client area is the full 60 x 40
    // that the clip box test expects.
    window_ = CreateWindowExW(0, u"TavoUiDrawTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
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
  // Cleared so that the next calls fall through to the window's own DC, and so that the block does
  // not keep a handle that is deleted at the end of the test.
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
  // GetDC gives the screen's DC for a null window; the helper answers null instead.
  EXPECT_EQ(UiGetPaintDC(ctx_, nullptr), nullptr);
  EXPECT_EQ(UiGetPaintDC(nullptr, nullptr), nullptr);
  EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(UiDraw, MeasureTextAsThePlatformDoes) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const WCHAR text[] = u"Paper size";
  SIZE expected{};
  // The 10 counts the characters of "Paper size" without the closing zero. UiMeasureText gets no
  // length and has to reach the same size by itself.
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
  // A fresh memory DC holds a bitmap of a single pixel, so the fill could not be read back without
  // this one.
  HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  const RECT white{0, 0, 20, 20};
  UiFillRectSolid(dc, &white, RGB(255, 255, 255));
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  // Right and bottom are exclusive: the fill covers x 4 to 9 and y 5 to 11, so (9, 11) is the last
  // green pixel, while (10, 8) and (7, 12) stay white.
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
  // A bitmap cannot be deleted while a DC holds it, so the old one goes back first. The destructor
  // of Canvas keeps the same order.
  SelectObject(dc, old_bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
}

// A memory DC over a 40 x 20 bitmap, white.
class Canvas {
 public:
  Canvas() : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(40, 20, 1, 32, nullptr)) {
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, 40, 20};
    // A bitmap made without bits has undefined contents, so the ground is painted before a test
    // counts pixels on it.
    UiFillRectSolid(dc_, &all, RGB(255, 255, 255));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Right and bottom are exclusive, so RECT{2, 2, 38, 3} is one row of 36 pixels.
  int Count(RECT r, COLORREF colour) const {
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) n += GetPixel(dc_, x, y) == colour ? 1 : 0;
    return n;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

TEST_F(UiDraw, ButtonFaceEdgesFollowThePressedFlag) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  struct Case {
    BOOL pressed = FALSE;
    COLORREF outer_tl = 0;  // (0, 5) and (5, 0)
    COLORREF outer_br = 0;  // (10, 19) and (39, 10)
    COLORREF inner_tl = 0;  // (1, 5)
    COLORREF inner_br = 0;  // (10, 18) and (38, 10)
  };
  // The pixels probe two nested edges, the outer one on the border of the rectangle and the inner
  // one a pixel further in. Pressing turns the outer top left from highlight to shadow and the
  // inner bottom right from shadow to highlight, while the outer bottom right takes the face
  // colour and so disappears into it.
  const Case cases[] = {
      {.pressed = FALSE, .outer_tl = light, .outer_br = dark, .inner_tl = face, .inner_br = shadow},
      {.pressed = TRUE, .outer_tl = shadow, .outer_br = face, .inner_tl = dark, .inner_br = light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    Canvas canvas;
    const RECT r{0, 0, 40, 20};
    EXPECT_EQ(
        UiDrawButtonFace(ctx_, nullptr, nullptr, nullptr, canvas.dc(), &r, 2, c.pressed, FALSE), 0);
    HDC dc = canvas.dc();
    EXPECT_EQ(GetPixel(dc, 0, 5), c.outer_tl);
    EXPECT_EQ(GetPixel(dc, 5, 0), c.outer_tl);
    EXPECT_EQ(GetPixel(dc, 10, 19), c.outer_br);
    EXPECT_EQ(GetPixel(dc, 39, 10), c.outer_br);
    EXPECT_EQ(GetPixel(dc, 1, 5), c.inner_tl);
    EXPECT_EQ(GetPixel(dc, 10, 18), c.inner_br);
    EXPECT_EQ(GetPixel(dc, 38, 10), c.inner_br);
    EXPECT_EQ(GetPixel(dc, 20, 10), face);
  }
}

TEST_F(UiDraw, FocusDrawsAFocusRectangleTwoPixelsIn) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const BOOL focus : {FALSE, TRUE}) {
    SCOPED_TRACE(focus);
    Canvas canvas;
    const RECT r{0, 0, 40, 20};
    UiDrawButtonFace(ctx_, nullptr, nullptr, nullptr, canvas.dc(), &r, 0, FALSE, focus);
    // The dotted frame runs along row 2 and column 2; rows 1 and 3 stay face.
    EXPECT_EQ(canvas.Count(RECT{2, 2, 38, 3}, face) < 36, focus == TRUE);
    // The comparison works both ways: with focus some of the 10 pixels must differ from the face,
    // without it none may.
    EXPECT_EQ(canvas.Count(RECT{2, 5, 3, 15}, face) < 10, focus == TRUE);
    // The range x 3 to 36 leaves out columns 2 and 37, where the sides of the frame run.
    EXPECT_EQ(canvas.Count(RECT{3, 3, 37, 4}, face), 34);
    EXPECT_EQ(canvas.Count(RECT{1, 1, 39, 2}, face), 38);
  }
}

TEST_F(UiDraw, SpinArrowsAskForTheirLayersHalfByHalf) {
  struct Case {
    uint32_t style = 0;
    std::vector<std::string> calls;
  };
  // Style bits 0x30 choose the picture of the left half and bits 0xC0 that of the right, in
  // opposite order: 0x10, 0x20, 0x30 give 220, 221, 222, but 0x40, 0x80, 0xC0 give 222, 221, 220.
  // A half whose bits are zero asks for nothing. Each half is split at y 10; the lower part adds
  // 0x80 to the flags and the right half 0x20, so the lower right has 0x4 + 0x80 + 0x20 = 0xa4.
  const Case cases[] = {
      {.style = 0x4 | 0x10 | 0xC0,
       .calls = {"UiDrawPictureLayer id=220 flags=0x4 rect=0,0,20,10",
                 "UiDrawPictureLayer id=220 flags=0x84 rect=0,10,20,20",
                 "UiDrawPictureLayer id=220 flags=0x24 rect=20,0,40,10",
                 "UiDrawPictureLayer id=220 flags=0xa4 rect=20,10,40,20"}},
      {.style = 0x4 | 0x20 | 0x40,
       .calls = {"UiDrawPictureLayer id=221 flags=0x4 rect=0,0,20,10",
                 "UiDrawPictureLayer id=221 flags=0x84 rect=0,10,20,20",
                 "UiDrawPictureLayer id=222 flags=0x24 rect=20,0,40,10",
                 "UiDrawPictureLayer id=222 flags=0xa4 rect=20,10,40,20"}},
      {.style = 0x4 | 0x30,
       .calls = {"UiDrawPictureLayer id=222 flags=0x4 rect=0,0,20,10",
                 "UiDrawPictureLayer id=222 flags=0x84 rect=0,10,20,20"}},
      {.style = 0x4 | 0x80,
       .calls = {"UiDrawPictureLayer id=221 flags=0x24 rect=20,0,40,10",
                 "UiDrawPictureLayer id=221 flags=0xa4 rect=20,10,40,20"}},
      {.style = 0x2 | 0xF0, .calls = {}},  // arrows belong to style 4 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Made anew for each case, so the calls of an earlier style are not counted. The lists are
    // compared whole, which fixes the order of the calls too.
    ui_testing::ScopedCallRecorder recorder;
    Canvas canvas;
    const RECT r{0, 0, 40, 20};
    UiDrawButtonFace(ctx_, nullptr, nullptr, nullptr, canvas.dc(), &r, c.style, FALSE, FALSE);
    EXPECT_EQ(recorder.Only({"UiDrawPictureLayer"}), c.calls);
  }
}

TEST_F(UiDraw, ButtonLabelsDotsNoneAndEmbossedWhenDisabled) {
  HWND button = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, window_,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const RECT inside{1, 1, 39, 19};
  struct Case {
    const char* name = "";
    uint16_t label = 0;
    BOOL enabled = TRUE;
    bool text = false;
    bool embossed = false;
  };
  const Case cases[] = {
      {.name = "dots", .label = 0, .text = true},
      {.name = "dots disabled", .label = 0, .enabled = FALSE, .text = true, .embossed = true},
      {.name = "no label", .label = 0xffff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiGetStateBlock(ctx_)->button_label_id = c.label;
    EnableWindow(button, c.enabled);
    Canvas canvas;
    const RECT r{0, 0, 40, 20};
    const int width =
        UiDrawButtonFace(ctx_, nullptr, nullptr, button, canvas.dc(), &r, 0, FALSE, FALSE);
    SIZE dots{};
    ASSERT_TRUE(UiMeasureText(canvas.dc(), u"...", &dots));
    EXPECT_EQ(width, c.text ? dots.cx : 0);
    const int face = canvas.Count(inside, GetSysColor(COLOR_BTNFACE));
    const int all = (inside.right - inside.left) * (inside.bottom - inside.top);
    EXPECT_EQ(face < all, c.text);
    // Embossed text shows as white and grey pixels. The canvas starts white, so a count of 0 also
    // shows that the face covered all of the inside.
    EXPECT_EQ(canvas.Count(inside, white) > 0, c.embossed);
    EXPECT_EQ(canvas.Count(inside, grey) > 0, c.embossed);
  }
  // No DC or rectangle: nothing drawn.
  EXPECT_EQ(UiDrawButtonFace(ctx_, nullptr, nullptr, button, nullptr, &inside, 2, FALSE, FALSE), 0);
}

TEST_F(UiDraw, StringLabelsAndArrowLabelsAsTriangles) {
  // A library of the three label kinds a string can give.
  platform::res::ResourceWriter writer;
  std::string error;
  ASSERT_TRUE(platform::user::CompileResourceSource(
      "STRING 901 \"<\"\nSTRING 902 \">\"\nSTRING 903 \"Tray\"\n", "labels.txt", &writer, &error))
      << error;
  auto bytes = writer.Build();
  ASSERT_TRUE(bytes);
  std::filesystem::create_directories(root_.Host("c/drivers"));
  {
    // The inner block closes the stream, so the bytes are written out before the library is
    // loaded.
    std::ofstream out(root_.Host("c/drivers/LABELS.DLL"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
  }
  // The label words 901 to 903 are string ids of this library, so it has to be in the context
  // before the first face is drawn.
  ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\LABELS.DLL");
  ASSERT_NE(ctx_->resource_library, nullptr);
  HWND button = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 16, 20, window_,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Painted pixels in one column of the 16-pixel square from x 10 to 26.
  const auto column = [&](const Canvas& canvas, LONG x) {
    // The column is 20 pixels high, so this counts the pixels that are not face colour, whatever
    // colour they have.
    return 20 - canvas.Count(RECT{x, 0, x + 1, 20}, face);
  };
  struct Case {
    const char* name = "";
    uint16_t label = 0;
    const char16_t* text = u"";
    int triangle = 0;  // -1 points left, 1 right, 0 text
  };
  const Case cases[] = {
      {.name = "<", .label = 901, .text = u"<", .triangle = -1},
      {.name = ">", .label = 902, .text = u">", .triangle = 1},
      {.name = "text", .label = 903, .text = u"Tray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiGetStateBlock(ctx_)->button_label_id = c.label;
    Canvas canvas;
    const RECT r{10, 0, 26, 20};
    const int width =
        UiDrawButtonFace(ctx_, nullptr, nullptr, button, canvas.dc(), &r, 0, FALSE, FALSE);
    SIZE measured{};
    ASSERT_TRUE(UiMeasureText(canvas.dc(), c.text, &measured));
    // The width is that of the text, even where a triangle is drawn in place of "<" or ">".
    EXPECT_EQ(width, measured.cx);
    // A column beside the apex holds a few pixels, one beside the base
    // nearly the whole 16-pixel side; the inside is the menu-text colour.
    const int near_left = column(canvas, 11);
    const int near_right = column(canvas, 24);
    if (c.triangle < 0) {
      EXPECT_LE(near_left, 5);
      EXPECT_GE(near_right, 13);
    } else if (c.triangle > 0) {
      EXPECT_GE(near_left, 13);
      EXPECT_LE(near_right, 5);
    }
    if (c.triangle != 0) {
      // This block of 2 x 4 pixels lies around the middle of the rectangle, (18, 10), which is
      // inside the triangle whichever way it points.
      EXPECT_GT(canvas.Count(RECT{17, 8, 19, 12}, GetSysColor(COLOR_MENUTEXT)), 0);
    } else {
      EXPECT_GT(canvas.Count(RECT{10, 0, 26, 20}, face), 0);
      EXPECT_LT(canvas.Count(RECT{10, 0, 26, 20}, face), 16 * 20);
    }
  }
  UiGetStateBlock(ctx_)->button_label_id = 0;
}
}  // namespace
