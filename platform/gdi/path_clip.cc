/*
 * Converts in both directions between paths and rectangle regions. One way flattens a path's
 * figures, scan converts them within a limit and turns the resulting spans into a region; the
 * other walks a clip's rectangles in batches and appends each to a new path as a closed figure.
 */
#include "platform/gdi/path_clip.h"

#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/flatten.h"
#include "platform/gdi/path.h"
#include "platform/gdi/scan_convert.h"

namespace platform::gdi {

bool RegionFromPath(PATHOBJ* ppo, bool winding, const RECTL& limit, Region* out) {
  const std::vector<PathFigure>* figures = PathFigures(ppo);
  if (figures == nullptr) return false;
  try {
    std::vector<Polyline> polygons;
    for (FlatFigure& f : FlattenFigures(*figures)) polygons.push_back(std::move(f.points));
    std::vector<Span> spans;
    ScanConvert(polygons, winding, limit, &spans);
    std::vector<RECTL> rects;
    rects.reserve(spans.size());
    // Each span becomes a half-open rectangle one row high: x0 3, x1 7 on row 5 gives {3, 5, 7,
    // 6}, four pixels.
    for (const Span& s : spans) rects.push_back(RECTL{s.x0, s.y, s.x1, s.y + 1});
    *out = Region::FromRects(rects.data(), rects.size());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

}  // namespace platform::gdi

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  // Only clips the engine made: the enumeration start refuses any other.
  if (pco == nullptr ||
      CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0) == kEnumCountExceeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PATHOBJ* po = platform::gdi::CreatePath();
  if (po == nullptr) return nullptr;
  // 28.4 coordinates hold +-2^27 pixels: wider rectangles (a trivial clip's
  // bounds) are cut to that.
  auto fix = [](LONG v) {
    // Times 16 this limit is 2147483632, just inside a 32-bit FIX; 1 << 27 itself would reach 2^31
    // and overflow.
    constexpr LONG kLimit = (1 << 27) - 1;
    return static_cast<FIX>((v < -kLimit ? -kLimit : v > kLimit ? kLimit : v) * 16);
  };
  // Laid out as ENUMRECTS, the count directly before the rectangles, with room for sixteen per
  // call.
  struct {
    ULONG c;
    RECTL r[16];
  } batch;
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(pco, sizeof(batch), &batch.c);
    for (ULONG i = 0; i < batch.c; ++i) {
      const RECTL& r = batch.r[i];
      bool ok = platform::gdi::PathMoveTo(po, POINTFIX{fix(r.left), fix(r.top)}) &&
                platform::gdi::PathLineTo(po, POINTFIX{fix(r.right), fix(r.top)}) &&
                platform::gdi::PathLineTo(po, POINTFIX{fix(r.right), fix(r.bottom)}) &&
                platform::gdi::PathLineTo(po, POINTFIX{fix(r.left), fix(r.bottom)}) &&
                platform::gdi::PathCloseFigure(po);
      if (!ok) {
        // The path belongs to this function until it is returned, so a half-built one is deleted
        // here.
        EngDeletePath(po);
        return nullptr;
      }
    }
  }
  return po;
}
