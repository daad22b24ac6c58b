// Fixtures of the drawing layer's tests: a machine root with the DejaVu
// fonts, the process-wide objects made before the counts are taken, and
// every object, context, window and engine object a test makes checked
// gone at its end; small helpers to make memory contexts and read pixels.
#ifndef TESTS_PLATFORM_GDI_DC_FIXTURE_H_
#define TESTS_PLATFORM_GDI_DC_FIXTURE_H_

#include <gtest/gtest.h>

#include <vector>

#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/window.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace tavo_test {

struct GdiCounts {
  size_t objects[11] = {};
  size_t contexts = 0;
  size_t fonts = 0;
  GdiCounts() {
    for (DWORD t : {OBJ_PEN, OBJ_BRUSH, OBJ_PAL, OBJ_FONT, OBJ_BITMAP, OBJ_REGION})
      objects[t] = platform::gdi::test::LiveObjectCount(t);
    contexts = platform::gdi::test::LiveContextCount();
    fonts = platform::gdi::test::LiveFontCount();
  }
  bool operator==(const GdiCounts&) const = default;
};

class DcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::gdi::InstallPaintProvider();
    platform::gdi::test::ResetFontIndex();
    if (with_fonts_) {
      ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    }
    // The process keeps these; made now, they are not the test's.
    GetStockObject(WHITE_BRUSH);
    GetSysColor(COLOR_BTNFACE);
    ReleaseDC(nullptr, GetDC(nullptr));
    engine_ = std::make_unique<EngineCounts>();
    gdi_ = std::make_unique<GdiCounts>();
  }
  void TearDown() override {
    platform::user::DestroyThreadWindows();
    for (HDC dc : dcs_) EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ o : objects_) EXPECT_TRUE(DeleteObject(o));
    platform::gdi::test::ResetSysColors();
    platform::test::ClearOverrides();
    platform::gdi::test::DropFontCache();
    EXPECT_TRUE(GdiCounts() == *gdi_) << "objects or contexts left behind";
    EXPECT_EQ(*engine_, EngineCounts()) << "engine objects left behind";
    platform::gdi::ForgetDeviceFonts(nullptr);
    platform::gdi::test::ResetFontIndex();
  }

  // A memory context holding a new bitmap of the format (freed at the end).
  HDC MemoryDc(int width, int height, int bpp = 32, const std::vector<RGBQUAD>& colors = {}) {
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER),
                     width,
                     -height,
                     1,
                     static_cast<WORD>(bpp),
                     BI_RGB,
                     0,
                     0,
                     0,
                     static_cast<DWORD>(colors.size()),
                     0};
    std::copy(colors.begin(), colors.end(), bi->bmiColors);
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(nullptr, bm);
    EXPECT_NE(nullptr, SelectObject(dc, bm));
    dcs_.push_back(dc);
    // The bitmap goes after its context.
    objects_.push_back(bm);
    return dc;
  }
  template <typename T>
  T Keep(T object) {
    objects_.push_back(object);
    return object;
  }

  bool with_fonts_ = true;
  TestRoot root_;
  std::vector<HDC> dcs_;
  std::vector<HGDIOBJ> objects_;
  std::unique_ptr<EngineCounts> engine_;
  std::unique_ptr<GdiCounts> gdi_;
};

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_GDI_DC_FIXTURE_H_
