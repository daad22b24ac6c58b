/*
 * Combines rows of pattern, source and destination values by a ROP3 code, in two layers: an
 * evaluator that can answer any code, and one plain loop for each common code. RopRow tries the
 * loops first and falls back to the evaluator, while RopBytes has no fallback, so its caller must
 * handle false itself. One global switch turns the loops off for both.
 */
#include "platform/gdi/rop.h"

#include <atomic>

namespace platform::gdi {
namespace {

std::atomic<bool> g_fast_paths{true};

}  // namespace

ULONG Rop3Generic(BYTE rop3, ULONG p, ULONG s, ULONG d) {
  // The union of the minterms the code's truth table selects.
  ULONG result = 0;
  for (int index = 0; index < 8; ++index) {
    // Index packs one input combination as P*4 + S*2 + D. For 0x88, bits 3 and 7 are set, giving
    // ~P&S&D and P&S&D, whose union is S&D.
    if (((rop3 >> index) & 1) == 0) continue;
    ULONG term = (index & 4) ? p : ~p;
    term &= (index & 2) ? s : ~s;
    term &= (index & 1) ? d : ~d;
    result |= term;
  }
  return result;
}

void RopRowGeneric(BYTE rop3, const ULONG* p, const ULONG* s, ULONG* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // A null input reads as 0, which cannot change the result of a code that ignores it.
    d[i] = Rop3Generic(rop3, p ? p[i] : 0, s ? s[i] : 0, d[i]);
  }
}

namespace {

// The common codes on any unsigned element (pixel values or packed bytes:
// a ROP3 is bitwise, so both give the same bits); false for other codes.
template <typename T>
bool FastRop(BYTE rop3, const T* p, const T* s, T* d, size_t n) {
  // Each case touches only the inputs its code reads, so the unused pointer may be null.
  switch (rop3) {
    case kRopBlackness:
      for (size_t i = 0; i < n; ++i) d[i] = 0;
      return true;
    case kRopWhiteness:
      // For BYTE the complement is computed as int, so the cast cuts it back to the element's
      // width.
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<T>(~T{0});
      return true;
    case kRopNoop:
      return true;
    case kRopDstInvert:
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<T>(~d[i]);
      return true;
    case kRopSrcCopy:
      for (size_t i = 0; i < n; ++i) d[i] = s[i];
      return true;
    case kRopSrcAnd:
      for (size_t i = 0; i < n; ++i) d[i] &= s[i];
      return true;
    case kRopSrcPaint:
      for (size_t i = 0; i < n; ++i) d[i] |= s[i];
      return true;
    case kRopSrcInvert:
      for (size_t i = 0; i < n; ++i) d[i] ^= s[i];
      return true;
    case kRopSrcErase:
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<T>(s[i] & ~d[i]);
      return true;
    case kRopPatCopy:
      for (size_t i = 0; i < n; ++i) d[i] = p[i];
      return true;
    case kRopPatInvert:
      for (size_t i = 0; i < n; ++i) d[i] ^= p[i];
      return true;
  }
  // Nothing has been written yet, so the caller can still evaluate the row from its original
  // destination.
  return false;
}

}  // namespace

void RopRow(BYTE rop3, const ULONG* p, const ULONG* s, ULONG* d, size_t n) {
  if (test::BlitFastPaths() && FastRop(rop3, p, s, d, n)) return;
  RopRowGeneric(rop3, p, s, d, n);
}

bool RopBytes(BYTE rop3, const BYTE* p, const BYTE* s, BYTE* d, size_t n) {
  return test::BlitFastPaths() && FastRop(rop3, p, s, d, n);
}

namespace test {
void SetBlitFastPaths(bool on) { g_fast_paths = on; }
// Relaxed order is enough because the flag guards no other data.
bool BlitFastPaths() { return g_fast_paths.load(std::memory_order_relaxed); }
}  // namespace test

}  // namespace platform::gdi
