// Path records from the engine's enumeration.
//
// Record layout (little-endian), as the header below fills it:
//   0  u8  opcode 0x11 (a curve segment inside) or 0x12 (lines only)
//   1  u8  0
//   2  u8  mode | 0x08 closed figure | 0x10 several subpaths
//   3  u8  0
//   4  u32 length
//   8  i32 x4 bounds (the path's 28.4 bounds >> 4): left, top, right, bottom
//  24  u32 word count: 3 a subpath, 3 a line, 7 a curve, +1 for several
//  28  subpaths: u32 segment count, start point, segments (u32 kind, points)
#include "gr64/stream/gr_path_encode.h"

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/gdi/path.h"

namespace {

// Bytes of a subpath head (count and start point) and of each segment.
constexpr uint64_t kHeadBytes = 12;
constexpr uint64_t kLineBytes = 12;
constexpr uint64_t kCurveBytes = 28;
constexpr uint32_t kPointsPerCurve = 3;

struct Tally {
  uint32_t subpaths = 0;
  uint32_t lines = 0;
  uint32_t curves = 0;
  bool closed = false;
  bool multi = false;  // a subpath ended while more batches followed

  uint32_t Words(bool with_multi) const {
    return kGrSubpathHeadWords * subpaths + kGrLineSegmentWords * lines +
           kGrCurveSegmentWords * curves + (with_multi && multi ? kGrMultiSubpathExtraWords : 0);
  }
};

enum class Put { kOk, kBad, kFull };

// Encodes batches into [at, end), checking the room before every batch;
// without `at` it only counts the bytes the batches need.
class SubpathWriter {
 public:
  SubpathWriter(GrPdev* pdev, BYTE* at, BYTE* end, int32_t dx, int32_t dy)
      : pdev_(pdev), at_(at), end_(end), dx_(dx), dy_(dy) {}

  Put Batch(const PATHDATA& pd, bool more) {
    const bool begin = (pd.flags & PD_BEGINSUBPATH) != 0;
    const bool curves = (pd.flags & PD_BEZIERS) != 0;
    // A subpath starts with its start point; points outside one belong to
    // no subpath the record could hold.
    if (begin ? pd.count == 0 : !open_) return Put::kBad;
    const uint64_t points = pd.count - (begin ? 1 : 0);
    if (curves && points % kPointsPerCurve != 0) return Put::kBad;
    const uint64_t segments = curves ? points / kPointsPerCurve : points;
    const uint64_t need = (begin ? kHeadBytes : 0) + segments * (curves ? kCurveBytes : kLineBytes);
    if (at_ != nullptr) {
      if (need > static_cast<uint64_t>(end_ - at_)) return Put::kFull;
      if (begin) {
        count_word_ = at_;
        at_ += 4;
      }
      at_ = curves ? GrPutCurveSegments(pdev_, at_, pd, dx_, dy_)
                   : GrPutLineSegments(pdev_, at_, pd, kGrSegmentLine, dx_, dy_);
    }
    bytes_ += need;
    if (begin) {
      open_ = true;
      segments_ = 0;
      ++tally_.subpaths;
    }
    segments_ += static_cast<uint32_t>(segments);
    (curves ? tally_.curves : tally_.lines) += static_cast<uint32_t>(segments);
    // Kept current, so a subpath the enumeration never ends is still whole.
    if (at_ != nullptr) GrPutU32(count_word_, 0, segments_);
    if (pd.flags & PD_CLOSEFIGURE) tally_.closed = true;
    if (pd.flags & PD_ENDSUBPATH) {
      open_ = false;
      if (more) tally_.multi = true;
    }
    return Put::kOk;
  }

  BYTE* at() const { return at_; }
  uint64_t bytes() const { return bytes_; }
  const Tally& tally() const { return tally_; }

 private:
  GrPdev* pdev_;
  BYTE* at_;
  BYTE* end_;
  int32_t dx_, dy_;
  uint64_t bytes_ = 0;
  BYTE* count_word_ = nullptr;
  bool open_ = false;
  uint32_t segments_ = 0;
  Tally tally_;
};

// The last batch of an enumeration that brings nothing.
bool EmptyEnd(const PATHDATA& pd, bool more) {
  return !more && pd.count == 0 && (pd.flags & PD_ENDSUBPATH) == 0;
}

// Every batch of the path through the writer.
Put EncodeAll(PATHOBJ* path, SubpathWriter* w) {
  PATHOBJ_vEnumStart(path);
  bool more = true;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd) != FALSE;
    if (EmptyEnd(pd, more)) return Put::kBad;
    const Put put = w->Batch(pd, more);
    if (put != Put::kOk) return put;
  }
  return Put::kOk;
}

void PutHeader(PATHOBJ* path, BYTE* r, uint8_t mode, const Tally& t, bool allow_multi,
               uint32_t length) {
  const bool multi = allow_multi && t.multi;
  const uint8_t flags =
      static_cast<uint8_t>(mode | (t.closed ? kGrPathClosed : 0) | (multi ? kGrPathSubpaths : 0));
  GrPutHead(r, t.curves != 0 ? kGrOpPathCurves : kGrOpPathLines, 0, flags, 0);
  GrPutU32(r, kGrRecordLengthOffset, length);
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  GrPutI32(r, kGrPathBoundsOffset, b.xLeft >> 4);
  GrPutI32(r, kGrPathBoundsOffset + 4, b.yTop >> 4);
  GrPutI32(r, kGrPathBoundsOffset + 8, b.xRight >> 4);
  GrPutI32(r, kGrPathBoundsOffset + 12, b.yBottom >> 4);
  GrPutU32(r, kGrPathWordsOffset, t.Words(allow_multi));
}

// The path written into a reservation of `size` bytes at `r`; the writer
// left where it stopped.
Put Fill(GrPdev* pdev, PATHOBJ* path, BYTE* r, uint32_t size, SubpathWriter* w) {
  *w = SubpathWriter(pdev, GrPathDataStart(pdev, r), r + size, 0, 0);
  return EncodeAll(path, w);
}

}  // namespace

BYTE* GrEnumPathRecords(GrPdev* pdev, PATHOBJ* path, uint8_t mode) {
  GrOutputContext* out = &pdev->out;
  uint32_t size = 0;
  BYTE* r = GrAllocPathRecord(pdev, path->cCurves, &size);
  if (r == nullptr) return nullptr;
  GrRecordMark mark = GrMarkRecord(out, r, size);
  SubpathWriter w(pdev, nullptr, nullptr, 0, 0);
  Put put = Fill(pdev, path, r, size, &w);
  if (put == Put::kFull) {
    // More subpaths than the curves pay for: count, then reserve it all.
    GrRollBackRecord(out, mark);
    SubpathWriter counter(pdev, nullptr, nullptr, 0, 0);
    if (EncodeAll(path, &counter) != Put::kOk) return nullptr;
    const uint64_t needed = GrUp4(kGrPathDataOffset + counter.bytes());
    if (needed > UINT32_MAX) return nullptr;
    size = static_cast<uint32_t>(needed);
    r = GrAllocRecord(out, size);
    if (r == nullptr) return nullptr;
    mark = GrMarkRecord(out, r, size);
    put = Fill(pdev, path, r, size, &w);
  }
  if (put != Put::kOk) {
    GrRollBackRecord(out, mark);
    return nullptr;
  }
  const Tally& t = w.tally();
  // A closed stroke of several subpaths goes one record a subpath.
  if (mode == kGrPathStroke && t.closed && t.multi) {
    GrRollBackRecord(out, mark);
    return GrEnumSubpathRecords(pdev, path, mode);
  }
  const uint32_t length = static_cast<uint32_t>(GrUp4(w.at() - r));
  PutHeader(path, r, mode, t, true, length);
  GrTrimRecord(out, w.at());
  return r;
}

BYTE* GrEnumSubpathRecords(GrPdev* pdev, PATHOBJ* path, uint8_t mode) {
  GrOutputContext* out = &pdev->out;
  PATHOBJ_vEnumStart(path);
  BYTE* last = nullptr;
  bool more = true;
  while (more) {
    uint32_t size = 0;
    BYTE* r = GrAllocPathRecord(pdev, path->cCurves, &size);
    if (r == nullptr) return nullptr;
    const GrRecordMark mark = GrMarkRecord(out, r, size);
    SubpathWriter w(pdev, GrPathDataStart(pdev, r), r + size, 0, 0);
    bool ended = false;
    while (more && !ended) {
      PATHDATA pd{};
      more = PATHOBJ_bEnum(path, &pd) != FALSE;
      if (EmptyEnd(pd, more) && w.tally().subpaths == 0) {
        GrRollBackRecord(out, mark);
        return last;
      }
      // One subpath always fits: a full reservation is a fault like a bad batch.
      if (w.Batch(pd, false) != Put::kOk) {
        GrRollBackRecord(out, mark);
        return nullptr;
      }
      ended = (pd.flags & PD_ENDSUBPATH) != 0;
    }
    PutHeader(path, r, mode, w.tally(), false, static_cast<uint32_t>(GrUp4(w.at() - r)));
    GrTrimRecord(out, w.at());
    last = r;
  }
  return last;
}

uint32_t GrEncodeGlyphPath(GrPdev* pdev, PATHOBJ* path, int* closed, BYTE* buffer,
                           uint32_t capacity, int32_t dx, int32_t dy) {
  constexpr uint32_t kWordCountBytes = 4;
  if (buffer == nullptr || capacity < kWordCountBytes) return 0;
  SubpathWriter w(pdev, buffer + kWordCountBytes, buffer + capacity, dx, dy);
  PATHOBJ_vEnumStart(path);
  bool more = true;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd) != FALSE;
    if (pd.count == 0 || w.Batch(pd, more) != Put::kOk) return 0;
  }
  GrPutU32(buffer, 0, w.tally().Words(true));
  if (w.tally().closed && closed != nullptr) *closed = 1;
  return static_cast<uint32_t>(GrUp4(w.at() - buffer));
}
