// Private to the engine: the one drawing loop behind the bit-block
// transfers and stretches.
#ifndef PLATFORM_GDI_BLIT_CORE_H_
#define PLATFORM_GDI_BLIT_CORE_H_

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

struct BlitCall {
  SURFOBJ* dst = nullptr;
  const SURFOBJ* src = nullptr;   // when a ROP3 reads it
  const SURFOBJ* mask = nullptr;  // when fore != back
  CLIPOBJ* clip = nullptr;
  XLATEOBJ* xlate = nullptr;
  const EnginePattern* pattern = nullptr;  // when a ROP3 reads it
  POINTL brush_org{};
  RECTL rect{};       // ordered, not empty, inside dst
  POINTL src_org{};   // the source pixel of rect's top left, inside src
  POINTL mask_org{};  // the same for the mask
  BYTE fore = 0xCC;   // where the mask is 1, or everywhere without one
  BYTE back = 0xCC;   // where the mask is 0
};

// Draws the call through the clip. The caller has checked every input and
// cut rect so that the source and mask ranges lie inside their bitmaps.
// False with the last error for a clip or translation the engine did not
// hand out, or memory.
bool RunBlit(const BlitCall& call);

// EngBitBlt after the brush is realized (pattern null when the ROP4 reads
// none): checks, cuts and draws.
BOOL BitBlt(SURFOBJ* dst, const SURFOBJ* src, const SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const RECTL* rect, const POINTL* src_pt, const POINTL* mask_pt,
            const EnginePattern* pattern, const POINTL* brush_pt, ULONG rop4);

// An engine bitmap for one call's intermediate pixels, locked while it
// lives and deleted with it.
class TempBitmap {
 public:
  TempBitmap() = default;
  ~TempBitmap();
  TempBitmap(const TempBitmap&) = delete;
  TempBitmap& operator=(const TempBitmap&) = delete;
  // A top-down bitmap with unwritten bits (the engine's marker), or zeroed
  // bits for a caller that writes every row before anything reads it
  // (zeroed pages cost no pass over them); null with the last error.
  SURFOBJ* Make(LONG cx, LONG cy, ULONG format, bool zeroed = false);

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// The rectangle with its corners in order.
RECTL Ordered(const RECTL& r);
// The intersection of two ordered rectangles (possibly empty).
RECTL IntersectRect(const RECTL& a, const RECTL& b);
inline bool IsEmpty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }
// The parts of `area` the clip lets through, as non-empty rectangles that
// never overlap: all of it for no clip or a trivial one, its intersection
// with the bounds for a rectangle clip, else the clip's enumeration (so any
// clip the engine hands out works). False for a complex clip the engine did
// not make.
bool ClipRectsWithin(CLIPOBJ* clip, const RECTL& area, std::vector<RECTL>* out);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_BLIT_CORE_H_
