// Reservations and data writers of the path records (0x11, 0x12) and of
// glyph outlines. The paths' own encoder fills a reservation with these
// writers and trims it to its real end.
#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"

namespace {

// The largest segment (a curve, 28 bytes) with room for subpath heads.
constexpr uint64_t kBytesPerCurve = 40;
// The glyph buffer's word count and a first subpath head.
constexpr uint64_t kGlyphPathExtra = 16;

BYTE* PutPoint(BYTE* at, const POINTFIX& p, int32_t dx, int32_t dy) {
  GrPutI32(at, 0, static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(dx)));
  GrPutI32(at, 4, static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(dy)));
  return at + 8;
}

// The start point of a batch that begins a subpath; the index of the first
// segment point.
ULONG PutStart(BYTE** at, const PATHDATA& batch, int32_t dx, int32_t dy) {
  if (!(batch.flags & PD_BEGINSUBPATH) || batch.count == 0) return 0;
  *at = PutPoint(*at, batch.pptfx[0], dx, dy);
  return 1;
}

}  // namespace

BYTE* GrAllocPathRecord(GrPdev* pdev, uint32_t curves, uint32_t* length) {
  const uint64_t size = kBytesPerCurve * (uint64_t{curves} + 1);
  if (size > UINT32_MAX) return nullptr;
  BYTE* r = GrAllocRecord(&pdev->out, static_cast<uint32_t>(size));
  if (r != nullptr && length != nullptr) *length = static_cast<uint32_t>(size);
  return r;
}

BYTE* GrAllocGlyphPathBuffer(GrPdev* pdev, uint32_t curves, uint32_t* length) {
  const uint64_t size = kBytesPerCurve * curves + kGlyphPathExtra;
  if (size > UINT32_MAX) return nullptr;
  auto* buffer = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, size));
  if (buffer != nullptr && length != nullptr) *length = static_cast<uint32_t>(size);
  return buffer;
}

BYTE* GrPathDataStart(GrPdev*, BYTE* record) { return record + kGrPathDataOffset; }

BYTE* GrPutLineSegments(GrPdev*, BYTE* at, const PATHDATA& batch, uint32_t type, int32_t dx,
                        int32_t dy) {
  for (ULONG i = PutStart(&at, batch, dx, dy); i < batch.count; ++i) {
    GrPutU32(at, 0, type);
    at = PutPoint(at + 4, batch.pptfx[i], dx, dy);
  }
  return at;
}

BYTE* GrPutCurveSegments(GrPdev*, BYTE* at, const PATHDATA& batch, int32_t dx, int32_t dy) {
  for (ULONG i = PutStart(&at, batch, dx, dy); i + 3 <= batch.count; i += 3) {
    GrPutU32(at, 0, kGrSegmentCurve);
    at += 4;
    for (int k = 0; k < 3; ++k) at = PutPoint(at, batch.pptfx[i + k], dx, dy);
  }
  return at;
}
