// Icons: made from an icon resource's payload (checked as outside input),
// loaded from a module's resources and shared, drawn mask first and image
// over it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/wstr.h"
#include "platform/gdi/dib_check.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/message_queue.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

// Builds one small icon payload in memory and follows it through creation, drawing, refusal,
// loading from a module and painting by a static control. The four columns of the icon each
// combine image and mask differently, so one row of pixels tells which step went wrong. Icons made
// through the fixture's Icon are destroyed in TearDown, where the live count must return to its
// starting value. A test that leaves a shared icon with the process has to move that starting
// value itself.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A 4 x 2 icon, both rows alike: red (mask 0), black under a set mask bit
// (transparent), white under a set mask bit (inverts), blue (mask 0).
std::vector<uint8_t> IconPayload() {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 4;
  h.biHeight = 4;  // image and mask rows
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  // At 24 bits there is no colour table, so the pixels follow the header at once: 40 + 2 * 12 + 2
  // * 4 = 72 bytes.
  std::vector<uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  // Four pixels of three bytes make 12, already a multiple of four, so the row needs no padding.
  const uint8_t row[12] = {0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0};  // B G R each
  for (int y = 0; y < 2; ++y) out.insert(out.end(), row, row + 12);
  // 0x60 is 01100000, which sets the bits of columns 1 and 2. Mask rows are padded to four bytes.
  const uint8_t mask[4] = {0x60, 0, 0, 0};
  for (int y = 0; y < 2; ++y) out.insert(out.end(), mask, mask + 4);
  return out;
}

class DcIcon : public DcTest {
 protected:
  std::vector<COLORREF> Row(HDC dc, int y, int from, int to) {
    std::vector<COLORREF> out;
    for (int x = from; x < to; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
  }
  // The icon goes on the list TearDown destroys, so a test must not destroy it as well.
  HICON Icon() {
    std::string why;
    const std::vector<uint8_t> payload = IconPayload();
    HICON icon = platform::gdi::IconFromPackedDib(payload.data(), payload.size(), &why);
    EXPECT_NE(nullptr, icon) << why;
    icons_.push_back(icon);
    return icon;
  }
  void TearDown() override {
    for (HICON i : icons_) EXPECT_TRUE(DestroyIcon(i));
    EXPECT_EQ(icons_at_start_, platform::gdi::test::LiveIconCount());
    DcTest::TearDown();
  }
  // Taken when the fixture is constructed, before the test body makes an icon.
  size_t icons_at_start_ = platform::gdi::test::LiveIconCount();
  std::vector<HICON> icons_;
};

TEST_F(DcIcon, MaskClearsAndImageInverts) {
  struct Case {
    const char* name = "";
    UINT flags = DI_NORMAL;
    int width = 0;               // 0: the icon's own
    std::vector<COLORREF> want;  // row 1 from x = 1, one per device pixel
  };
  // On green, the mask keeps the target where its bit is 1 and blacks it where 0, then the image
  // is XORed in. Column 2 is green XOR white, which is magenta, and column 1 is green XOR black,
  // still green. The last value in each list lies just past the icon.
  const Case cases[] = {
      {.name = "normal", .want = {kRed, kGreen, RGB(255, 0, 255), kBlue, kGreen}},
      {.name = "mask alone", .flags = DI_MASK, .want = {kBlack, kWhite, kWhite, kBlack, kGreen}},
      {.name = "image alone", .flags = DI_IMAGE, .want = {kRed, kBlack, kWhite, kBlue, kGreen}},
      {.name = "stretched",
       .width = 8,
       .want = {kRed, kRed, kGreen, kGreen, RGB(255, 0, 255), RGB(255, 0, 255), kBlue, kBlue,
                kGreen}},
  };
  HDC dc = MemoryDc(12, 6);
  HICON icon = Icon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from plain green, as the result depends on what was there before.
    HBRUSH green = CreateSolidBrush(kGreen);
    RECT all{0, 0, 12, 6};
    FillRect(dc, &all, green);
    DeleteObject(green);
    ASSERT_TRUE(DrawIconEx(dc, 1, 1, icon, c.width, 0, 0, nullptr, c.flags));
    EXPECT_EQ(c.want, Row(dc, 1, 1, 1 + static_cast<int>(c.want.size())));
    EXPECT_EQ(kGreen, GetPixel(dc, 1, 3));  // below the icon's two rows
  }
  // DrawIcon takes the standard icon size.
  ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
  // At its own 4 x 2 size the icon wouldn't reach this pixel. Red here means that the first of its
  // four columns is at least 8 pixels wide.
  EXPECT_EQ(kRed, GetPixel(dc, 7, 5));
}

TEST_F(DcIcon, RefusedPayloadsAndDeadHandles) {
  const std::vector<uint8_t> good = IconPayload();
  auto with_height = [&](LONG h) {
    std::vector<uint8_t> p = good;
    // biHeight is at offset 8, after the four-byte biSize and biWidth.
    std::memcpy(p.data() + 8, &h, sizeof h);
    return p;
  };
  struct Case {
    const char* name = "";
    std::vector<uint8_t> payload;
  };
  // The height counts image and mask rows together, so it must be even and above zero. A height of
  // 400 asks for 200 rows of each, 200 * 12 + 200 * 4 = 3200 bytes, where only 32 follow the
  // header.
  const Case cases[] = {
      {"odd rows", with_height(3)},
      {"no rows", with_height(0)},
      {"mask cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"more rows than bytes", with_height(400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    // Cleared so that an error code left by an earlier call can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(nullptr, platform::gdi::IconFromPackedDib(c.payload.data(), c.payload.size(), &why));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_FALSE(why.empty());
  }
  HDC dc = MemoryDc(8, 8);
  std::string why;
  // Not made through Icon, because this test destroys it and TearDown would then fail on it.
  HICON icon = platform::gdi::IconFromPackedDib(good.data(), good.size(), &why);
  ASSERT_TRUE(DestroyIcon(icon));
  // One handle was valid until just now; the other is a resource number that was never a handle.
  for (HICON dead : {icon, reinterpret_cast<HICON>(static_cast<uintptr_t>(IDI_HAND))}) {
    SetLastError(0);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, dead));
    EXPECT_EQ(ERROR_INVALID_CURSOR_HANDLE, GetLastError());
  }
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(DcIcon, ModuleIconsLoadOnceAndAreShared) {
  platform::res::ResourceWriter writer;
  const std::vector<uint8_t> payload = IconPayload();
  std::vector<uint8_t> bad = payload;
  bad.resize(bad.size() - 2);
  // Type 3 is RT_ICON. Id 64082 holds the whole payload, and id 7 one whose last mask row is two
  // bytes short.
  ASSERT_TRUE(writer.Add(3, 64082, 0, payload));
  ASSERT_TRUE(writer.Add(3, 7, 0, bad));
  const auto bytes = writer.Build();
  ASSERT_TRUE(bytes.has_value());
  root_.WriteHostFile("c/res/icons.res", std::string(bytes->begin(), bytes->end()));
  HMODULE module = LoadLibraryW(u"C:\\res\\icons.res");
  ASSERT_NE(nullptr, module);
  const size_t before = platform::gdi::test::LiveIconCount();
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(64082));
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(icon, LoadIconW(module, MAKEINTRESOURCEW(64082)));
  // Without the new starting value, TearDown would count the shared icon as left behind.
  icons_at_start_ = platform::gdi::test::LiveIconCount();  // the process keeps it
  // Shared: DestroyIcon keeps it.
  EXPECT_TRUE(DestroyIcon(icon));
  HDC dc = MemoryDc(4, 4);
  // Drawing still works after DestroyIcon, which shows that the shared icon outlived the call.
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(kBlue, GetPixel(dc, 3, 0));
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadIconW(module, MAKEINTRESOURCEW(5)));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadIconW(module, MAKEINTRESOURCEW(7)));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // Loading twice and failing twice may add no more than the one shared icon.
  EXPECT_LE(platform::gdi::test::LiveIconCount(), before + 1);
  FreeLibrary(module);
}

TEST_F(DcIcon, IconStaticPaintsItsIcon) {
  HWND top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, nullptr,
                             nullptr, nullptr, nullptr);
  HWND picture = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_ICON, 2, 2, 8, 4,
                                 top, nullptr, nullptr, nullptr);
  HICON icon = Icon();
  SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  // RDW_UPDATENOW paints before the call returns, so the pixels can be read without a message
  // loop, and RDW_ALLCHILDREN takes in the child that holds the icon.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC dc = GetDC(picture);
  // Coordinates are those of the child's client area, so the icon's first pixel is at (0, 0) and
  // its last at (3, 1).
  EXPECT_EQ(kRed, GetPixel(dc, 0, 0));
  EXPECT_EQ(kBlue, GetPixel(dc, 3, 1));
  ReleaseDC(picture, dc);
  // Takes the child with it, so no window still shows the icon when TearDown destroys it.
  DestroyWindow(top);
}

}  // namespace
}  // namespace tavo_test
