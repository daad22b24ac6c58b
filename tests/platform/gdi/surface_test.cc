/*
 * Takes engine surfaces through their life: a bitmap is created, locked to get its SURFOBJ,
 * written and read pixel by pixel, unlocked and deleted. The handle serves for locking and
 * deleting, the SURFOBJ for pixel access and unlocking. Pixels are checked through ReadPixel and
 * also in the raw bytes, so a layout mistake shared by reading and writing still shows. The
 * lifecycle tests compare the engine's live counts with values taken at their start, so they don't
 * depend on what else is alive. Other tests cover refused sizes, stale or foreign handles, and
 * device surfaces, which have no bits.
 */
#include "platform/gdi/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::AlignedStride;
using platform::gdi::QuerySurface;
using platform::gdi::ReadPixel;
using platform::gdi::SurfaceState;
using platform::gdi::WritePixel;
using tavo_test::EngineTest;

// By default the engine works out the row size (stride 0), allocates the bits itself (null) and
// makes a bottom-up bitmap (no BMF_TOPDOWN). The bitmap handle is cast because locking and
// deleting take an HSURF; a null result passes through unchanged.
HSURF MakeBitmap(LONG cx, LONG cy, ULONG format, FLONG fl = 0, LONG stride = 0,
                 void* bits = nullptr) {
  return reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, stride, format, fl, bits));
}

// A value for pixel (x, y) that uses every bit of the format.
ULONG PatternValue(ULONG bpp, LONG x, LONG y) {
  // The product wraps at 64 bits and its upper half is used. The + 1 keeps pixel (0, 0) from
  // giving 0: there the upper half is 0x9E3779B9, which masks to 0xB9 at 8bpp and to 1 at 1bpp.
  uint64_t v = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(x * 131 + y * 7 + 1);
  // 32bpp skips the mask because shifting a 32-bit 1 by 32 is undefined.
  return bpp == 32 ? static_cast<ULONG>(v >> 32) : static_cast<ULONG>(v >> 32) & ((1u << bpp) - 1);
}

struct FormatCase {
  const char* name;
  ULONG format;
  ULONG bpp;
  LONG width;
  LONG height;
};

// Most widths leave a partly used byte or padding in the row. Rounded up to 32 bits, 13 pixels at
// 1bpp go from 2 bytes to 4, and 5 pixels at 24bpp from 15 to 16. Only the 32bpp row fills its 16
// bytes exactly.
const FormatCase kFormats[] = {
    {"1bpp, width not a multiple of 8", BMF_1BPP, 1, 13, 5},
    {"4bpp, odd width", BMF_4BPP, 4, 7, 4},
    {"8bpp", BMF_8BPP, 8, 5, 3},
    {"16bpp", BMF_16BPP, 16, 3, 4},
    {"24bpp, row padded to 32 bits", BMF_24BPP, 24, 5, 3},
    {"32bpp", BMF_32BPP, 32, 4, 2},
};

class Surface : public EngineTest {};

TEST_F(Surface, EveryFormatAndOrientationHoldsItsPixels) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    // Top-down and bottom-up twins take the same pixels.
    HSURF down = MakeBitmap(c.width, c.height, c.format, BMF_TOPDOWN);
    HSURF up = MakeBitmap(c.width, c.height, c.format, 0);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    SURFOBJ* d = EngLockSurface(down);
    SURFOBJ* u = EngLockSurface(up);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(u, nullptr);
    uint64_t stride = AlignedStride(c.format, c.width);
    // The stride must be a multiple of 4 bytes and hold the row: five 24bpp pixels need 120 bits,
    // and 16 bytes offer 128.
    EXPECT_EQ(stride % 4, 0u);
    EXPECT_GE(stride * 8, static_cast<uint64_t>(c.width) * c.bpp);
    for (SURFOBJ* so : {d, u}) {
      EXPECT_EQ(so->iType, STYPE_BITMAP);
      EXPECT_EQ(so->iBitmapFormat, c.format);
      EXPECT_EQ(so->sizlBitmap.cx, c.width);
      EXPECT_EQ(so->sizlBitmap.cy, c.height);
      EXPECT_EQ(so->cjBits, stride * c.height);
      const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
      // Runs before the first write and covers the padding too, which the row comparison further
      // down relies on. ASSERT stops at the first bad byte instead of reporting each one.
      for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0) << "engine bits are zeroed";
    }
    EXPECT_EQ(d->fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
    EXPECT_EQ(d->pvScan0, d->pvBits);
    EXPECT_EQ(d->lDelta, static_cast<LONG>(stride));
    EXPECT_EQ(u->fjBitmap & BMF_TOPDOWN, 0);
    // pvScan0 is the top row in both orientations, and row y lies at pvScan0 + y * lDelta. A
    // bottom-up bitmap of three 16-byte rows therefore has pvScan0 32 bytes into the bits and an
    // lDelta of -16.
    EXPECT_EQ(u->pvScan0, static_cast<BYTE*>(u->pvBits) + stride * (c.height - 1));
    EXPECT_EQ(u->lDelta, -static_cast<LONG>(stride));

    // All pixels are written before any is read, so a write that spills into a neighbour written
    // earlier is noticed.
    for (LONG y = 0; y < c.height; ++y) {
      for (LONG x = 0; x < c.width; ++x) {
        ASSERT_TRUE(WritePixel(d, x, y, PatternValue(c.bpp, x, y)));
        ASSERT_TRUE(WritePixel(u, x, y, PatternValue(c.bpp, x, y)));
      }
    }
    for (LONG y = 0; y < c.height; ++y) {
      for (LONG x = 0; x < c.width; ++x) {
        ULONG a = 0, b = 0;
        ASSERT_TRUE(ReadPixel(d, x, y, &a));
        ASSERT_TRUE(ReadPixel(u, x, y, &b));
        ASSERT_EQ(a, PatternValue(c.bpp, x, y)) << x << "," << y;
        ASSERT_EQ(b, a) << x << "," << y;
      }
      // Row y of the top-down bitmap is row height-1-y of the bottom-up
      // one in memory.
      const BYTE* drow = static_cast<const BYTE*>(d->pvBits) + stride * y;
      const BYTE* urow = static_cast<const BYTE*>(u->pvBits) + stride * (c.height - 1 - y);
      // Compares the full stride, padding included; that works because the padding starts as zero
      // and pixel writes must leave it alone.
      EXPECT_EQ(std::memcmp(drow, urow, stride), 0) << "row " << y;
    }
    ULONG v = 0;
    // Width and height are the first coordinates outside. They are refused, as is -1, and not
    // clamped to the edge.
    EXPECT_FALSE(ReadPixel(d, c.width, 0, &v));
    EXPECT_FALSE(ReadPixel(d, 0, c.height, &v));
    EXPECT_FALSE(WritePixel(d, -1, 0, 0));
    EngUnlockSurface(d);
    EngUnlockSurface(u);
    EXPECT_TRUE(EngDeleteSurface(down));
    EXPECT_TRUE(EngDeleteSurface(up));
  }
}

TEST_F(Surface, PixelsSitWhereTheFormatPutsThem) {
  struct Row {
    const char* name;
    ULONG format;
    LONG x;
    ULONG value;
    size_t offset;            // first byte of the row touched
    std::vector<BYTE> bytes;  // expected bytes from offset
  };
  // At 1bpp, x = 9 is in byte 9 / 8 = 1 under the mask 0x80 >> 1 = 0x40. At 24bpp, x = 1 starts at
  // byte 3, and 0x112233 is stored lowest byte first as 33 22 11.
  const Row rows[] = {
      {"1bpp leftmost pixel is the high bit", BMF_1BPP, 0, 1, 0, {0x80}},
      {"1bpp ninth pixel", BMF_1BPP, 9, 1, 1, {0x40}},
      {"4bpp even pixel is the high nibble", BMF_4BPP, 2, 0xA, 1, {0xA0}},
      {"4bpp odd pixel is the low nibble", BMF_4BPP, 3, 0xA, 1, {0x0A}},
      {"16bpp little-endian", BMF_16BPP, 1, 0x1234, 2, {0x34, 0x12}},
      {"24bpp blue, green, red", BMF_24BPP, 1, 0x112233, 3, {0x33, 0x22, 0x11}},
      {"32bpp little-endian", BMF_32BPP, 1, 0xAABBCCDD, 4, {0xDD, 0xCC, 0xBB, 0xAA}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // With a single top-down row, an index into the bits is also the offset within the row.
    HSURF h = MakeBitmap(16, 1, r.format, BMF_TOPDOWN);
    SURFOBJ* so = EngLockSurface(h);
    ASSERT_NE(so, nullptr);
    ASSERT_TRUE(WritePixel(so, r.x, 0, r.value));
    const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
    // Every byte of the bitmap is looked at, so a write that also touches a neighbouring pixel
    // fails. Outside the expected range the engine's initial zeros must remain.
    for (size_t i = 0; i < so->cjBits; ++i) {
      bool in = i >= r.offset && i < r.offset + r.bytes.size();
      EXPECT_EQ(bits[i], in ? r.bytes[i - r.offset] : 0) << "byte " << i;
    }
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
}

TEST_F(Surface, NoZeroInitBitsCarryTheMarker) {
  HSURF marked = MakeBitmap(9, 3, BMF_8BPP, BMF_TOPDOWN | BMF_NOZEROINIT);
  SURFOBJ* so = EngLockSurface(marked);
  ASSERT_NE(so, nullptr);
  const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
  for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], platform::gdi::kUnwrittenMarker);
  ASSERT_TRUE(WritePixel(so, 4, 1, 0x11));
  ULONG v = 0;
  // Reads the left neighbour of the pixel just written. At 8bpp a pixel is one byte, so its value
  // is the marker itself.
  ReadPixel(so, 3, 1, &v);
  EXPECT_EQ(v, platform::gdi::kUnwrittenMarker) << "a pixel nobody wrote shows";
  EngUnlockSurface(so);
  EngDeleteSurface(marked);
}

TEST_F(Surface, CallerBitsStayTheCallers) {
  // 24bpp, 3 pixels, rows of 12 bytes (more than the 9 a row needs), with
  // guard bytes after the rows.
  std::vector<BYTE> buffer(12 * 4 + 8, 0xEE);
  // Four rows of 12 bytes take 48 of the buffer's 56, which leaves 8 guard bytes. The surface
  // works directly on the buffer, so the buffer has to stay in place until the surface is deleted.
  HSURF h = MakeBitmap(3, 4, BMF_24BPP, 0, 12, buffer.data());
  ASSERT_NE(h, nullptr);
  SURFOBJ* so = EngLockSurface(h);
  EXPECT_EQ(so->pvBits, buffer.data());
  // Bottom-up, so the top row comes after three others: 3 * 12 = 36.
  EXPECT_EQ(so->pvScan0, buffer.data() + 36);
  EXPECT_EQ(so->lDelta, -12);
  EXPECT_EQ(so->cjBits, 48u);
  ASSERT_TRUE(WritePixel(so, 2, 0, 0x010203));  // top row: last in memory
  // Pixel 2 starts 2 * 3 = 6 bytes into its row. The low byte 0x03 comes first and the high byte
  // 0x01 two bytes later.
  EXPECT_EQ(buffer[36 + 6], 0x03);
  EXPECT_EQ(buffer[36 + 8], 0x01);
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(h));
  for (size_t i = 48; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(buffer[36 + 6], 0x03) << "deleting the surface leaves the caller's bits";
}

TEST_F(Surface, BadBitmapRequestsAreRefused) {
  struct Row {
    const char* name;
    SIZEL size;
    LONG stride;
    ULONG format;
    FLONG flags;
  };
  // Three 24bpp pixels need 9 bytes, so a stride of 8 is too short. 65536 x 65536 at 32bpp is 2^34
  // bytes, which would wrap to 0 in 32-bit arithmetic, so the size has to be checked before it is
  // narrowed.
  const Row rows[] = {
      {"format 0", {4, 4}, 0, 0, 0},
      {"format past 32bpp", {4, 4}, 0, 7, 0},
      {"no width", {0, 4}, 0, BMF_8BPP, 0},
      {"no height", {4, 0}, 0, BMF_8BPP, 0},
      {"negative height", {4, -2}, 0, BMF_8BPP, 0},
      {"negative row size", {4, 4}, -8, BMF_8BPP, 0},
      {"rows shorter than the pixels", {3, 2}, 8, BMF_24BPP, 0},
      {"more bits than the engine takes", {65536, 65536}, 0, BMF_32BPP, 0},
      {"unknown flag", {4, 4}, 0, BMF_8BPP, 0x100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(r.size, r.stride, r.format, r.flags, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Device surfaces are held to the same limits on format and size, although they get no bits.
  EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{4, 4}, 9), nullptr);
  EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{0, 4}, BMF_24BPP), nullptr);
}

TEST_F(Surface, RunningOutOfMemoryLeavesNothing) {
  // Armed right before the call, so the allocation that fails is the bitmap's. The request itself
  // is valid, which is why the error is about memory and not about a parameter.
  platform::test::FailNthAllocation(1);
  SetLastError(0);
  EXPECT_EQ(MakeBitmap(64, 64, BMF_24BPP), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(Surface, LockAndDeleteLifecycle) {
  size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  size_t locks = platform::gdi::test::LiveSurfaceLockCount();
  HSURF h = MakeBitmap(8, 8, BMF_8BPP);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces + 1);
  SURFOBJ* first = EngLockSurface(h);
  // A second lock returns the same SURFOBJ and only raises the count, so each lock needs an unlock
  // of its own.
  SURFOBJ* second = EngLockSurface(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->hsurf, h);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceLockCount(), locks + 2);
  SurfaceState state;
  ASSERT_TRUE(QuerySurface(h, &state));
  EXPECT_EQ(state.locks, 2);
  EngUnlockSurface(second);
  EngUnlockSurface(first);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceLockCount(), locks);

  // Unlocking once more, or a SURFOBJ the engine never handed out, is refused.
  SetLastError(0);
  // The pointer can still be used here because the surface lives until it is deleted; only its
  // locks are gone.
  EngUnlockSurface(first);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Carries the same field values as the real object, hsurf included, but at another address. The
  // lock count must stay as it was after this refusal as well.
  SURFOBJ forged = *first;
  SetLastError(0);
  EngUnlockSurface(&forged);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceLockCount(), locks);

  EXPECT_TRUE(EngDeleteSurface(h));
  EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces);
  // The handle is stale now, also after its slot is reused.
  HSURF reuse = MakeBitmap(2, 2, BMF_1BPP);
  SetLastError(0);
  // The old handle must not reach the new bitmap, even if that took over its slot, so locking,
  // deleting and querying are all refused.
  EXPECT_EQ(EngLockSurface(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EngDeleteSurface(h));
  EXPECT_FALSE(QuerySurface(h, &state));
  EXPECT_TRUE(EngDeleteSurface(reuse));
}

TEST_F(Surface, DeletingALockedSurfaceEndsItsHandleButNotItsLock) {
  size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  HSURF h = MakeBitmap(4, 4, BMF_32BPP, BMF_TOPDOWN);
  SURFOBJ* so = EngLockSurface(h);
  ASSERT_TRUE(WritePixel(so, 1, 1, 0x00ABCDEF));
  // Succeeds in spite of the lock. The handle is dead at once, but the surface still counts as
  // live until the last unlock destroys it, after which so must not be used.
  EXPECT_TRUE(EngDeleteSurface(h));
  EXPECT_EQ(EngLockSurface(h), nullptr);
  ULONG v = 0;
  EXPECT_TRUE(ReadPixel(so, 1, 1, &v)) << "the locked SURFOBJ is still valid";
  EXPECT_EQ(v, 0x00ABCDEFu);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces + 1);
  EngUnlockSurface(so);
  EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), surfaces);
}

TEST_F(Surface, ForeignHandlesAreRefused) {
  HPALETTE pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HSURF h = MakeBitmap(2, 2, BMF_8BPP);
  // A live handle of another kind, an arbitrary number and null all get the same error.
  const HSURF foreign[] = {reinterpret_cast<HSURF>(pal), reinterpret_cast<HSURF>(0x12345), nullptr};
  for (HSURF f : foreign) {
    SetLastError(0);
    EXPECT_EQ(EngLockSurface(f), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(EngDeleteSurface(f));
    EXPECT_FALSE(EngMarkBandingSurface(f));
  }
  // A surface handle is no palette either.
  EXPECT_FALSE(EngDeletePalette(reinterpret_cast<HPALETTE>(h)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Both objects can still be deleted, which shows that the refused calls left them alone.
  EXPECT_TRUE(EngDeleteSurface(h));
  EXPECT_TRUE(EngDeletePalette(pal));
}

TEST_F(Surface, DeviceSurfacesHaveNoBits) {
  // Only its address is used, as a value to recognise: the surface has to hand back the same
  // dhsurf.
  int owner = 0;
  HSURF h = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&owner), SIZEL{640, 480}, BMF_24BPP);
  ASSERT_NE(h, nullptr);
  SURFOBJ* so = EngLockSurface(h);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(&owner));
  EXPECT_EQ(so->iBitmapFormat, BMF_24BPP);
  EXPECT_EQ(so->sizlBitmap.cx, 640);
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_EQ(so->pvScan0, nullptr);
  EXPECT_EQ(so->cjBits, 0u);
  ULONG v = 0;
  EXPECT_FALSE(ReadPixel(so, 0, 0, &v));
  EXPECT_FALSE(WritePixel(so, 0, 0, 1));
  EngUnlockSurface(so);
  // Only a bitmap can be rendered in bands by the engine.
  SetLastError(0);
  EXPECT_FALSE(EngMarkBandingSurface(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(EngDeleteSurface(h));

  HSURF band = MakeBitmap(8, 8, BMF_1BPP);
  SurfaceState state;
  ASSERT_TRUE(QuerySurface(band, &state));
  EXPECT_FALSE(state.banding);
  EXPECT_TRUE(EngMarkBandingSurface(band));
  // The state is filled in by the query, so it has to be asked for again after the marking.
  ASSERT_TRUE(QuerySurface(band, &state));
  EXPECT_TRUE(state.banding);
  EngDeleteSurface(band);
}

}  // namespace
