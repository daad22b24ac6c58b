// Picture layers: which module holds an id, bitmap files read with every
// field checked, layers composed with their key colours, anchors and
// stretch-out, the theme or colour behind them, and the colour adjustment.
#include "ui64/shell/ui_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/window.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_picture_positions.h"

namespace {

// An 8-bit layer leaves pixels of this colour transparent unless it is drawn opaque. A 4-bit layer
// takes its transparent colour from a corner pixel instead, so the constant plays no part there.
constexpr COLORREF kKey = kUiPictureKey;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A packed DIB: header, table, bits; pixel(x, y) counts rows from the top
// and answers a table index (up to 8 bits) or a COLORREF (above).
struct DibSpec {
  int bpp = 8;
  int width = 4;
  int height = 4;
  bool top_down = false;
  // Written as it stands, four bytes an entry. A table shorter than the depth allows, with
  // clr_used left at 0, makes MakeDib store the real count, because readers take a count of 0 to
  // mean a full table.
  std::vector<COLORREF> table{};
  DWORD clr_used = 0;
  // Must be set, since MakeDib calls it for each pixel and an empty std::function throws. An index
  // has to fit in bpp bits, as MakeDib does not mask it and extra bits would run into the
  // neighbouring pixel.
  std::function<uint32_t(int, int)> pixel{};
};

// Builds the header, then the colour table, then the rows in stored order, each row zero-filled
// first so that its padding is zero. The result has no file header: it can go into a resource as
// it is, or through MakeBitmapFile to become a file.
std::vector<uint8_t> MakeDib(const DibSpec& s) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(h);
  h.biWidth = s.width;
  // A negative height is how a DIB says that its first stored row is the top one. The row loop
  // below uses the same flag, so header and bits agree.
  h.biHeight = s.top_down ? -s.height : s.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(s.bpp);
  // A table shorter than the depth's says how many entries it holds.
  h.biClrUsed = s.clr_used != 0 || s.bpp > 8 || s.table.size() >= (size_t{1} << s.bpp)
                    ? s.clr_used
                    : static_cast<DWORD>(s.table.size());
  std::vector<uint8_t> out(sizeof(h));
  std::memcpy(out.data(), &h, sizeof(h));
  for (COLORREF c : s.table) {
    const uint8_t q[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    out.insert(out.end(), q, q + 4);
  }
  // Rows are padded to whole 32-bit units. Three pixels at 24 bits are 72 bits: (72 + 31) / 32
  // gives 3 units, so 12 bytes hold 9 bytes of colour.
  const size_t stride = ((static_cast<size_t>(s.width) * s.bpp + 31) / 32) * 4;
  for (int row = 0; row < s.height; ++row) {
    // In a bottom-up DIB the first stored row is the lowest one: with height 4, row 0 holds y = 3
    // and row 3 holds y = 0.
    const int y = s.top_down ? row : s.height - 1 - row;
    std::vector<uint8_t> line(stride);
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.pixel(x, y);
      if (s.bpp <= 8) {
        const size_t bit = static_cast<size_t>(x) * s.bpp;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits x = 0 shifts by 4 and
        // x = 1 by 0, so both share byte 0; at 1 bit x = 0 shifts by 7. The OR keeps the pixels
        // already packed there.
        line[bit / 8] |= static_cast<uint8_t>(v << (8 - s.bpp - bit % 8));
      } else if (s.bpp == 16) {  // 5-5-5
        const uint16_t p = static_cast<uint16_t>((GetRValue(v) >> 3) << 10 |
                                                 (GetGValue(v) >> 3) << 5 | GetBValue(v) >> 3);
        std::memcpy(&line[x * 2], &p, 2);
      } else {
        // Stored blue first, the reverse of the COLORREF's order. At 32 bits the step is 4 and the
        // fourth byte keeps the zero it was created with.
        const size_t at = static_cast<size_t>(x) * (s.bpp / 8);
        line[at] = GetBValue(v);
        line[at + 1] = GetGValue(v);
        line[at + 2] = GetRValue(v);
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// A bitmap file of a DIB: the 14-byte file header first.
std::vector<uint8_t> MakeBitmapFile(const std::vector<uint8_t>& dib, uint32_t table_bytes) {
  std::vector<uint8_t> out(14);
  out[0] = 'B';
  out[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(14 + dib.size());
  // File header, info header, table: a full 8-bit table of 256 entries takes 1024 bytes, so its
  // bits start at 1078. Without a table they start at 54.
  const uint32_t bits = 14 + 40 + table_bytes;
  std::memcpy(&out[2], &size, 4);
  std::memcpy(&out[10], &bits, 4);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// Puts each DIB under its id in a resource module built in memory. The caller owns the handle,
// which is null when the build fails. EXPECT is used because gtest's ASSERT macros cannot stand in
// a function that returns a value.
HMODULE Library(const std::map<uint32_t, std::vector<uint8_t>>& bitmaps) {
  platform::res::ResourceWriter writer;
  // Type 2 is RT_BITMAP, whose data is a packed DIB without the 14-byte file header, which is just
  // what MakeDib returns.
  for (const auto& [id, dib] : bitmaps) EXPECT_TRUE(writer.Add(2, id, 0, dib));
  auto bytes = writer.Build();
  return bytes ? platform::LoadResourceLibraryFromBytes(*bytes) : nullptr;
}

// A 4 x 4 8-bit layer: red with a key-coloured left column.
std::vector<uint8_t> KeyedLayer() {
  return MakeDib(
      {.bpp = 8, .table = {kRed, kKey}, .pixel = [](int x, int) { return x == 0 ? 1u : 0u; }});
}

// A memory DC over a w x h bitmap in one colour.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill)
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(w, h, 1, 32, nullptr)) {
    // The DC's first bitmap is kept so that the destructor can put it back. A bitmap still
    // selected into a DC cannot be deleted, so the destructor has to deselect, delete the bitmap
    // and then delete the DC, in that order.
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, w, h};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

// A visible top-level window of its own class, gone with the object.
class TestWindow {
 public:
  // The name is kept as a pointer and used again by the destructor, so it must outlive the object;
  // the tests pass literals. Failure to create the window is not reported here, which is why the
  // tests check get() for null.
  TestWindow(LPCWSTR class_name, int w, int h) : class_name_(class_name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, class_name, u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr,
                              nullptr, nullptr, nullptr);
  }
  ~TestWindow() {
    // The window goes first, because a class cannot be unregistered while a window of it still
    // exists.
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassW(class_name_, nullptr);
  }
  HWND get() const { return window_; }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

 private:
  LPCWSTR class_name_;
  HWND window_ = nullptr;
};

class UiPicture : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    // The base runs first because the printer_ handle used for the context is inherited from it.
    // TearDown goes the other way round and destroys the context before the base is torn down.
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so the context may still be null
    // here.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    ui_testing::UiPrinterTest::TearDown();
  }
  // Both modules of the context, made from bitmaps in memory.
  void UseModules(const std::map<uint32_t, std::vector<uint8_t>>& resource,
                  const std::map<uint32_t, std::vector<uint8_t>>& image) {
    // The modules the context already holds are released before their handles are overwritten. A
    // test can therefore call this whatever SetUp or an earlier step has left there.
    if (ctx_->resource_library != nullptr) FreeLibrary(ctx_->resource_library);
    if (ctx_->second_module != nullptr) FreeLibrary(ctx_->second_module);
    ctx_->resource_library = Library(resource);
    // An empty map means no image module at all, not a module without bitmaps, so the tests that
    // pass {} run with second_module null.
    ctx_->second_module = image.empty() ? nullptr : Library(image);
  }
  // Writes the bytes to the host file behind a path on the emulated C: drive and returns the
  // emulated path, which is the one the code under test takes. The name is widened character by
  // character, so it must be plain ASCII.
  std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string win = std::string("C:\\") + name;
    auto host = platform::MapPath(std::u16string(win.begin(), win.end()));
    EXPECT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the path is returned. Opening it also truncates: a shorter file under the same name
    // keeps no tail of the previous one.
    std::ofstream(*host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return win;
  }
  StgContext* ctx_ = nullptr;
  UiStateBlock* block_ = nullptr;
};

TEST_F(UiPicture, RangesPickTheModuleOfAnId) {
  const std::vector<uint8_t> dib = KeyedLayer();
  UseModules({{6001, dib}, {6239, dib}, {220, dib}}, {{6229, dib}, {8213, dib}});
  struct Case {
    uint32_t id = 0;
    int module = 0;  // 0 resource, 1 image, -1 none
  };
  // Neighbouring ids test the edges of the ranges: 6228 and 6229, 6238 and 6239, 8212 and 8213,
  // 10000 and 10001. Several of them are in neither module, because the choice goes by range and
  // not by whether the bitmap exists.
  const Case cases[] = {
      {.id = 6001, .module = 0}, {.id = 6228, .module = 0},  {.id = 6229, .module = 1},
      {.id = 6238, .module = 1}, {.id = 6239, .module = 0},  {.id = 6401, .module = 1},
      {.id = 7955, .module = 0}, {.id = 7973, .module = 1},  {.id = 8212, .module = 0},
      {.id = 8213, .module = 1}, {.id = 10000, .module = 1}, {.id = 10001, .module = 0},
      {.id = 220, .module = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    bool image = false;
    HMODULE module = UiFindPictureModule(ctx_, c.id, &image);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module, c.module == 1 ? ctx_->second_module : ctx_->resource_library);
    EXPECT_EQ(image, c.module == 1);
  }
  // The bitmaps themselves come from there.
  size_t size = 0;
  EXPECT_NE(UiLoadPictureResource(ctx_, 6229, &size), nullptr);
  EXPECT_EQ(size, dib.size());
  // 6230 lies in an image range, so the image module is chosen, but that module holds no such
  // bitmap and the load gives null.
  EXPECT_EQ(UiLoadPictureResource(ctx_, 6230, &size), nullptr);
  HBITMAP bitmap = UiLoadPictureBitmap(ctx_, 8213);
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  bitmap = UiLoadImageModuleBitmap(ctx_, u"#6229");
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
  // 6001 does exist, but in the resource module. This loader looks in the image module alone,
  // whatever range the id belongs to.
  EXPECT_EQ(UiLoadImageModuleBitmap(ctx_, u"#6001"), nullptr);

  // Without an image module (none in the driver directory) its ranges
  // give nothing; the resource module's still answer.
  FreeLibrary(ctx_->second_module);
  // The handle was freed just above, so it must be cleared before the next lookup, or the context
  // would still offer a module that is gone.
  ctx_->second_module = nullptr;
  EXPECT_EQ(UiFindPictureModule(ctx_, 6229), nullptr);
  EXPECT_EQ(UiLoadPictureBitmap(ctx_, 8213), nullptr);
  EXPECT_EQ(UiFindPictureModule(ctx_, 6001), ctx_->resource_library);
}

TEST_F(UiPicture, DemoModulesHoldAPlaceholderOfEveryListedPicture) {
  ctx_->resource_library =
      platform::LoadResourceLibraryFromBytes(tavo_test::ReadWholeFileBytes(TAVO_RES_US));
  ctx_->second_module =
      platform::LoadResourceLibraryFromBytes(tavo_test::ReadWholeFileBytes(TAVO_IMAGE_LIB));
  ASSERT_NE(ctx_->resource_library, nullptr);
  ASSERT_NE(ctx_->second_module, nullptr);
  ASSERT_GT(kUiPicturePositionCount, 0u);
  // Each row's width and height must match the bitmap's header, sign included: a top-down bitmap
  // has a negative biHeight and would not match a positive row height.
  for (size_t i = 0; i < kUiPicturePositionCount; ++i) {
    const UiPicturePosition& row = kUiPicturePositions[i];
    SCOPED_TRACE(row.picture_id);
    size_t size = 0;
    const BITMAPINFOHEADER* dib = UiLoadPictureResource(ctx_, row.picture_id, &size);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, row.width);
    EXPECT_EQ(dib->biHeight, row.height);
  }
  // The arrows of the spin buttons, the information mark, the check-list
  // glyphs and the tray labels' orientation marks.
  for (uint32_t id : {220u, 221u, 222u, 7006u, 7001u, 7002u, 7003u, 7004u, 6193u, 6194u}) {
    SCOPED_TRACE(id);
    HBITMAP bitmap = UiLoadPictureBitmap(ctx_, id);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // A transparent mark keeps the background where it has the key colour:
  // its corner, outside the small tray it draws.
  Canvas canvas(13, 13, kBlue);
  const RECT r{0, 0, 13, 13};
  UiDrawPictureLayer(ctx_, nullptr, nullptr, canvas.dc(), &r, 0, 0, MAKEINTRESOURCEW(6801),
                     kUiLayerOver, FALSE);
  EXPECT_EQ(canvas.At(0, 0), kBlue);
  EXPECT_EQ(canvas.At(1, 3), RGB(0, 0, 0));  // the tray's edge
}

TEST_F(UiPicture, ImageModuleIsTheDriverDirectorysDataFile) {
  // The demo's image library is not installed: nothing, every time.
  ASSERT_EQ(ctx_->second_module, nullptr);
  EXPECT_EQ(UiLoadImageModule(ctx_), nullptr);
  EXPECT_EQ(UiLoadImageModule(nullptr), nullptr);
  // A resource file under the expected name is loaded once and kept.
  LPCWSTR path = InstGetImageDllPath(ctx_);
  ASSERT_NE(path, nullptr);
  const std::u16string win(path);
  // The last 11 characters are the file name with its extension, so the check holds for any driver
  // directory in front of it.
  ASSERT_EQ(win.substr(win.size() - 11), u"TAVCRXX.DLL");
  platform::res::ResourceWriter writer;
  ASSERT_TRUE(writer.Add(2, 6229, 0, KeyedLayer()));
  auto bytes = writer.Build();
  ASSERT_TRUE(bytes.has_value());
  auto host = platform::MapPath(win);
  ASSERT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
  std::ofstream(*host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  // The same context got null a moment ago. Finding the module now shows that a failed search is
  // not remembered, and that a file installed later is picked up.
  HMODULE first = UiLoadImageModule(ctx_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(UiLoadImageModule(ctx_), first);
  // A count of 1 after two calls shows that the second one returned the kept handle and did not
  // load the file again.
  EXPECT_EQ(platform::test::ModuleLoadCount(first), 1);
  EXPECT_EQ(UiFindPictureModule(ctx_, 6229), first);
}

// Resource icons come from the resource module by the id's low 16 bits,
// drawn mask first: the masked pixels keep what was there.
TEST_F(UiPicture, ResourceIconsDrawAtTheirPointOrTheWindowsCorner) {
  // A 2 x 2 icon: red on the left, transparent on the right.
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 2;
  h.biHeight = 4;  // image and mask rows
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::vector<uint8_t> icon(sizeof h);
  std::memcpy(icon.data(), &h, sizeof h);
  const uint8_t row[8] = {0, 0, 255, 0, 0, 0, 0, 0};  // red, black; padded to 4
  const uint8_t mask[4] = {0x40, 0, 0, 0};            // the right pixel masked
  for (int y = 0; y < 2; ++y) icon.insert(icon.end(), row, row + 8);
  for (int y = 0; y < 2; ++y) icon.insert(icon.end(), mask, mask + 4);
  platform::res::ResourceWriter writer;
  // Type 3 is RT_ICON, stored under id 9. The data begins at the info header, with the colour rows
  // and then the mask rows after it.
  ASSERT_TRUE(writer.Add(3, 9, 0, icon));
  auto bytes = writer.Build();
  ASSERT_TRUE(bytes.has_value());
  // Icons are loaded by module file: the module is a file.
  const std::string path = WriteFile("icons\\TAVOICON.DLL", *bytes);
  if (ctx_->resource_library != nullptr) FreeLibrary(ctx_->resource_library);
  ctx_->resource_library = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
  ASSERT_NE(ctx_->resource_library, nullptr);
  // DrawIcon draws at the system's icon size: the left half red, the
  // right half what was there.
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  // With at least 4 columns the probe at cx / 2 - 1 is a different pixel from the icon's left
  // edge, and with at least 2 rows the top and bottom probes differ too.
  ASSERT_GE(cx, 4);
  ASSERT_GE(cy, 2);
  struct Case {
    const char* name = "";
    uint32_t id = 9;
    POINT at{};
    COLORREF left = kRed;  // the icon's left half
  };
  // 0x20009 has 9 in its low 16 bits, so it draws the same icon as id 9. Id 8 was never written,
  // so its left half must stay the canvas's blue, like the right half.
  const Case cases[] = {
      {.name = "at a point", .at = {3, 2}},
      {.name = "high bits ignored", .id = 0x20009, .at = {0, 5}},
      {.name = "no such icon", .id = 8, .at = {3, 2}, .left = kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 8 spare pixels leave room for the largest offset, 5, and for the probe one row below the
    // icon, at cy + 5.
    Canvas canvas(cx + 8, cy + 8, kBlue);
    UiDrawResourceIcon(ctx_, canvas.dc(), c.at.x, c.at.y, c.id);
    EXPECT_EQ(canvas.At(c.at.x, c.at.y), c.left);
    EXPECT_EQ(canvas.At(c.at.x + cx / 2 - 1, c.at.y + cy - 1), c.left);
    EXPECT_EQ(canvas.At(c.at.x + cx / 2, c.at.y), kBlue);
    EXPECT_EQ(canvas.At(c.at.x + cx - 1, c.at.y + cy - 1), kBlue);
    // At x = 0 there is no pixel to the left, and GetPixel would answer CLR_INVALID instead of a
    // colour.
    if (c.at.x > 0) {
      EXPECT_EQ(canvas.At(c.at.x - 1, c.at.y), kBlue);
    }
    EXPECT_EQ(canvas.At(c.at.x, c.at.y + cy), kBlue);
  }
  UiDrawResourceIcon(ctx_, nullptr, 0, 0, 9);  // no DC: nothing

  // In a window: at its corner, through the window's DC.
  const TestWindow icon_window(u"TavoIconTest", cx + 4, cy + 4);
  HWND window = icon_window.get();
  ASSERT_NE(window, nullptr);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  const RECT all{0, 0, cx + 4, cy + 4};
  HBRUSH green = CreateSolidBrush(kGreen);
  // The green fill makes untouched pixels recognisable: after the icon is drawn, the masked right
  // half and the row below the icon must still be green.
  FillRect(dc, &all, green);
  DeleteObject(green);
  UiDrawResourceIconInWindow(ctx_, window, 9);
  UiDrawResourceIconInWindow(ctx_, nullptr, 9);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, cx / 2, 0), kGreen);
  EXPECT_EQ(GetPixel(dc, 0, cy), kGreen);
  ReleaseDC(window, dc);
}

TEST_F(UiPicture, BitmapFilesOfEveryDepthAndTheRefusals) {
  // Two views of one checkerboard: pixel gives table index 0 or 1, colour gives red or blue. Each
  // table starts with red and blue, so a single comparison with colour serves all the depths.
  // Channels are only 0 or 255, which 5 bits also hold without loss.
  const auto pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); };
  const auto colour = [](int x, int y) { return (x + y) % 2 == 0 ? kRed : kBlue; };
  struct Case {
    const char* name = "";
    DibSpec dib{};
    uint32_t table_bytes = 0;
    // Edits to the file after it is made.
    std::function<void(std::vector<uint8_t>&)> edit{};
    bool ok = true;
  };
  const std::vector<COLORREF> two = {kRed, kBlue};
  // The entries after the first two are green, a colour the checkerboard never uses, so a misread
  // index shows up as a wrong pixel.
  const std::vector<COLORREF> sixteen = [&] {
    std::vector<COLORREF> t(16, kGreen);
    t[0] = kRed;
    t[1] = kBlue;
    return t;
  }();
  const std::vector<COLORREF> full = [&] {
    std::vector<COLORREF> t(256, kGreen);
    t[0] = kRed;
    t[1] = kBlue;
    return t;
  }();
  // Makes an edit that overwrites four bytes of the finished file. Offsets count from the start of
  // the file, so a header field lies 14 bytes further on than in BITMAPINFOHEADER.
  auto set32 = [](size_t at, uint32_t v) {
    return [at, v](std::vector<uint8_t>& f) { std::memcpy(&f[at], &v, 4); };
  };
  auto set16 = [](size_t at, uint16_t v) {
    return [at, v](std::vector<uint8_t>& f) { std::memcpy(&f[at], &v, 2); };
  };
  // Each refusal spoils one thing in a good file. Width is at 14 + 4 = 18, height at 22, bit count
  // at 28, compression at 30, where 1 is BI_RLE8, and the header size at 14, where 12 is the OS/2
  // core header. The short 24-bit file has 99 bytes of 102; the cut palette keeps 600 bytes of
  // 1024, or 150 entries of 256.
  const Case cases[] = {
      {.name = "1bpp", .dib = {.bpp = 1, .table = two, .pixel = pixel}, .table_bytes = 8},
      {.name = "4bpp", .dib = {.bpp = 4, .table = sixteen, .pixel = pixel}, .table_bytes = 64},
      {.name = "8bpp", .dib = {.bpp = 8, .table = full, .pixel = pixel}, .table_bytes = 1024},
      {.name = "8bpp two used",
       .dib = {.bpp = 8, .table = two, .clr_used = 2, .pixel = pixel},
       .table_bytes = 8},
      {.name = "8bpp top-down",
       .dib = {.bpp = 8, .top_down = true, .table = full, .pixel = pixel},
       .table_bytes = 1024},
      {.name = "16bpp", .dib = {.bpp = 16, .pixel = colour}},
      {.name = "24bpp", .dib = {.bpp = 24, .width = 3, .pixel = colour}},
      {.name = "32bpp", .dib = {.bpp = 32, .pixel = colour}},
      {.name = "bit count 3",
       .dib = {.bpp = 8, .table = full, .pixel = pixel},
       .table_bytes = 1024,
       .edit = set16(28, 3),
       .ok = false},
      {.name = "width 0", .dib = {.bpp = 24, .pixel = colour}, .edit = set32(18, 0), .ok = false},
      {.name = "huge height",
       .dib = {.bpp = 24, .pixel = colour},
       .edit = set32(22, 0x7fffffff),
       .ok = false},
      {.name = "run-length",
       .dib = {.bpp = 8, .table = full, .pixel = pixel},
       .table_bytes = 1024,
       .edit = set32(30, 1),
       .ok = false},
      {.name = "short file",
       .dib = {.bpp = 24, .pixel = colour},
       .edit = [](std::vector<uint8_t>& f) { f.resize(f.size() - 3); },
       .ok = false},
      {.name = "truncated palette",
       .dib = {.bpp = 8, .table = full, .pixel = pixel},
       .table_bytes = 1024,
       .edit = [](std::vector<uint8_t>& f) { f.resize(14 + 40 + 600); },
       .ok = false},
      {.name = "OS/2 header",
       .dib = {.bpp = 24, .pixel = colour},
       .edit = set32(14, 12),
       .ok = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = MakeBitmapFile(MakeDib(c.dib), c.table_bytes);
    if (c.edit) c.edit(file);
    const std::string win = WriteFile("layer.bmp", file);
    const std::u16string path(win.begin(), win.end());
    // Both start at -1 so that the zeros expected after a refusal must have been written by the
    // loader.
    LONG w = -1;
    LONG h = -1;
    std::string why;
    HBITMAP bitmap = UiLoadBitmapFile(path.c_str(), &w, &h, &why);
    if (!c.ok) {
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(w, 0);
      EXPECT_EQ(h, 0);
      EXPECT_FALSE(why.empty());
      continue;
    }
    ASSERT_NE(bitmap, nullptr) << why;
    EXPECT_EQ(w, c.dib.width);
    EXPECT_EQ(h, c.dib.height);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < c.dib.height; ++y)
      for (int x = 0; x < c.dib.width; ++x)
        EXPECT_EQ(GetPixel(dc, x, y), colour(x, y)) << x << "," << y;
    // The bitmap has to leave the DC before it is deleted, and the loop makes a new one for every
    // accepted file.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  LONG w = -1;
  LONG h = -1;
  // The reason string is optional and left out here. A file that does not exist zeroes both sizes
  // just like a refused one.
  EXPECT_EQ(UiLoadBitmapFile(u"C:\\missing.bmp", &w, &h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(UiPicture, LayersKeepTheirKeyColoursTransparent) {
  // 4-bit: the bottom-left pixel (index 2, white) is the transparent colour.
  const std::vector<uint8_t> four =
      MakeDib({.bpp = 4,
               .table = std::vector<COLORREF>{kRed, kGreen, kWhite},
               .clr_used = 3,
               .pixel = [](int x, int y) { return (y == 3 || x == 3) ? 2u : 0u; }});
  UseModules({{6001, KeyedLayer()}, {6002, four}}, {});
  const COLORREF back = RGB(10, 20, 30);
  block_->background = back;
  struct Case {
    const char* name = "";
    uint32_t id = 0;
    uint32_t flags = 0;
    COLORREF transparent = 0;  // what shows at (0, 0) (8-bit) or (3, 3) (4-bit)
    COLORREF solid = 0;        // (1, 1)
  };
  // Three treatments of a transparent pixel: with no flags it takes the state block's background,
  // with the over flag it keeps the canvas's blue, and with the opaque flag the key colour itself
  // is drawn. The solid pixel is red in every case.
  const Case cases[] = {
      {.name = "8-bit, background", .id = 6001, .flags = 0, .transparent = back, .solid = kRed},
      {.name = "8-bit, over",
       .id = 6001,
       .flags = kUiLayerOver,
       .transparent = kBlue,
       .solid = kRed},
      {.name = "8-bit, opaque",
       .id = 6001,
       .flags = kUiLayerOpaque,
       .transparent = kKey,
       .solid = kRed},
      {.name = "4-bit, background", .id = 6002, .flags = 0, .transparent = back, .solid = kRed},
      {.name = "4-bit, over",
       .id = 6002,
       .flags = kUiLayerOver,
       .transparent = kBlue,
       .solid = kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(4, 4, kBlue);
    const RECT r{0, 0, 4, 4};
    UiDrawPictureLayer(ctx_, nullptr, nullptr, canvas.dc(), &r, 0, 0,
                       MAKEINTRESOURCEW(static_cast<WORD>(c.id)), c.flags, FALSE);
    // A transparent pixel of each picture: the 8-bit one has its key colour in column 0, the 4-bit
    // one is white along its right column and bottom row, which (3, 3) belongs to.
    const int tx = c.id == 6001 ? 0 : 3;
    EXPECT_EQ(canvas.At(tx, tx), c.transparent);
    EXPECT_EQ(canvas.At(1, 1), c.solid);
  }
}

TEST_F(UiPicture, AnchorsAndOffsetsPlaceTheLayer) {
  // A 2 x 2 opaque red layer on a 10 x 8 green picture.
  UseModules({{6003, MakeDib({.bpp = 8,
                              .width = 2,
                              .height = 2,
                              .table = {kRed},
                              .pixel = [](int, int) { return 0u; }})}},
             {});
  struct Case {
    uint32_t flags = 0;
    int x = 0;
    int y = 0;
    POINT top_left{};  // where the layer lands
  };
  // The flags say which point of the 2 x 2 layer x and y stand for. Right: 10 - 2 = 8. Bottom: 8 -
  // 2 = 6. Centred: 5 - 1 = 4 and 4 - 1 = 3. Without an anchor flag they are the top-left corner.
  const Case cases[] = {
      {.flags = kUiLayerOpaque, .x = 3, .y = 2, .top_left = {3, 2}},
      {.flags = kUiLayerOpaque | kUiLayerRight, .x = 10, .y = 0, .top_left = {8, 0}},
      {.flags = kUiLayerOpaque | kUiLayerBottom, .x = 0, .y = 8, .top_left = {0, 6}},
      {.flags = kUiLayerOpaque | kUiLayerCentred, .x = 5, .y = 4, .top_left = {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Canvas canvas(10, 8, kGreen);
    const RECT r{0, 0, 10, 8};
    UiDrawPictureLayer(ctx_, nullptr, nullptr, canvas.dc(), &r, c.x, c.y, MAKEINTRESOURCEW(6003),
                       c.flags, FALSE);
    // Exactly 4 red pixels mean one whole copy of the layer. Together with the two corner probes
    // this rules out stretching, clipping and a second copy elsewhere.
    int red = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) red += canvas.At(x, y) == kRed ? 1 : 0;
    EXPECT_EQ(red, 4);
    EXPECT_EQ(canvas.At(c.top_left.x, c.top_left.y), kRed);
    EXPECT_EQ(canvas.At(c.top_left.x + 1, c.top_left.y + 1), kRed);
  }
  // The owner-draw form anchors at the rectangle's edge its flags name.
  Canvas canvas(10, 8, kGreen);
  const RECT r{0, 0, 10, 8};
  // This form takes no x and y. With both flags the anchor is the rectangle's corner at (10, 8),
  // so the 2 x 2 layer covers (8, 6) to (9, 7).
  EXPECT_EQ(UiDrawPictureLayer(ctx_, canvas.dc(), &r, 6003,
                               kUiLayerOpaque | kUiLayerRight | kUiLayerBottom),
            0);
  EXPECT_EQ(canvas.At(8, 6), kRed);
  EXPECT_EQ(canvas.At(9, 7), kRed);
  EXPECT_EQ(canvas.At(7, 5), kGreen);
}

TEST_F(UiPicture, CompositionStretchesTheBasePictureAtTheEnd) {
  // Base 4 x 4 (left half red, right half key-free green); a 2 x 2 mark of
  // picture 6801 whose position row moves it; the window is 8 x 8.
  UseModules({{6001, MakeDib({.bpp = 8,
                              .table = {kRed, kGreen},
                              .pixel = [](int x, int) { return x < 2 ? 0u : 1u; }})},
              {6004, MakeDib({.bpp = 8,
                              .width = 1,
                              .height = 1,
                              .table = {kBlue},
                              .pixel = [](int, int) { return 0u; }})}},
             {});
  Canvas screen(8, 8, kWhite);
  block_->paint_dc = screen.dc();
  const RECT window{0, 0, 8, 8};
  // From here until UiEndPicture, layers are gathered off screen even though they are given the
  // screen's DC, as the white pixel checked below shows.
  UiBeginPicture(ctx_);
  EXPECT_EQ(block_->compose, 1u);
  const RECT base{0, 0, 4, 4};
  // The base layer settles the size that is stretched at the end: its 4 pixels are recorded in
  // stretch_width. The mark after it is placed in the base's coordinates, at (3, 3), and not in
  // the window's.
  UiDrawPictureLayer(ctx_, nullptr, nullptr, screen.dc(), &base, 0, 0, MAKEINTRESOURCEW(6001),
                     kUiLayerBase, FALSE);
  UiDrawPictureLayer(ctx_, nullptr, nullptr, screen.dc(), &base, 3, 3, MAKEINTRESOURCEW(6004),
                     kUiLayerOpaque, FALSE);
  // Nothing reaches the screen before the end.
  EXPECT_EQ(screen.At(0, 0), kWhite);
  EXPECT_EQ(block_->stretch_out, 1u);
  EXPECT_EQ(block_->stretch_width, 4);
  // The 4 x 4 composition is stretched over the 8 x 8 window, so each pixel becomes 2 x 2. Columns
  // 0 and 1 fill 0 to 3 in red, columns 2 and 3 fill 4 to 7 in green, and the mark at (3, 3)
  // covers (6, 6) to (7, 7).
  UiEndPicture(ctx_, nullptr, &window);
  EXPECT_EQ(block_->compose, 0u);
  EXPECT_EQ(block_->composed_dc, nullptr);
  EXPECT_EQ(block_->stretch_out, 0u);
  EXPECT_EQ(screen.At(0, 0), kRed);
  EXPECT_EQ(screen.At(3, 7), kRed);
  EXPECT_EQ(screen.At(4, 0), kGreen);
  EXPECT_EQ(screen.At(6, 6), kBlue);  // the mark's one pixel, doubled
  EXPECT_EQ(screen.At(7, 7), kBlue);
  // The state block outlives the local canvas, so its DC must not stay behind here once the canvas
  // is destroyed.
  block_->paint_dc = nullptr;
  // Outside a composition the end does nothing.
  UiEndPicture(ctx_, nullptr, &window);
  UiEndPicture(ctx_, nullptr, nullptr);
}

TEST_F(UiPicture, PlacedLayersTakeThePositionTableOffset) {
  // 6801's row places it at (99, 25) of its control.
  UseModules(
      {},
      {{6801, MakeDib({.bpp = 8, .width = 1, .height = 1, .table = {kRed}, .pixel = [](int, int) {
                         return 0u;
                       }})}});
  Canvas screen(120, 40, kWhite);
  block_->paint_dc = screen.dc();
  const TestWindow window(u"TavoPictureTest", 120, 40);
  ASSERT_NE(window.get(), nullptr);
  // No DC and no position are passed: the output goes to the state block's paint_dc and the offset
  // comes from the picture's table row. The pixel just left of (99, 25) must stay white.
  UiPlacePictureLayer(ctx_, nullptr, nullptr, window.get(), nullptr, 6801, kUiLayerOpaque, FALSE);
  EXPECT_EQ(screen.At(99, 25), kRed);
  EXPECT_EQ(screen.At(98, 25), kWhite);
  EXPECT_EQ(block_->background, GetSysColor(COLOR_BTNFACE));
  block_->paint_dc = nullptr;
}

// Picture id 0 is the preview a preview left in the state block: drawn
// centred once, then gone; a second id-0 layer has nothing to draw.
TEST_F(UiPicture, TheLeftPreviewIsTheNextIdZeroLayerCentred) {
  Canvas preview(2, 2, kRed);
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  ASSERT_NE(bitmap, nullptr);
  {
    // The canvas is used just for its DC: its own bitmap is swapped out for the new one and put
    // back afterwards. A bitmap can be selected into one DC at a time, so it must be free again
    // before the layer is drawn from it.
    Canvas copy(1, 1, kWhite);
    HGDIOBJ old = SelectObject(copy.dc(), bitmap);
    BitBlt(copy.dc(), 0, 0, 2, 2, preview.dc(), 0, 0, SRCCOPY);
    SelectObject(copy.dc(), old);
  }
  // The bitmap is handed over here. Drawing the layer clears the field, and the test does not
  // delete the bitmap itself.
  block_->preview_bitmap = bitmap;
  const RECT r{0, 0, 6, 6};
  Canvas canvas(6, 6, kGreen);
  // A null name is the same as MAKEINTRESOURCEW(0). The preview is centred in the rectangle
  // although no anchor flag is given: (6 - 2) / 2 = 2, so it covers (2, 2) to (3, 3).
  UiDrawPictureLayer(ctx_, nullptr, nullptr, canvas.dc(), &r, 0, 0, nullptr, kUiLayerOpaque, FALSE);
  EXPECT_EQ(block_->preview_bitmap, nullptr);
  EXPECT_EQ(canvas.At(2, 2), kRed);
  EXPECT_EQ(canvas.At(3, 3), kRed);
  EXPECT_EQ(canvas.At(1, 1), kGreen);
  EXPECT_EQ(canvas.At(4, 4), kGreen);
  Canvas again(6, 6, kGreen);
  UiDrawPictureLayer(ctx_, nullptr, nullptr, again.dc(), &r, 0, 0, MAKEINTRESOURCEW(0),
                     kUiLayerOpaque, FALSE);
  EXPECT_EQ(again.At(2, 2), kGreen);
}

// The stand-in theme library: a tab pane painted in one colour.
struct ThemeStandIn {
  // Static, so it outlasts a test. Tests that switch the theme off set it back to TRUE at their
  // end, or the next one would start unthemed.
  static inline BOOL active = TRUE;
  static inline int opened = 0;
  static void* Open(HWND, LPCWSTR cls) {
    ++opened;
    // Only the class "Tab" gets a handle. The value 1 is a mere marker: Close and Draw take it but
    // never look at it.
    return std::u16string_view(cls) == u"Tab" ? reinterpret_cast<void*>(1) : nullptr;
  }
  static HRESULT Close(void*) { return 0; }
  static HRESULT Draw(void*, HDC dc, int part, int, const RECT* r, const RECT*) {
    // Part 9 is TABP_PANE, the body of a tab control. Any other part comes out white, so asking
    // for the wrong one would fail the tests that expect green.
    HBRUSH brush = CreateSolidBrush(part == 9 ? kGreen : kWhite);
    FillRect(dc, r, brush);
    DeleteObject(brush);
    return 0;
  }
  static BOOL Active() { return active; }
  // The stand-in as the theme library while it lives; its end takes the
  // exports back, so a later test meets a process without the library.
  class Registered {
   public:
    Registered() {
      platform::RegisterBuiltinModule(u"UxTheme.dll",
                                      {{"OpenThemeData", reinterpret_cast<FARPROC>(&Open)},
                                       {"CloseThemeData", reinterpret_cast<FARPROC>(&Close)},
                                       {"DrawThemeBackground", reinterpret_cast<FARPROC>(&Draw)},
                                       {"IsThemeActive", reinterpret_cast<FARPROC>(&Active)}});
    }
    ~Registered() {
      // Registering the same names again with null pointers is what withdraws the functions. It
      // happens when the object leaves its scope, so an early return from a failed ASSERT cleans
      // up as well.
      platform::RegisterBuiltinModule(u"UxTheme.dll", {{"OpenThemeData", nullptr},
                                                       {"CloseThemeData", nullptr},
                                                       {"DrawThemeBackground", nullptr},
                                                       {"IsThemeActive", nullptr}});
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
  };
};

TEST_F(UiPicture, ThemeShowsBehindTheLayerOnlyWhenItApplies) {
  UseModules({{6001, KeyedLayer()}}, {});
  const TestWindow page_window(u"TavoPictureTheme", 40, 40);
  ASSERT_NE(page_window.get(), nullptr);
  StgDialogDef page;
  page.window = page_window.get();
  block_->background = GetSysColor(COLOR_BTNFACE);
  // Draws the keyed layer on a fresh canvas and returns a pixel of its transparent column, that
  // is, the colour put behind the layer: the theme's pane or the background.
  const auto draw = [&](BOOL in_list) {
    Canvas canvas(4, 4, kBlue);
    const RECT r{0, 0, 4, 4};
    UiDrawPictureLayer(ctx_, &page, nullptr, canvas.dc(), &r, 0, 0, MAKEINTRESOURCEW(6001), 0,
                       in_list);
    return canvas.At(0, 0);
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A file of the name in the System directory is never taken for the
  // theme library.
  WCHAR system[260] = {};
  ASSERT_GT(GetSystemDirectoryW(system, 260), 0u);
  platform::res::ResourceWriter dropped;
  ASSERT_TRUE(dropped.AddString(1, 0, u"not a theme"));
  auto dropped_bytes = dropped.Build();
  ASSERT_TRUE(dropped_bytes.has_value());
  auto dropped_host = platform::MapPath(std::u16string(system) + u"\\UxTheme.dll");
  ASSERT_TRUE(dropped_host.has_value() && platform::EnsureParentDirs(*dropped_host));
  std::ofstream(*dropped_host, std::ios::binary)
      .write(reinterpret_cast<const char*>(dropped_bytes->data()),
             static_cast<std::streamsize>(dropped_bytes->size()));
  // Shows that the file really can be loaded by this name. The draw that follows must still give
  // the plain face colour, so the theme code did not use it.
  HMODULE file_module = LoadLibraryW(u"UxTheme.dll");
  ASSERT_NE(file_module, nullptr);
  FreeLibrary(file_module);
  // Without the built-in library: the background colour.
  EXPECT_EQ(UiGetCommonControlsVersion(), 600);
  EXPECT_EQ(draw(FALSE), face);
  // Registered only after the draw without a theme. The first case then expects the green pane, so
  // the library's absence must not have been remembered.
  const ThemeStandIn::Registered theme;
  struct Case {
    const char* name = "";
    BOOL active = TRUE;
    uint32_t run_flags = 0;
    BOOL in_list = FALSE;
    COLORREF background = 0;
    COLORREF shown = 0;
  };
  // The first case meets every condition: theme active, page not modal, not a list item,
  // background equal to the button face. Each later case breaks one of them and must show the
  // plain background colour.
  const Case cases[] = {
      {.name = "themed", .background = face, .shown = kGreen},
      {.name = "theme off", .active = FALSE, .background = face, .shown = face},
      {.name = "modal page", .run_flags = kStgPageModal, .background = face, .shown = face},
      {.name = "list item", .in_list = TRUE, .background = face, .shown = face},
      {.name = "other colour", .background = RGB(1, 2, 3), .shown = RGB(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeStandIn::active = c.active;
    page.run_flags = c.run_flags;
    block_->background = c.background;
    EXPECT_EQ(draw(c.in_list), c.shown);
  }
  ThemeStandIn::active = TRUE;
}

// An owner-drawn item's glyph: the keyed corner shows the page's tab pane
// on a themed face-coloured page, else the item's own fill; a glyph no
// module has draws nothing; the state block's colour is left as it was.
TEST_F(UiPicture, ThemedItemsShowThePaneOrTheirFillBehindTheGlyph) {
  UseModules({{6001, KeyedLayer()}}, {});
  const TestWindow page_window(u"TavoThemedItem", 40, 40);
  ASSERT_NE(page_window.get(), nullptr);
  StgDialogDef page;
  page.window = page_window.get();
  const ThemeStandIn::Registered theme;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  struct Case {
    const char* name = "";
    uint32_t id = 6001;
    BOOL active = TRUE;
    COLORREF fill = 0;
    uint32_t flags = 0;
    POINT corner{};  // the glyph's keyed column, in the 6 x 4 item
    COLORREF shown = 0;
    COLORREF solid = kRed;  // one pixel right and down of it
    POINT outside{5, 0};    // beside the 4 x 4 glyph: left alone
  };
  // The glyph is 4 wide in an item of 6, so at the right edge it starts at 6 - 4 = 2 and leaves
  // column 0 alone. The over flag changes nothing: the fill still shows, not the canvas's blue.
  // For a missing glyph not even the fill is drawn.
  const Case cases[] = {
      {.name = "themed face", .fill = face, .shown = kGreen},
      {.name = "unthemed face", .active = FALSE, .fill = face, .shown = face},
      {.name = "window fill", .fill = window, .shown = window},
      {.name = "right edge",
       .fill = window,
       .flags = kUiLayerRight,
       .corner = {2, 0},
       .shown = window,
       .outside = {0, 0}},
      {.name = "over is not taken", .fill = window, .flags = kUiLayerOver, .shown = window},
      {.name = "opaque", .fill = window, .flags = kUiLayerOpaque, .shown = kKey},
      {.name = "no such glyph", .id = 6005, .fill = window, .shown = kBlue, .solid = kBlue},
  };
  // A colour no case uses, so the check after each draw notices if the item's own fill was left
  // behind in the state block.
  block_->background = RGB(7, 8, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeStandIn::active = c.active;
    Canvas canvas(6, 4, kBlue);
    const RECT r{0, 0, 6, 4};
    UiDrawThemedItem(ctx_, &page, nullptr, canvas.dc(), &r, c.fill, c.id, c.flags);
    EXPECT_EQ(canvas.At(c.corner.x, c.corner.y), c.shown);
    EXPECT_EQ(canvas.At(c.corner.x + 1, c.corner.y + 1), c.solid);
    EXPECT_EQ(canvas.At(c.outside.x, c.outside.y), kBlue);
    EXPECT_EQ(block_->background, RGB(7, 8, 9));
  }
  ThemeStandIn::active = TRUE;
}

TEST_F(UiPicture, ColourAdjustment) {
  const COLORREF sample = RGB(200, 100, 50);  // grey level 124
  struct Case {
    const char* name = "";
    // 50 is neutral in each place. The cases use index 0 for brightness, 1 for contrast, 2 for
    // saturation, 3 for the red balance and 5 for the blue.
    DWORD adjust[6] = {50, 50, 50, 50, 50, 50};
    bool mono = false;
    COLORREF colour = RGB(200, 100, 50);
    COLORREF expected = 0;
  };
  // Balance adds the distance from 50: red 200 + 20 = 220, blue 50 - 10 = 40, and 250 + 20 and 5 -
  // 10 stop at 255 and 0. More saturation moves each channel away from the grey level 124. With
  // neutral values monochrome leaves the colour as it is; once one value differs, the result is
  // the grey level.
  const Case cases[] = {
      {.name = "neutral", .expected = sample},
      {.name = "neutral, monochrome", .mono = true, .expected = sample},
      {.name = "brightness", .adjust = {60, 50, 50, 50, 50, 50}, .expected = RGB(214, 113, 64)},
      {.name = "contrast", .adjust = {50, 60, 50, 50, 50, 50}, .expected = RGB(205, 97, 43)},
      {.name = "saturation", .adjust = {50, 50, 60, 50, 50, 50}, .expected = RGB(208, 97, 42)},
      {.name = "balance", .adjust = {50, 50, 50, 70, 50, 40}, .expected = RGB(220, 100, 40)},
      {.name = "balance clamps",
       .adjust = {50, 50, 50, 70, 50, 40},
       .colour = RGB(250, 10, 5),
       .expected = RGB(255, 10, 0)},
      {.name = "monochrome grey level",
       .adjust = {50, 50, 50, 70, 50, 50},
       .mono = true,
       .expected = RGB(124, 124, 124)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiAdjustColour(c.adjust, c.colour, c.mono), c.expected);
  }
  // Through the state block's values.
  block_->adjust[0] = 60;
  EXPECT_EQ(UiAdjustPictureColour(ctx_, sample, FALSE), RGB(214, 113, 64));
  EXPECT_EQ(UiAdjustPictureColour(nullptr, sample, FALSE), sample);
}

TEST_F(UiPicture, PaletteOnlyOnAPaletteDisplay) {
  // The machine's display has 32 bits a pixel.
  EXPECT_EQ(UiIsPaletteDisplay(), FALSE);
  EXPECT_EQ(UiPreviewPalette(nullptr, 0, 0), nullptr);
  Canvas canvas(2, 2, kWhite);
  // A real DC makes no difference: at 32 bits a pixel the answer is null, as it is for a null DC,
  // so there is no palette to delete here.
  EXPECT_EQ(UiPreviewPalette(canvas.dc(), 3, kRed), nullptr);
  EXPECT_EQ(UiPreviewPalette(canvas.dc(), -1, 0), nullptr);
}

}  // namespace
