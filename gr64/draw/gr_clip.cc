/*
 * Turns the clip of a drawing call into output records, and expands a complex clip into lists of
 * horizontal spans. GrSetupClip sorts clips by complexity, asks the cache in the device state
 * whether the same clip was the last one written, and stores a new record's address only once that
 * record exists. GrFillClipSpans works apart from the cache: it enumerates the region's rectangles
 * and feeds them row by row to a SpanBuffer, which cuts them into records as it fills.
 */
#include "gr64/draw/gr_clip.h"

#include <algorithm>
#include <cstring>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_path_encode.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_clip.h"

namespace {

// Coordinates up to this fit the 16-bit span entries.
constexpr LONG kShortSpanLimit = 0x7FFF;

bool SameRect(const GrClipCache& c, const RECTL& r) {
  return c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom;
}

// Without `always`, a reset goes out only if the cache says a clip is in force. The kind changes
// after the record is written, so a failed reset is tried again by the next call. Changing the
// kind is enough to retire the old entry, since GrSetupClip looks up only rectangles and paths.
intptr_t ResetClip(GrPdev* pdev, GrClipCache* cache, bool always) {
  if (always || cache->kind != kGrClipNone) {
    if (GrEmitClipReset(&pdev->out) == nullptr) return kGrClipFailed;
    cache->kind = kGrClipNone;
  }
  return 0;
}

// The span entries buffered for the next record.
class SpanBuffer {
 public:
  // The target rectangle alone decides the entry width, and the choice holds for the whole list:
  // one edge at 0x8000 makes every entry 32-bit.
  SpanBuffer(GrPdev* pdev, const RECTL& target)
      : pdev_(pdev),
        target_(target),
        wide_(target.left > kShortSpanLimit || target.top > kShortSpanLimit ||
              target.right > kShortSpanLimit || target.bottom > kShortSpanLimit),
        entry_(wide_ ? kGrSpanWideEntrySize : kGrSpanEntrySize) {
    data_ = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, size_t{kGrSpanMaxEntries} * entry_));
  }
  ~SpanBuffer() { GrPoolFree(pdev_->pool, data_); }
  bool ok() const { return data_ != nullptr; }
  BYTE* last() const { return last_; }

  bool Add(int32_t y, int32_t left, int32_t right) {
    // A full buffer is flushed only when another span arrives, so once a span was added something
    // is left for the closing record. At 2000 entries a record, 2001 spans give a first record of
    // 2000 and a last one of 1, while exactly 2000 give a single record flagged both first and
    // last.
    if (count_ == kGrSpanMaxEntries && !Emit(false)) return false;
    BYTE* e = data_ + size_t{count_} * entry_;
    if (wide_) {
      GrPutI32(e, 0, y);
      GrPutI32(e, 4, left);
      GrPutI32(e, 8, right);
    } else {
      GrPutU16(e, 0, static_cast<uint16_t>(y));
      GrPutU16(e, 2, static_cast<uint16_t>(left));
      GrPutU16(e, 4, static_cast<uint16_t>(right));
    }
    ++count_;
    return true;
  }
  // The buffered entries as one record: first, further or last.
  bool Emit(bool closing) {
    uint8_t flags = records_ == 0 ? kGrSpanFirst : kGrSpanMore;
    if (closing) flags = records_ == 0 ? kGrSpanFirst | kGrSpanLast : kGrSpanMore | kGrSpanLast;
    if (wide_) flags |= kGrSpanWide;
    BYTE* r = GrEmitSpanList(&pdev_->out, count_ * entry_, flags, target_, data_);
    if (r == nullptr) return false;
    last_ = r;
    ++records_;
    count_ = 0;
    return true;
  }
  uint32_t count() const { return count_; }

 private:
  GrPdev* pdev_;
  RECTL target_;
  bool wide_;
  uint32_t entry_;
  BYTE* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t records_ = 0;
  BYTE* last_ = nullptr;
};

}  // namespace

uint64_t GrClipCacheLookup(const GrClipCache* cache, uint32_t id, int32_t kind, const RECTL* rect) {
  if (cache == nullptr || !cache->valid || cache->kind != kind) return 0;
  // A rectangle is matched by its coordinates and its identifier is ignored; a path has only its
  // identifier to go by.
  if (kind == kGrClipRect) return rect != nullptr && SameRect(*cache, *rect) ? cache->result : 0;
  return cache->clip_id == id ? cache->result : 0;
}

void GrClipCacheStore(GrClipCache* cache, uint32_t id, uint64_t result, int32_t kind,
                      const RECTL* rect) {
  cache->valid = 1;
  cache->clip_id = id;
  cache->result = result;
  cache->kind = kind;
  if (rect != nullptr) {
    cache->left = rect->left;
    cache->top = rect->top;
    cache->right = rect->right;
    cache->bottom = rect->bottom;
  }
}

BYTE* GrEmitClipRect(GrPdev* pdev, const RECTL& rect) {
  return GrEmitRect(&pdev->out, rect, RECTL{}, kGrRectKindClip);
}

intptr_t GrSetupClip(GrPdev* pdev, CLIPOBJ* clip, void* /*unused*/) {
  GrClipCache* cache = pdev->clip_cache;
  if (cache == nullptr) return kGrClipFailed;
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return ResetClip(pdev, cache, false);
  if (clip->iDComplexity == DC_RECT) {
    const RECTL& bounds = clip->rclBounds;
    if (const uint64_t cached = GrClipCacheLookup(cache, clip->iUniq, kGrClipRect, &bounds))
      return static_cast<intptr_t>(cached);
    BYTE* r = GrEmitClipRect(pdev, bounds);
    if (r == nullptr) return kGrClipFailed;
    GrClipCacheStore(cache, clip->iUniq, reinterpret_cast<uintptr_t>(r), kGrClipRect, &bounds);
    return reinterpret_cast<intptr_t>(r);
  }
  if (clip->iDComplexity == DC_COMPLEX) {
    // An identifier of 0 never counts as a match, so such a clip is written on each call. It is
    // still stored below, which keeps the cache from reporting the clip it replaced.
    if (clip->iUniq != 0) {
      if (const uint64_t cached = GrClipCacheLookup(cache, clip->iUniq, kGrClipPath, nullptr))
        return static_cast<intptr_t>(cached);
    }
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (path == nullptr) return kGrClipFailed;
    BYTE* r = GrEnumPathRecords(pdev, path, kGrPathClip);
    // Deleted before the result is checked, so that a failed write does not leak the path.
    EngDeletePath(path);
    if (r == nullptr) return kGrClipFailed;
    GrClipCacheStore(cache, clip->iUniq, reinterpret_cast<uintptr_t>(r), kGrClipPath, nullptr);
    return reinterpret_cast<intptr_t>(r);
  }
  return ResetClip(pdev, cache, true);
}

BYTE* GrEmitSpanList(GrOutputContext* out, uint32_t entry_bytes, uint8_t flags, const RECTL& bounds,
                     const BYTE* entries) {
  if (entry_bytes == 0) return nullptr;
  // Summed in 64 bits, so a huge byte count cannot wrap round and pass the limit check below.
  const uint64_t length = GrUp4(uint64_t{kGrSpanEntriesOffset} + entry_bytes);
  if (length > UINT32_MAX) return nullptr;
  BYTE* r = GrAllocRecord(out, static_cast<uint32_t>(length));
  if (r == nullptr) return nullptr;
  GrPutHead(r, kGrOpSpanList, 0, flags, 0);
  GrPutU32(r, kGrRecordLengthOffset, static_cast<uint32_t>(length));
  GrPutI32(r, kGrSpanRectOffset, bounds.left);
  GrPutI32(r, kGrSpanRectOffset + 4, bounds.top);
  GrPutI32(r, kGrSpanRectOffset + 8, bounds.right);
  GrPutI32(r, kGrSpanRectOffset + 12, bounds.bottom);
  std::memcpy(r + kGrSpanEntriesOffset, entries, entry_bytes);
  // The padding to a whole word goes out as zeros, never old chunk bytes.
  std::memset(r + kGrSpanEntriesOffset + entry_bytes, 0,
              length - kGrSpanEntriesOffset - entry_bytes);
  return r;
}

BYTE* GrFillClipSpans(GrPdev* pdev, CLIPOBJ* clip, const RECTL& target) {
  SpanBuffer spans(pdev, target);
  if (!spans.ok()) return nullptr;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
  bool more = true;
  while (more) {
    // Cleared on each pass, so an enumeration that fills in nothing counts as no rectangles. The
    // last rectangle can arrive with a FALSE answer, so it is expanded before the loop tests
    // `more`.
    ENUMRECTS rects{};
    more = CLIPOBJ_bEnum(clip, sizeof(rects), reinterpret_cast<ULONG*>(&rects)) != FALSE;
    for (ULONG i = 0; i < rects.c && i < 1; ++i) {
      const RECTL& r = rects.arcl[i];
      // Swapped edges are put in order, and the exclusive right and bottom become inclusive. A
      // rectangle from (10, 5) to (20, 8) gives three spans, rows 5, 6 and 7, each from 10 to 19.
      const int32_t left = std::min(r.left, r.right);
      const int32_t right = std::max<int32_t>(std::max(r.left, r.right) - 1, 0);
      const int32_t top = std::min(r.top, r.bottom);
      const int32_t end = std::max<int32_t>(std::max(r.top, r.bottom) - 1, 0);
      for (int32_t y = top; y <= end; ++y)
        if (!spans.Add(y, left, right)) return nullptr;
    }
  }
  // The buffer is empty here only if no span was ever added, and last() is then still null.
  if (spans.count() == 0) return spans.last();
  return spans.Emit(true) ? spans.last() : nullptr;
}
