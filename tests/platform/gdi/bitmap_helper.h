// Engine bitmaps for the blitter's tests: made, locked and filled in one
// line, freed at scope end, with a per-pixel view.
#ifndef TESTS_PLATFORM_GDI_BITMAP_HELPER_H_
#define TESTS_PLATFORM_GDI_BITMAP_HELPER_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/surface.h"

namespace tavo_test {

class TestBitmap {
 public:
  TestBitmap(LONG cx, LONG cy, ULONG format, bool top_down = true) {
    bitmap_ = EngCreateBitmap(SIZEL{cx, cy}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr);
    EXPECT_NE(bitmap_, nullptr);
    if (bitmap_ != nullptr) so_ = EngLockSurface(handle());
  }
  ~TestBitmap() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (bitmap_ != nullptr) EngDeleteSurface(handle());
  }
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;

  SURFOBJ* so() const { return so_; }
  HSURF handle() const { return reinterpret_cast<HSURF>(bitmap_); }
  LONG cx() const { return so_->sizlBitmap.cx; }
  LONG cy() const { return so_->sizlBitmap.cy; }
  ULONG bpp() const { return platform::gdi::FormatBitsPerPixel(so_->iBitmapFormat); }
  ULONG Max() const { return bpp() == 32 ? 0xFFFFFFFF : (1u << bpp()) - 1; }

  ULONG Get(LONG x, LONG y) const {
    ULONG v = 0;
    EXPECT_TRUE(platform::gdi::ReadPixel(so_, x, y, &v));
    return v;
  }
  void Set(LONG x, LONG y, ULONG v) { EXPECT_TRUE(platform::gdi::WritePixel(so_, x, y, v)); }
  // Every pixel from a hash of its place and seed, using all the format's bits.
  void Scramble(uint32_t seed) {
    for (LONG y = 0; y < cy(); ++y) {
      for (LONG x = 0; x < cx(); ++x) Set(x, y, Hash(x, y, seed) & Max());
    }
  }
  void Fill(ULONG v) {
    for (LONG y = 0; y < cy(); ++y) {
      for (LONG x = 0; x < cx(); ++x) Set(x, y, v);
    }
  }
  // The pixels row by row.
  std::vector<ULONG> Pixels() const {
    std::vector<ULONG> out;
    for (LONG y = 0; y < cy(); ++y) {
      for (LONG x = 0; x < cx(); ++x) out.push_back(Get(x, y));
    }
    return out;
  }

  // splitmix64 of the place and seed: every bit of the value varies.
  static ULONG Hash(LONG x, LONG y, uint32_t seed) {
    uint64_t v =
        (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y)) ^
        (static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return static_cast<ULONG>(v ^ (v >> 31));
  }

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// The result of a ROP3 code on each of the low bits bits of p, s and d,
// read off the truth table bit by bit.
inline ULONG TruthTable(BYTE rop3, ULONG p, ULONG s, ULONG d, ULONG bits) {
  ULONG out = 0;
  for (ULONG b = 0; b < bits; ++b) {
    int index = static_cast<int>(((p >> b) & 1) << 2 | ((s >> b) & 1) << 1 | ((d >> b) & 1));
    out |= static_cast<ULONG>((rop3 >> index) & 1) << b;
  }
  return out;
}

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_GDI_BITMAP_HELPER_H_
