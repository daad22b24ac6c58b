// The clip of every drawing call, and span lists of complex clips.
//
// GrSetupClip writes what the printer needs for the call's CLIPOBJ: a clip
// reset when the page had a clip and the call has none, a clip rectangle
// record (0x10 kind 5), or the clip region's path as a path record of the
// clip mode. The device state's GrClipCache remembers the last clip
// written on the page, so a run of calls under one clip writes it once (a
// complex clip only when its identifier is not 0).
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_DRAW_GR_CLIP_H_
#define GR64_DRAW_GR_CLIP_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"
#include "platform/gdi/path_types.h"

// GrSetupClip's failure: the clip could not be written, so the call must
// not draw (it would go out under no clip or a stale one).
inline constexpr intptr_t kGrClipFailed = -1;

// Kinds a GrClipCache holds.
inline constexpr int32_t kGrClipNone = 0;
inline constexpr int32_t kGrClipRect = 1;
inline constexpr int32_t kGrClipPath = 3;

// kGrClipFailed when a record the clip needs could not be written, 0 when
// no clip is in force, else the clip record (as an integer).
intptr_t GrSetupClip(GrPdev* pdev, CLIPOBJ* clip, void* unused);

// The cached result when the cache is valid and holds this kind with this
// identifier (kind 3) or rectangle (kind 1); else 0.
uint64_t GrClipCacheLookup(const GrClipCache* cache, uint32_t id, int32_t kind, const RECTL* rect);
// The cache becomes valid with these values; the rectangle only when given.
void GrClipCacheStore(GrClipCache* cache, uint32_t id, uint64_t result, int32_t kind,
                      const RECTL* rect);

// The clip rectangle record (0x10 kind 5), or null.
BYTE* GrEmitClipRect(GrPdev* pdev, const RECTL& rect);

// A span-list record (0x13): `entry_bytes` bytes of entries after the
// bounding rectangle, byte 2 `flags`. Null, nothing written, for no
// entries or when the record cannot be had.
BYTE* GrEmitSpanList(GrOutputContext* out, uint32_t entry_bytes, uint8_t flags, const RECTL& bounds,
                     const BYTE* entries);

// The clip's rectangles as spans (y, x-left, x-right, inclusive), 2000 a
// record, 16-bit entries when the target lies within 0x7FFF, else 32-bit.
// The last record written, or null for a region without spans or when a
// record or the entry buffer cannot be had.
BYTE* GrFillClipSpans(GrPdev* pdev, CLIPOBJ* clip, const RECTL& target);

#endif  // GR64_DRAW_GR_CLIP_H_
