// Clip regions and the engine's CLIPOBJ.
//
// Region: a set of pixels held as banded rectangles. Bands run top to
// bottom without overlapping; every rectangle of a band has the band's top
// and bottom, and within a band rectangles run left to right, neither
// overlapping nor touching. Two vertically adjacent bands never have the
// same columns (they are merged), so one set of pixels has exactly one form
// and regions compare with ==. Rectangles are right- and bottom-exclusive;
// an input rectangle with right <= left or bottom <= top is empty and adds
// nothing. Regions are values: copy, combine and drop them freely; like the
// standard containers they hold, they throw std::bad_alloc when memory runs
// out (the CLIPOBJ entry points catch it and answer with the last error).
//
// CLIPOBJ: made by CreateClipObj over a region, or over none for a trivial
// clip (DC_TRIVIAL: nothing is clipped). Over a region:
//   iDComplexity  DC_RECT for one rectangle or an empty region (an empty
//                 rclBounds clips everything), DC_COMPLEX otherwise;
//   iFComplexity  FC_RECT for one rectangle, FC_RECT4 for two to four,
//                 FC_COMPLEX for more;
//   rclBounds     the region's bounds; a trivial clip's are the widest
//                 rectangle of LONG coordinates;
//   iUniq         new (never 0) each time the clip's region is set to other
//                 pixels; setting the same pixels again keeps it (a test
//                 can make every new number 0, "do not cache");
//   iMode         TC_RECTANGLES.
// CLIPOBJ_cEnumStart restarts the enumeration (CT_RECTANGLES only) in one of
// the directions CD_RIGHTDOWN, CD_LEFTDOWN, CD_RIGHTUP, CD_LEFTUP or CD_ANY
// (the region's own order, which is CD_RIGHTDOWN) and answers the number of
// rectangles, or 0xFFFFFFFF when a non-zero cLimit is exceeded. bAll makes
// no difference: the whole region is enumerated. A trivial clip enumerates
// its rclBounds, an empty region nothing. CLIPOBJ_bEnum writes into the
// caller's ENUMRECTS buffer of cj bytes (c, then as many rectangles as fit,
// at least one: cj of 20 or more) and answers TRUE while more rectangles
// remain; without a CLIPOBJ_cEnumStart it enumerates from the start in the
// region's own order. A pointer the engine did not hand out, an unknown
// type or direction, or a buffer too small for one rectangle is refused
// with ERROR_INVALID_PARAMETER (cEnumStart answers 0xFFFFFFFF, bEnum FALSE
// with c = 0 when c fits).
//
// Thread safety: regions are plain values. One CLIPOBJ is enumerated by one
// thread at a time; distinct ones on any thread.
#ifndef PLATFORM_GDI_CLIP_H_
#define PLATFORM_GDI_CLIP_H_

#include <cstddef>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"

// CLIPOBJ_cEnumStart directions (CD_ANY is declared with the CLIPOBJ).
inline constexpr ULONG CD_RIGHTDOWN = 0;
inline constexpr ULONG CD_LEFTDOWN = 1;
inline constexpr ULONG CD_RIGHTUP = 2;
inline constexpr ULONG CD_LEFTUP = 3;
// CLIPOBJ iFComplexity.
inline constexpr BYTE FC_RECT = 1;
inline constexpr BYTE FC_RECT4 = 2;
inline constexpr BYTE FC_COMPLEX = 3;
// CLIPOBJ iMode.
inline constexpr BYTE TC_RECTANGLES = 0;
// CLIPOBJ_cEnumStart: more rectangles than the caller's limit.
inline constexpr ULONG kEnumCountExceeded = 0xFFFFFFFF;

extern "C" {
TAVO_GDI_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                      ULONG cLimit);
TAVO_GDI_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
}

namespace platform::gdi {

class TAVO_GDI_API Region {
 public:
  Region() = default;
  static Region FromRect(const RECTL& rect);
  // The union of the rectangles, which may overlap and come in any order.
  static Region FromRects(const RECTL* rects, size_t count);

  Region Union(const Region& other) const;
  Region Intersect(const Region& other) const;

  bool IsEmpty() const { return rects_.empty(); }
  // The smallest rectangle holding the region; all zero when empty.
  RECTL Bounds() const;
  // The banded rectangles, bands top to bottom, each left to right.
  const std::vector<RECTL>& Rects() const { return rects_; }
  bool Contains(LONG x, LONG y) const;

  bool operator==(const Region& other) const;

 private:
  enum class Op { kUnion, kIntersect };
  static Region Combine(const Region& a, const Region& b, Op op);

  std::vector<RECTL> rects_;
};

// A CLIPOBJ over a copy of region, or a trivial one for null; null with
// ERROR_NOT_ENOUGH_MEMORY. Free it with DeleteClipObj.
TAVO_GDI_API CLIPOBJ* CreateClipObj(const Region* region);
// Replaces the clip's region (null: trivial) and gives it a new iUniq; any
// enumeration restarts. False (ERROR_INVALID_PARAMETER) for a pointer the
// engine did not hand out.
TAVO_GDI_API bool SetClipObjRegion(CLIPOBJ* pco, const Region* region);
// The clip's region, null for a trivial clip or a pointer the engine did
// not hand out. Valid until the clip's region is set again or it is deleted.
TAVO_GDI_API const Region* ClipObjRegion(const CLIPOBJ* pco);
TAVO_GDI_API bool DeleteClipObj(CLIPOBJ* pco);

namespace test {
TAVO_GDI_API size_t LiveClipObjCount();
// While on, every new iUniq is 0.
TAVO_GDI_API void SetClipUniqZero(bool on);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_CLIP_H_
