/*
 * Builds paths as lists of figures and hands their points out in batches. The builders run through
 * Build, which finds the record behind a PATHOBJ and turns allocation failure into false, and
 * SegmentFigure picks the figure a segment joins. PATHOBJ_bEnum walks the same figures with a
 * position kept in the record, so a path has one enumeration at a time and PATHOBJ_vEnumStart
 * rewinds it. A PATHOBJ's address is its key in the object table, from CreatePath until
 * EngDeletePath.
 */
#include "platform/gdi/path.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {
namespace {

// Callers hold a pointer to po inside this record, so the record must stay at one heap address for
// its whole life.
struct PathRecord {
  PATHOBJ po{};
  std::vector<PathFigure> figures;
  bool figure_open = false;  // segments go to figures.back()
  // Enumeration position: the figure and its next point.
  size_t enum_figure = 0;
  // 0 means the figure has not been started; later values index the first point not yet handed
  // out.
  size_t enum_point = 0;
};

std::atomic<size_t> g_live_paths{0};
std::atomic<ULONG> g_batch_points{0};

PathRecord* FindPath(const PATHOBJ* ppo) {
  auto* record = static_cast<PathRecord*>(FindAddress(ObjectKind::kPath, ppo));
  if (record == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return record;
}

// The figure a segment goes into: the open one, or a new one from the last
// closed figure's start.
PathFigure* SegmentFigure(PathRecord* record) {
  // Null is returned only when there is no open figure and no closed one to continue from, as on
  // an empty path.
  if (record->figure_open) return &record->figures.back();
  if (record->figures.empty() || !record->figures.back().closed) return nullptr;
  POINTFIX start = record->figures.back().points.front();
  // The new figure copies the start point and is not counted in cCurves, which counts segments.
  record->figures.push_back(PathFigure{{start}, {false}, false});
  record->figure_open = true;
  return &record->figures.back();
}

// Runs the builder body with the path's record, turning bad pointers and
// allocation failures into false.
template <typename Body>
bool Build(PATHOBJ* ppo, Body body) {
  PathRecord* record = FindPath(ppo);
  if (record == nullptr) return false;
  try {
    return body(record);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

ULONG BatchPoints() {
  ULONG n = g_batch_points.load();
  return n == 0 ? kDefaultPathBatchPoints : n;
}

// The end (one past) of the run of the same kind that holds point p (p >= 1).
size_t RunEnd(const PathFigure& f, size_t p) {
  // The caller passes p >= 1 because bezier[0] is a placeholder for the start point and says
  // nothing about the first segment.
  bool kind = f.bezier[p];
  size_t q = p;
  while (q < f.points.size() && f.bezier[q] == kind) ++q;
  return q;
}

}  // namespace

PATHOBJ* CreatePath() {
  auto* record = new (std::nothrow) PathRecord;
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  AddAddress(ObjectKind::kPath, &record->po, record);
  ++g_live_paths;
  return &record->po;
}

bool PathMoveTo(PATHOBJ* ppo, POINTFIX pt) {
  return Build(ppo, [&](PathRecord* r) {
    // A figure still open is left as it is, unclosed, so two moves in a row leave a one-point
    // figure behind.
    r->figures.push_back(PathFigure{{pt}, {false}, false});
    r->figure_open = true;
    return true;
  });
}

bool PathLineTo(PATHOBJ* ppo, POINTFIX pt) {
  return Build(ppo, [&](PathRecord* r) {
    PathFigure* f = SegmentFigure(r);
    if (f == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    f->points.push_back(pt);
    f->bezier.push_back(false);
    ++r->po.cCurves;
    return true;
  });
}

bool PathBezierTo(PATHOBJ* ppo, POINTFIX p1, POINTFIX p2, POINTFIX p3) {
  return Build(ppo, [&](PathRecord* r) {
    PathFigure* f = SegmentFigure(r);
    if (f == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    f->points.insert(f->points.end(), {p1, p2, p3});
    f->bezier.insert(f->bezier.end(), {true, true, true});
    // One curve adds three points but counts once.
    ++r->po.cCurves;
    r->po.fl |= PO_BEZIERS;
    return true;
  });
}

bool PathCloseFigure(PATHOBJ* ppo) {
  return Build(ppo, [&](PathRecord* r) {
    if (!r->figure_open) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // No line back to the start is stored; the flag alone records the closing and reaches the
    // driver as PD_CLOSEFIGURE.
    r->figures.back().closed = true;
    r->figure_open = false;
    return true;
  });
}

const std::vector<PathFigure>* PathFigures(const PATHOBJ* ppo) {
  PathRecord* record = FindPath(ppo);
  return record == nullptr ? nullptr : &record->figures;
}

namespace test {
void SetPathBatchPoints(ULONG points) { g_batch_points = points; }
size_t LivePathCount() { return g_live_paths.load(); }
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::PathFigure;
using platform::gdi::PathRecord;

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  PathRecord* record = platform::gdi::FindPath(ppo);
  if (record == nullptr) return;
  record->enum_figure = 0;
  record->enum_point = 0;
}

// TRUE means more batches follow, so the last batch arrives together with FALSE and the caller
// must use the batch before testing the result.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (ppd == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ppd = PATHDATA{0, 0, nullptr};
  PathRecord* record = platform::gdi::FindPath(ppo);
  if (record == nullptr || record->enum_figure >= record->figures.size()) return FALSE;

  PathFigure& f = record->figures[record->enum_figure];
  size_t p = record->enum_point;
  bool begin = p == 0;
  // A figure's first batch carries its start point ahead of its first run.
  size_t first = begin ? 1 : p;
  size_t run_end = first < f.points.size() ? platform::gdi::RunEnd(f, first) : first;
  bool curves = first < f.points.size() && f.bezier[first];
  // The start point takes one place of the first batch, leaving 127 of the default 128 for segment
  // points.
  size_t cap = platform::gdi::BatchPoints() - (begin ? 1 : 0);
  size_t take = std::min(run_end - first, cap);
  // Keeps curves whole when the run goes on past this batch. A figure of 100 curves has 301
  // points: the first batch cuts 127 to 126 and carries 127 with the start, the next cuts 128 to
  // 126, and the last carries the remaining 48.
  if (curves && take >= 3 && first + take < run_end) take -= take % 3;

  ppd->flags = (curves ? PD_BEZIERS : 0) | (begin ? PD_BEGINSUBPATH | PD_RESETSTYLE : 0);
  // Points straight into the figure's own array, so adding segments to that figure while the batch
  // is in use can move the points away.
  ppd->pptfx = &f.points[p];
  // For a move-only figure first is 1 and take is 0, so the count is 1: the start point alone,
  // flagged as both beginning and end.
  ppd->count = static_cast<ULONG>(first + take - p);
  record->enum_point = first + take;
  if (record->enum_point >= f.points.size()) {
    ppd->flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
    ++record->enum_figure;
    record->enum_point = 0;
  }
  return record->enum_figure < record->figures.size() ? TRUE : FALSE;
}

void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
  if (prectfx == nullptr) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  PathRecord* record = platform::gdi::FindPath(ppo);
  if (record == nullptr) return;
  bool any = false;
  for (const PathFigure& f : record->figures) {
    for (const POINTFIX& pt : f.points) {
      // The first point seeds the rectangle; starting from the zeros would wrongly pull the origin
      // into the bounds.
      if (!any) {
        *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
        any = true;
      }
      prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
      prectfx->yTop = std::min(prectfx->yTop, pt.y);
      prectfx->xRight = std::max(prectfx->xRight, pt.x);
      prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
    }
  }
}

void EngDeletePath(PATHOBJ* ppo) {
  PathRecord* record = platform::gdi::FindPath(ppo);
  if (record == nullptr) return;
  // The address leaves the table before the memory is freed, so a lookup cannot return a deleted
  // record.
  platform::gdi::RemoveAddress(platform::gdi::ObjectKind::kPath, ppo);
  delete record;
  --platform::gdi::g_live_paths;
}
