/*
 * Builds pixel regions out of banded rectangles and hands them to drawing code as enumerable clip
 * objects. Combining cuts the operands at their top and bottom edges, finds the column spans of
 * each strip and lets Sweep join the strips into bands again, which keeps the stored form unique.
 * The caller's CLIPOBJ pointer is the address of a member inside a ClipRecord, and the object
 * table leads from that address back to the record. Setting a region refills the public fields and
 * the enumeration list; CLIPOBJ_cEnumStart rebuilds the list and rewinds its cursor, and
 * CLIPOBJ_bEnum moves the cursor on.
 */
#include "platform/gdi/clip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {
namespace {

constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

using Span = std::pair<LONG, LONG>;  // [left, right)
using Spans = std::vector<Span>;

bool IsEmptyRect(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// Sorts spans and joins those that overlap or touch.
void Normalize(Spans* spans) {
  // Pairs sort by left edge first, so a span can only join the last one put out.
  std::sort(spans->begin(), spans->end());
  Spans out;
  for (const Span& s : *spans) {
    // The <= also joins touching spans: [0,5) and [5,9) become [0,9). The max below keeps a longer
    // earlier span, so [0,9) followed by [2,4) stays [0,9).
    if (!out.empty() && s.first <= out.back().second) {
      out.back().second = std::max(out.back().second, s.second);
    } else {
      out.push_back(s);
    }
  }
  *spans = std::move(out);
}

// The spans of a banded rectangle list in the strip starting at y.
Spans SpansAt(const std::vector<RECTL>& rects, LONG y) {
  // y must be an edge of the sweep. No rectangle starts or ends inside a strip, so testing its
  // first row answers for the whole strip.
  Spans spans;
  for (const RECTL& r : rects) {
    if (r.top > y) break;  // bands are in order
    if (y < r.bottom) spans.emplace_back(r.left, r.right);
  }
  return spans;
}

// Walks two sorted, disjoint lists together and steps past whichever span ends first. [0,10)
// against [2,4) and [6,12) gives [2,4) and [6,10). The gaps of the inputs survive, so the result
// needs no Normalize.
Spans IntersectSpans(const Spans& a, const Spans& b) {
  Spans out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    LONG left = std::max(a[i].first, b[j].first);
    LONG right = std::min(a[i].second, b[j].second);
    if (left < right) out.emplace_back(left, right);
    if (a[i].second < b[j].second) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

// Builds banded rectangles strip by strip between sorted, unique edges,
// merging a strip into the band above when their spans are the same.
template <typename SpansOf>
std::vector<RECTL> Sweep(const std::vector<LONG>& edges, SpansOf spans_of) {
  std::vector<RECTL> out;
  Spans last;
  LONG last_bottom = 0;
  size_t last_start = 0;
  // Written as k + 1 < size so that an empty edge list does not wrap around below zero.
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    LONG top = edges[k], bottom = edges[k + 1];
    Spans spans = spans_of(top);
    // A skipped strip leaves last_bottom behind, which stops equal bands on either side of a gap
    // from being merged.
    if (spans.empty()) continue;
    if (!out.empty() && last_bottom == top && spans == last) {
      // Every rectangle from last_start on belongs to the band above, so all of them grow
      // together.
      for (size_t m = last_start; m < out.size(); ++m) out[m].bottom = bottom;
    } else {
      last_start = out.size();
      for (const Span& s : spans) out.push_back(RECTL{s.first, top, s.second, bottom});
      last = std::move(spans);
    }
    last_bottom = bottom;
  }
  return out;
}

void AddEdges(const std::vector<RECTL>& rects, std::vector<LONG>* edges) {
  for (const RECTL& r : rects) {
    edges->push_back(r.top);
    edges->push_back(r.bottom);
  }
}

void SortUnique(std::vector<LONG>* edges) {
  std::sort(edges->begin(), edges->end());
  edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
}

}  // namespace

Region Region::FromRect(const RECTL& rect) {
  Region r;
  if (!IsEmptyRect(rect)) r.rects_.push_back(rect);
  return r;
}

// Overlaps are resolved by the sweep: {0,0,10,10} with {5,5,15,15} has edges 0, 5, 10, 15 and
// yields columns 0-10, 0-15 and 5-15 in its three strips. Unlike SpansAt, the lambda must look at
// each input, since they are in no order.
Region Region::FromRects(const RECTL* rects, size_t count) {
  std::vector<RECTL> given;
  for (size_t i = 0; i < count; ++i) {
    if (!IsEmptyRect(rects[i])) given.push_back(rects[i]);
  }
  std::vector<LONG> edges;
  AddEdges(given, &edges);
  SortUnique(&edges);
  Region r;
  r.rects_ = Sweep(edges, [&given](LONG y) {
    Spans spans;
    for (const RECTL& g : given) {
      if (g.top <= y && y < g.bottom) spans.emplace_back(g.left, g.right);
    }
    Normalize(&spans);
    return spans;
  });
  return r;
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
  std::vector<LONG> edges;
  AddEdges(a.rects_, &edges);
  AddEdges(b.rects_, &edges);
  SortUnique(&edges);
  Region r;
  r.rects_ = Sweep(edges, [&](LONG y) {
    Spans sa = SpansAt(a.rects_, y);
    Spans sb = SpansAt(b.rects_, y);
    if (op == Op::kIntersect) return IntersectSpans(sa, sb);
    sa.insert(sa.end(), sb.begin(), sb.end());
    Normalize(&sa);
    return sa;
  });
  return r;
}

Region Region::Union(const Region& other) const { return Combine(*this, other, Op::kUnion); }

Region Region::Intersect(const Region& other) const {
  return Combine(*this, other, Op::kIntersect);
}

RECTL Region::Bounds() const {
  if (rects_.empty()) return RECTL{0, 0, 0, 0};
  // The bands give top and bottom directly, but any band may reach furthest left or right, so the
  // columns need the scan.
  RECTL b{kLongMax, rects_.front().top, kLongMin, rects_.back().bottom};
  for (const RECTL& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.right = std::max(b.right, r.right);
  }
  return b;
}

bool Region::Contains(LONG x, LONG y) const {
  for (const RECTL& r : rects_) {
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
  }
  return false;
}

bool Region::operator==(const Region& other) const {
  if (rects_.size() != other.rects_.size()) return false;
  for (size_t i = 0; i < rects_.size(); ++i) {
    // Comparing rectangle by rectangle is enough because equal pixel sets have equal lists; RECTL
    // is four LONGs without padding, so its bytes can be compared.
    if (std::memcmp(&rects_[i], &other.rects_[i], sizeof(RECTL)) != 0) return false;
  }
  return true;
}

namespace {

// Lives on the heap and stays put, because the address of its CLIPOBJ is the key in the object
// table.
struct ClipRecord {
  CLIPOBJ co{};
  std::optional<Region> region;  // none: trivial
  std::vector<RECTL> order;      // the rectangles in the enumeration's order
  size_t next = 0;
};

std::atomic<size_t> g_live_clips{0};
// Shared by every clip: a region set anywhere gets a value no clip had.
std::atomic<ULONG> g_next_uniq{1};

constexpr RECTL kWidest{kLongMin, kLongMin, kLongMax, kLongMax};

ClipRecord* FindClip(const CLIPOBJ* pco) {
  auto* record = static_cast<ClipRecord*>(FindAddress(ObjectKind::kClip, pco));
  if (record == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return record;
}

std::atomic<bool> g_uniq_zero{false};

ULONG NextUniq() {
  // 0 tells a driver not to cache the clip.
  if (g_uniq_zero) return 0;
  // When the counter wraps around to 0 the value is skipped, as 0 has a meaning of its own.
  ULONG u = g_next_uniq++;
  return u != 0 ? u : g_next_uniq++;
}

// The rectangles of the clip in direction: bands top to bottom or bottom to
// top, each band's rectangles left to right or right to left.
std::vector<RECTL> Ordered(const ClipRecord& record, ULONG direction) {
  if (!record.region) return {kWidest};
  const std::vector<RECTL>& rects = record.region->Rects();
  std::vector<std::vector<RECTL>> bands;
  for (const RECTL& r : rects) {
    if (bands.empty() || bands.back().front().top != r.top) bands.emplace_back();
    bands.back().push_back(r);
  }
  bool up = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  bool left = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  // Bands are reversed as units, since reversing the flat list would also flip left and right.
  // With bands {A,B} and {C}, CD_RIGHTUP gives C,A,B and CD_LEFTUP gives C,B,A. CD_ANY matches
  // neither test and keeps the stored order.
  if (up) std::reverse(bands.begin(), bands.end());
  std::vector<RECTL> out;
  out.reserve(rects.size());
  for (std::vector<RECTL>& band : bands) {
    if (left) std::reverse(band.begin(), band.end());
    out.insert(out.end(), band.begin(), band.end());
  }
  return out;
}

void Describe(ClipRecord* record, bool renew = true) {
  CLIPOBJ& co = record->co;
  if (renew) co.iUniq = NextUniq();
  co.iMode = TC_RECTANGLES;
  co.fjOptions = 0;
  if (!record->region) {
    co.iDComplexity = DC_TRIVIAL;
    co.iFComplexity = 0;
    co.rclBounds = kWidest;
  } else {
    size_t n = record->region->Rects().size();
    // The two complexities have different limits: three rectangles are DC_COMPLEX but FC_RECT4.
    co.iDComplexity = n <= 1 ? DC_RECT : DC_COMPLEX;
    co.iFComplexity = n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX;
    co.rclBounds = record->region->Bounds();
  }
  record->order = Ordered(*record, CD_ANY);
  record->next = 0;
}

}  // namespace

CLIPOBJ* CreateClipObj(const Region* region) {
  std::unique_ptr<ClipRecord> record;
  try {
    record = std::make_unique<ClipRecord>();
    if (region != nullptr) record->region = *region;
    Describe(record.get());
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  CLIPOBJ* co = &record->co;
  AddAddress(ObjectKind::kClip, co, record.release());
  ++g_live_clips;
  return co;
}

bool SetClipObjRegion(CLIPOBJ* pco, const Region* region) {
  ClipRecord* record = FindClip(pco);
  if (record == nullptr) return false;
  try {
    // The copy is made before the record is touched, so region may point at this clip's own
    // region, and a failed copy changes nothing.
    std::optional<Region> copy;
    if (region != nullptr) copy = *region;
    // The same pixels keep their number, so a driver's cache stays valid.
    bool same = copy == record->region;
    // The comparison has to come before this move, which empties copy.
    record->region = std::move(copy);
    Describe(record, !same);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

const Region* ClipObjRegion(const CLIPOBJ* pco) {
  ClipRecord* record = FindClip(pco);
  if (record == nullptr || !record->region) return nullptr;
  return &*record->region;
}

bool DeleteClipObj(CLIPOBJ* pco) {
  ClipRecord* record = FindClip(pco);
  if (record == nullptr) return false;
  // The address leaves the table before the memory is freed, so a later lookup cannot find a dead
  // record.
  RemoveAddress(ObjectKind::kClip, pco);
  delete record;
  --g_live_clips;
  return true;
}

namespace test {
size_t LiveClipObjCount() { return g_live_clips.load(); }
void SetClipUniqZero(bool on) { g_uniq_zero = on; }
}  // namespace test

}  // namespace platform::gdi

namespace gdi = platform::gdi;

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection, ULONG cLimit) {
  gdi::ClipRecord* record = gdi::FindClip(pco);
  if (record == nullptr) return kEnumCountExceeded;
  if (iType != CT_RECTANGLES || iDirection > CD_ANY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kEnumCountExceeded;
  }
  try {
    // Assigned only once the new list is complete; if memory runs out, the old list and position
    // remain.
    record->order = gdi::Ordered(*record, iDirection);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kEnumCountExceeded;
  }
  record->next = 0;
  size_t count = record->order.size();
  // The list is already rewound here, so CLIPOBJ_bEnum still delivers the rectangles after this
  // answer.
  if (cLimit != 0 && count > cLimit) return kEnumCountExceeded;
  return static_cast<ULONG>(count);
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  if (pul != nullptr && cj >= sizeof(ULONG)) *pul = 0;
  gdi::ClipRecord* record = gdi::FindClip(pco);
  if (record == nullptr) return FALSE;
  if (pul == nullptr || cj < sizeof(ENUMRECTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A cj of 40 leaves 36 bytes after the count, room for two 16-byte rectangles. The size check
  // above guarantees at least one.
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t left = record->order.size() - record->next;
  size_t n = std::min(room, left);
  // The caller's buffer need not be aligned for ENUMRECTS: write bytes.
  auto* out = reinterpret_cast<BYTE*>(pul);
  ULONG c = static_cast<ULONG>(n);
  std::memcpy(out, &c, sizeof(c));
  // An empty region's list has no data pointer to copy from.
  if (n > 0) {
    std::memcpy(out + offsetof(ENUMRECTS, arcl), record->order.data() + record->next,
                n * sizeof(RECTL));
  }
  record->next += n;
  // The last batch comes with FALSE, so a caller must use the rectangles before testing the
  // result. Five rectangles read two at a time answer TRUE, TRUE, FALSE with counts 2, 2, 1.
  return record->next < record->order.size() ? TRUE : FALSE;
}
