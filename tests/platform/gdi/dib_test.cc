// DIBs per bit depth onto contexts, and the checks every DIB header passes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/gdi/dib_check.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

// A packed DIB built field by field: header, masks or table, bits.
struct DibBytes {
  // Owns all the bytes; header() and info() point into it, so growing the vector invalidates what
  // they returned.
  std::vector<uint8_t> bytes;
  // Needs at least a whole header in bytes, which MakeDib guarantees.
  BITMAPINFOHEADER& header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
};

// Appends the parts in the order a packed DIB has them and checks nothing, so callers pad each row
// to 4 bytes themselves. A 3 x 2 DIB at 8 bpp with 4 colours takes 40 + 16 + 8 = 64 bytes, with
// its bits at 56.
DibBytes MakeDib(LONG width, LONG height, WORD bpp, const std::vector<RGBQUAD>& table,
                 const std::vector<DWORD>& masks, const std::vector<uint8_t>& bits) {
  DibBytes d;
  // Giving masks is what selects BI_BITFIELDS. The table's size goes into biClrUsed, where 0 would
  // stand for a full table at 8 bpp or less, so callers at those depths pass a table.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER),
                     width,
                     height,
                     1,
                     bpp,
                     masks.empty() ? BI_RGB : BI_BITFIELDS,
                     0,
                     0,
                     0,
                     static_cast<DWORD>(table.size()),
                     0};
  d.bytes.resize(sizeof h);
  std::memcpy(d.bytes.data(), &h, sizeof h);
  for (DWORD m : masks) {
    const auto* p = reinterpret_cast<const uint8_t*>(&m);
    d.bytes.insert(d.bytes.end(), p, p + 4);
  }
  // RGBQUAD is four bytes, blue first, in memory as in a DIB, so entries are copied as they are.
  for (const RGBQUAD& q : table) {
    const auto* p = reinterpret_cast<const uint8_t*>(&q);
    d.bytes.insert(d.bytes.end(), p, p + 4);
  }
  d.bytes.insert(d.bytes.end(), bits.begin(), bits.end());
  return d;
}

class Dib : public DcTest {};

// Each depth draws a 2 x 2 bottom-up DIB whose first row in memory is the
// picture's bottom row; the expected colours follow from the table, masks
// or bytes as written.
TEST_F(Dib, EachDepthLandsWithItsColours) {
  // The members run blue, green, red, reserved, so {0, 0, 255, 0} is red.
  const RGBQUAD red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0}, grey{80, 80, 80, 0};
  // At 1 bpp the bottom row's 0x40 starts with bits 0 and 1, giving red then blue, and the top
  // row's 0x80 gives blue then red. At 4 bpp the high nibble is the left pixel: 0x23 is blue, then
  // grey. At 16 bpp the bytes 0x00, 0x7C form 0x7C00, full red in 5-5-5. At 24 bpp the bytes 1, 2,
  // 3 are blue, green, red and so read back as RGB(3, 2, 1).
  struct Case {
    const char* name;
    WORD bpp;
    std::vector<RGBQUAD> table;
    std::vector<DWORD> masks;
    std::vector<uint8_t> bits;  // bottom row first, rows padded to 4 bytes
    COLORREF want[4];           // top-left, top-right, bottom-left, bottom-right
  } cases[] = {
      {"1 bpp",
       1,
       {red, blue},
       {},
       {0x40, 0, 0, 0, 0x80, 0, 0, 0},
       {RGB(0, 0, 255), RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)}},
      {"4 bpp",
       4,
       {red, green, blue, grey},
       {},
       {0x23, 0, 0, 0, 0x01, 0, 0, 0},
       {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(80, 80, 80)}},
      {"8 bpp",
       8,
       {red, green, blue, grey},
       {},
       {3, 2, 0, 0, 1, 0, 0, 0},
       {RGB(0, 255, 0), RGB(255, 0, 0), RGB(80, 80, 80), RGB(0, 0, 255)}},
      {"16 bpp 5-5-5",
       16,
       {},
       {},
       {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F},
       {RGB(0, 0, 255), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)}},
      {"16 bpp 5-6-5",
       16,
       {},
       {0xF800, 0x07E0, 0x001F},
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0},
       {RGB(0, 0, 255), RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0)}},
      {"24 bpp",
       24,
       {},
       {},
       {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
       {RGB(9, 8, 7), RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)}},
      {"32 bpp",
       32,
       {},
       {},
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
       {RGB(9, 8, 7), RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibBytes dib = MakeDib(2, 2, c.bpp, c.table, c.masks, c.bits);
    HDC dc = MemoryDc(2, 2);
    // The bits are the last part, so counting back from the end finds them whatever masks or table
    // precede them.
    const uint8_t* bits = dib.bytes.data() + dib.bytes.size() - c.bits.size();
    // The result is the number of lines set, here both.
    ASSERT_EQ(2, SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, dib.info(), DIB_RGB_COLORS));
    EXPECT_EQ(c.want[0], GetPixel(dc, 0, 0));
    EXPECT_EQ(c.want[1], GetPixel(dc, 1, 0));
    EXPECT_EQ(c.want[2], GetPixel(dc, 0, 1));
    EXPECT_EQ(c.want[3], GetPixel(dc, 1, 1));
    // The packed form gives the same bitmap.
    std::string why;
    HBITMAP packed = platform::gdi::BitmapFromPackedDib(dib.bytes.data(), dib.bytes.size(), &why);
    ASSERT_NE(nullptr, packed) << why;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, packed);
    // Two opposite corners are enough: a flip in either direction would bring a different colour
    // to (1, 0).
    EXPECT_EQ(c.want[1], GetPixel(mem, 1, 0));
    EXPECT_EQ(c.want[2], GetPixel(mem, 0, 1));
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(packed);
  }
}

TEST_F(Dib, BadHeadersAreRefusedAndDrawNothing) {
  // More than the 16 bytes that a 4 x 4 picture at 8 bpp needs.
  const std::vector<uint8_t> bits(64, 0xFF);
  struct Case {
    const char* name;
    // Spoils a header that is otherwise valid. For example, 257 colours are more than 8 bits can
    // index, and they claim 1028 bytes of table where the whole buffer has 112; a biSizeImage of 4
    // falls short of four lines of 4 bytes.
    std::function<void(DibBytes*)> spoil;
  } cases[] = {
      {"short header", [](DibBytes* d) { d->header().biSize = 12; }},
      {"two planes", [](DibBytes* d) { d->header().biPlanes = 2; }},
      {"3 bits a pixel", [](DibBytes* d) { d->header().biBitCount = 3; }},
      {"run-length", [](DibBytes* d) { d->header().biCompression = 1; }},
      {"no width", [](DibBytes* d) { d->header().biWidth = 0; }},
      {"no height", [](DibBytes* d) { d->header().biHeight = 0; }},
      {"huge", [](DibBytes* d) { d->header().biWidth = d->header().biHeight = 0x7FFFFFFF; }},
      {"table too big", [](DibBytes* d) { d->header().biClrUsed = 257; }},
      {"size too small for the lines", [](DibBytes* d) { d->header().biSizeImage = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibBytes dib = MakeDib(4, 4, 8, std::vector<RGBQUAD>(2, RGBQUAD{0, 0, 0, 0}), {}, bits);
    c.spoil(&dib);
    HDC dc = MemoryDc(4, 4);
    // Starting from white gives the pixel check after the refused call a known value.
    PatBlt(dc, 0, 0, 4, 4, WHITENESS);
    SetLastError(0);
    EXPECT_EQ(0, StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), dib.info(), DIB_RGB_COLORS,
                               SRCCOPY));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 1, 1));
  }
}

TEST(DibCheck, PackedDibsCutShortAreRefused) {
  // Rows of 3 pixels are padded to 4 bytes, so the whole is 40 + 16 + 8 = 64 bytes. The cases keep
  // 20, 48 and 63 of them, ending inside the header, the table and the bits.
  DibBytes dib = MakeDib(3, 2, 8, std::vector<RGBQUAD>(4), {}, std::vector<uint8_t>(8, 1));
  struct Case {
    const char* name;
    size_t keep;
  } cases[] = {
      {"header only partly", 20},
      {"table cut", sizeof(BITMAPINFOHEADER) + 8},
      {"bits cut", dib.bytes.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::gdi::DibLayout layout;
    uint64_t offset = 0;
    std::string why;
    // Only the length passed is shortened; the buffer stays whole, so the refusal has to come from
    // the length.
    EXPECT_FALSE(platform::gdi::ParsePackedDib(dib.bytes.data(), c.keep, &layout, &offset, &why));
    EXPECT_FALSE(why.empty());
  }
  platform::gdi::DibLayout layout;
  uint64_t offset = 0;
  std::string why;
  ASSERT_TRUE(
      platform::gdi::ParsePackedDib(dib.bytes.data(), dib.bytes.size(), &layout, &offset, &why));
  // The bits follow the header and four table entries: 40 + 16 = 56.
  EXPECT_EQ(sizeof(BITMAPINFOHEADER) + 16, offset);
  EXPECT_EQ(4u, layout.stride);
}

TEST(DibCheck, OverlappingOrBrokenMasksAreRefused) {
  // In the overlap row, 0x0FE0 and 0xF800 share the bit 0x0800. 0xF8000 reaches up to bit 19,
  // which a 16-bit pixel does not have.
  struct Case {
    const char* name;
    std::vector<DWORD> masks;
    bool ok;
  } cases[] = {
      {"5-6-5", {0xF800, 0x07E0, 0x001F}, true},
      {"overlap", {0xF800, 0x0FE0, 0x001F}, false},
      {"gap in a mask", {0xF000 | 0x0200, 0x07E0, 0x001F}, false},
      {"past 16 bits", {0xF8000, 0x07E0, 0x001F}, false},
      {"empty", {0, 0x07E0, 0x001F}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mask of zero still counts as given, so every case is built as BI_BITFIELDS.
    DibBytes dib = MakeDib(2, 2, 16, {}, c.masks, std::vector<uint8_t>(8));
    platform::gdi::DibLayout layout;
    uint64_t offset = 0;
    std::string why;
    EXPECT_EQ(c.ok, platform::gdi::ParsePackedDib(dib.bytes.data(), dib.bytes.size(), &layout,
                                                  &offset, &why))
        << why;
  }
}

TEST_F(Dib, CreateDIBitmapWithInitHoldsTheBits) {
  DibBytes dib = MakeDib(2, 1, 24, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0});
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // With neither masks nor table, the bits start right after the header.
  const uint8_t* bits = dib.bytes.data() + sizeof(BITMAPINFOHEADER);
  // CBM_INIT is what makes the call take the bits; without it the bitmap's contents would not be
  // set from them.
  HBITMAP bm =
      CreateDIBitmap(display, &dib.info()->bmiHeader, CBM_INIT, bits, dib.info(), DIB_RGB_COLORS);
  ASSERT_NE(nullptr, bm);
  HDC mem = CreateCompatibleDC(display);
  HGDIOBJ old = SelectObject(mem, bm);
  EXPECT_EQ(RGB(3, 2, 1), GetPixel(mem, 0, 0));
  EXPECT_EQ(RGB(6, 5, 4), GetPixel(mem, 1, 0));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteDC(display);
  DeleteObject(bm);
}

TEST_F(Dib, GetDIBitsReadsBackWhatWasDrawn) {
  HDC dc = MemoryDc(3, 2);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  SetPixel(dc, 2, 1, RGB(4, 5, 6));
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and a bit count of 0, GetDIBits only fills in the header, so info must start
  // zeroed apart from biSize.
  ASSERT_EQ(1, GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, 0, nullptr, &info, DIB_RGB_COLORS));
  EXPECT_EQ(3, info.bmiHeader.biWidth);
  EXPECT_EQ(32, info.bmiHeader.biBitCount);
  // Read as a bottom-up 24-bit DIB: row 0 in memory is the bottom row.
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biHeight = 2;
  // Three pixels take 9 bytes, padded to 12 a row. The 0xEE filler makes a byte that was not
  // written stand out.
  std::vector<uint8_t> bits(2 * 12, 0xEE);
  // The bitmap is still selected into dc, so it is read through another context.
  HDC other = CreateCompatibleDC(nullptr);
  ASSERT_EQ(
      2, GetDIBits(other, static_cast<HBITMAP>(bitmap), 0, 2, bits.data(), &info, DIB_RGB_COLORS));
  DeleteDC(other);
  // Pixel (2, 1) lies in the bottom row, first in memory, at 2 * 3 = 6.
  EXPECT_EQ((std::vector<uint8_t>{6, 5, 4}),
            std::vector<uint8_t>(bits.begin() + 6, bits.begin() + 9));
  // Pixel (0, 0) starts the second row in memory, at byte 12.
  EXPECT_EQ((std::vector<uint8_t>{3, 2, 1}),
            std::vector<uint8_t>(bits.begin() + 12, bits.begin() + 15));
}

}  // namespace
}  // namespace tavo_test
