// Streamed bitmaps: stretched, blitted and made whole, they give the pixels
// of the bitmap their rows come from; a stretch down the picture asks for
// each row once; rows that fail fail the call that reads them and every
// later one.
#include "platform/gdi/streamed_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/xlate.h"
#include "tests/platform/gdi/bitmap_helper.h"
#include "tests/platform/gdi/copy_rows.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::CreateStreamedBitmap;
using platform::gdi::FillStreamedBitmap;
using platform::gdi::RowMaker;
using platform::gdi::StreamedBitmapFailure;
using tavo_test::Asked;
using tavo_test::CopyRows;
using tavo_test::EngineTest;
using tavo_test::TestBitmap;

// A streamed bitmap of the rows of `from`, locked, deleted at scope end.
class Streamed {
 public:
  explicit Streamed(const TestBitmap& from, LONG fail_at = -1) {
    bitmap_ = CreateStreamedBitmap(from.so()->sizlBitmap, from.so()->iBitmapFormat,
                                   std::make_unique<CopyRows>(from.so(), &asked_, fail_at));
    EXPECT_NE(bitmap_, nullptr);
    so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  ~Streamed() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  Streamed(const Streamed&) = delete;
  Streamed& operator=(const Streamed&) = delete;
  SURFOBJ* so() const { return so_; }
  HSURF handle() const { return reinterpret_cast<HSURF>(bitmap_); }
  const Asked& asked() const { return asked_; }

 private:
  Asked asked_;
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

class StreamedBitmap : public EngineTest {
 protected:
  void TearDown() override {
    platform::gdi::test::SetBlitFastPaths(true);
    EngineTest::TearDown();
  }
};

// Whatever the scale, mode, translation and bands of the target, a stretch
// of the streamed bitmap draws what the stretch of its whole bitmap draws.
// Drawn top band first, the rows are made once each and never held whole; a
// band above the rows made starts them again; a mirrored picture is made
// whole.
TEST_F(StreamedBitmap, StretchesAsTheWholeBitmap) {
  ULONG grey[256];
  for (ULONG i = 0; i < 256; ++i) grey[i] = (i * 0x010203u) & 0xFFFFFF;
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 256, grey, 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ULONG bw[] = {0x000000, 0xFFFFFF};
  HPALETTE mono = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
  XLATEOBJ* to_rgb = platform::gdi::CreateXlate(indexed, rgb);
  XLATEOBJ* to_mono = platform::gdi::CreateXlate(rgb, mono);
  ASSERT_NE(to_rgb, nullptr);
  ASSERT_NE(to_mono, nullptr);
  enum class Bands { kOne, kTopFirst, kBottomFirst };
  struct Case {
    const char* name = "";
    ULONG src_format = BMF_24BPP;
    ULONG dst_format = BMF_24BPP;
    RECTL dst{};
    RECTL src{};
    ULONG mode = COLORONCOLOR;
    XLATEOBJ* xlate = nullptr;
    Bands bands = Bands::kOne;
    bool once = true;    // every row made at most once
    bool whole = false;  // made whole for the stretch
  };
  const Case kCases[] = {
      {.name = "shrink, 24 bpp", .dst = {1, 2, 30, 40}, .src = {0, 0, 37, 53}},
      {.name = "enlarge, 32 bpp",
       .src_format = BMF_32BPP,
       .dst_format = BMF_32BPP,
       .dst = {0, 0, 48, 60},
       .src = {2, 3, 30, 41}},
      {.name = "1 bpp to 1 bpp",
       .src_format = BMF_1BPP,
       .dst_format = BMF_1BPP,
       .dst = {0, 0, 41, 29},
       .src = {0, 0, 37, 53}},
      {.name = "source beyond the bitmap", .dst = {0, 0, 48, 60}, .src = {-5, -4, 40, 57}},
      {.name = "black on white shrinks rows together",
       .src_format = BMF_8BPP,
       .dst_format = BMF_8BPP,
       .dst = {0, 0, 9, 11},
       .src = {0, 0, 37, 53},
       .mode = BLACKONWHITE},
      {.name = "translated",
       .src_format = BMF_8BPP,
       .dst = {3, 1, 44, 58},
       .src = {0, 0, 37, 53},
       .xlate = to_rgb},
      {.name = "halftone",
       .dst_format = BMF_1BPP,
       .dst = {0, 0, 48, 60},
       .src = {0, 0, 37, 53},
       .mode = HALFTONE,
       .xlate = to_mono},
      {.name = "bands from the top",
       .dst = {0, 0, 48, 60},
       .src = {0, 0, 37, 53},
       .bands = Bands::kTopFirst},
      {.name = "bands from the bottom",
       .dst = {0, 0, 48, 60},
       .src = {0, 0, 37, 53},
       .bands = Bands::kBottomFirst,
       .once = false},
      {.name = "mirrored", .dst = {0, 60, 48, 0}, .src = {0, 0, 37, 53}, .whole = true},
  };
  for (const Case& c : kCases) {
    for (bool fast : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " generic"));
      platform::gdi::test::SetBlitFastPaths(fast);
      TestBitmap whole(37, 53, c.src_format);
      whole.Scramble(5);
      Streamed streamed(whole);
      TestBitmap want(48, 60, c.dst_format), got(48, 60, c.dst_format);
      want.Fill(0x5A5A5A & want.Max());
      got.Fill(0x5A5A5A & got.Max());
      std::vector<RECTL> bands = {{0, 0, 48, 60}};
      if (c.bands == Bands::kTopFirst) bands = {{0, 0, 48, 25}, {0, 25, 48, 60}};
      if (c.bands == Bands::kBottomFirst) bands = {{0, 25, 48, 60}, {0, 0, 48, 25}};
      for (const RECTL& band : bands) {
        const platform::gdi::Region region = platform::gdi::Region::FromRect(band);
        CLIPOBJ* clip = platform::gdi::CreateClipObj(&region);
        ASSERT_NE(clip, nullptr);
        RECTL d = c.dst, s = c.src;
        ASSERT_TRUE(EngStretchBlt(want.so(), whole.so(), nullptr, clip, c.xlate, nullptr, nullptr,
                                  &d, &s, nullptr, c.mode));
        ASSERT_TRUE(EngStretchBlt(got.so(), streamed.so(), nullptr, clip, c.xlate, nullptr, nullptr,
                                  &d, &s, nullptr, c.mode));
        platform::gdi::DeleteClipObj(clip);
      }
      EXPECT_EQ(got.Pixels(), want.Pixels());
      EXPECT_EQ(!platform::gdi::test::IsStreamed(streamed.so()), c.whole);
      if (c.once) {
        EXPECT_LE(streamed.asked().rows, 53);
        EXPECT_EQ(streamed.asked().rewinds, 0);
      } else {
        EXPECT_GT(streamed.asked().rewinds, 0);
      }
      // Bits read from outside the engine are the picture's, streamed or not.
      EXPECT_EQ(std::memcmp(streamed.so()->pvBits, whole.so()->pvBits, whole.so()->cjBits), 0);
    }
  }
  platform::gdi::DeleteXlate(to_rgb);
  platform::gdi::DeleteXlate(to_mono);
  EngDeletePalette(indexed);
  EngDeletePalette(rgb);
  EngDeletePalette(mono);
}

// A blit from, onto or through a streamed bitmap makes it whole first, as
// the picture writers do, and so does a read of its bits from outside the
// engine: the reader sees every row, and the bitmap's bits are its rows
// from then on, made once.
TEST_F(StreamedBitmap, BlitsMakeItWhole) {
  TestBitmap whole(19, 23, BMF_24BPP);
  whole.Scramble(9);
  const SIZE_T bytes = whole.so()->cjBits;
  for (const char* call : {"copy", "bitblt", "onto", "fill", "touch"}) {
    SCOPED_TRACE(call);
    Streamed streamed(whole);
    TestBitmap target(19, 23, BMF_24BPP);
    RECTL all{0, 0, 19, 23};
    POINTL at{0, 0};
    if (std::string(call) == "copy") {
      ASSERT_TRUE(EngCopyBits(target.so(), streamed.so(), nullptr, nullptr, &all, &at));
      EXPECT_EQ(target.Pixels(), whole.Pixels());
    } else if (std::string(call) == "bitblt") {
      ASSERT_TRUE(EngBitBlt(target.so(), streamed.so(), nullptr, nullptr, nullptr, &all, &at,
                            nullptr, nullptr, nullptr, 0xCCCC));
      EXPECT_EQ(target.Pixels(), whole.Pixels());
    } else if (std::string(call) == "onto") {
      // Drawn on, it keeps its rows where nothing was drawn.
      RECTL corner{0, 0, 2, 2};
      ASSERT_TRUE(EngEraseSurface(streamed.so(), &corner, 0x123456));
      EXPECT_EQ(
          std::memcmp(static_cast<const BYTE*>(streamed.so()->pvScan0) + 5 * streamed.so()->lDelta,
                      static_cast<const BYTE*>(whole.so()->pvScan0) + 5 * whole.so()->lDelta,
                      static_cast<size_t>(whole.so()->lDelta)),
          0);
    } else if (std::string(call) == "fill") {
      ASSERT_TRUE(FillStreamedBitmap(streamed.so()));
    } else {
      // A driver reading the bits itself: the first byte it reads makes the
      // bitmap whole.
      const BYTE* last = static_cast<const BYTE*>(streamed.so()->pvScan0) + bytes - 1;
      EXPECT_EQ(*last, static_cast<const BYTE*>(whole.so()->pvScan0)[bytes - 1]);
      EXPECT_FALSE(platform::gdi::test::IsStreamed(streamed.so()));
    }
    if (std::string(call) != "onto") {
      EXPECT_EQ(std::memcmp(streamed.so()->pvBits, whole.so()->pvBits, bytes), 0);
    }
    EXPECT_EQ(streamed.asked().rows, 23);
    ASSERT_TRUE(FillStreamedBitmap(streamed.so()));
    EXPECT_EQ(streamed.asked().rows, 23) << "made whole once";
  }
}

// Rows that cannot be made fail the stretch that reads them, and every
// later read, with the maker's reason.
TEST_F(StreamedBitmap, RowsThatFailFailTheReads) {
  TestBitmap whole(30, 40, BMF_24BPP);
  whole.Scramble(3);
  for (LONG fail_at : {0, 17, 39}) {
    SCOPED_TRACE(fail_at);
    Streamed streamed(whole, fail_at);
    std::string reason;
    EXPECT_FALSE(StreamedBitmapFailure(streamed.handle(), &reason));
    TestBitmap target(30, 40, BMF_24BPP);
    RECTL d{0, 0, 30, 40}, s{0, 0, 30, 40};
    SetLastError(0);
    EXPECT_FALSE(EngStretchBlt(target.so(), streamed.so(), nullptr, nullptr, nullptr, nullptr,
                               nullptr, &d, &s, nullptr, COLORONCOLOR));
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    ASSERT_TRUE(StreamedBitmapFailure(streamed.handle(), &reason));
    EXPECT_EQ(reason, "disk on fire");
    POINTL at{0, 0};
    EXPECT_FALSE(EngCopyBits(target.so(), streamed.so(), nullptr, nullptr, &d, &at));
    EXPECT_FALSE(FillStreamedBitmap(streamed.so()));
    EXPECT_EQ(streamed.asked().rows, fail_at) << "no row is asked for after the failure";
  }
  // Rows a stretch does not take are made when the bitmap is finished, so
  // that a failure past them is still seen.
  {
    Streamed streamed(whole, 39);
    TestBitmap target(15, 10, BMF_24BPP);
    RECTL d{0, 0, 15, 10}, s{0, 0, 30, 40};  // rows 2, 6, ... 38
    ASSERT_TRUE(EngStretchBlt(target.so(), streamed.so(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, &d, &s, nullptr, COLORONCOLOR));
    EXPECT_EQ(streamed.asked().rows, 39) << "rows 0 to 38, the last taken";
    EXPECT_FALSE(platform::gdi::FinishStreamedBitmap(streamed.so()));
    std::string reason;
    ASSERT_TRUE(StreamedBitmapFailure(streamed.handle(), &reason));
    EXPECT_EQ(reason, "disk on fire");
  }
  {
    Streamed streamed(whole);
    EXPECT_TRUE(platform::gdi::FinishStreamedBitmap(streamed.so()));
    EXPECT_EQ(streamed.asked().rows, 40);
  }
  {
    // Read from outside the engine, rows that fail leave the rest zeros
    // and their reason with the bitmap, for the caller to see after.
    Streamed streamed(whole, 17);
    const auto* bits = static_cast<const BYTE*>(streamed.so()->pvScan0);
    EXPECT_EQ(std::memcmp(bits, whole.so()->pvScan0, 17 * size_t(whole.so()->lDelta)), 0);
    EXPECT_EQ(bits[streamed.so()->cjBits - 1], 0);
    std::string reason;
    ASSERT_TRUE(StreamedBitmapFailure(streamed.handle(), &reason));
    EXPECT_EQ(reason, "disk on fire");
    EXPECT_FALSE(FillStreamedBitmap(streamed.so()));
  }
  // A bitmap that is not streamed has no failure and is whole already.
  std::string none;
  EXPECT_FALSE(StreamedBitmapFailure(whole.handle(), &none));
  EXPECT_TRUE(FillStreamedBitmap(whole.so()));
  EXPECT_TRUE(platform::gdi::FinishStreamedBitmap(whole.so()));
}

}  // namespace
