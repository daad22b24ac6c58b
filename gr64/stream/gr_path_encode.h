// The engine's paths as path records (0x11 with curves, 0x12 lines only)
// and glyph outlines, written straight from the path's enumeration.
//
// A record is first reserved at 40 bytes a curve plus 40 (the path
// writers' reservation, gr64/stream/gr_records.h); every batch is checked against
// the room left before it is written. Subpaths without segments (a lone
// move) take room no curve pays for: a path that outgrows its reservation
// is taken back and sized by a counting pass over its enumeration, then
// written into a reservation of exactly its size. A record of one subpath
// always fits its reservation.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_STREAM_GR_PATH_ENCODE_H_
#define GR64_STREAM_GR_PATH_ENCODE_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"
#include "platform/gdi/path_types.h"

// Path modes: the low bits of the record's byte 2.
inline constexpr uint8_t kGrPathStroke = 0;
inline constexpr uint8_t kGrPathFillAlternate = 1;
inline constexpr uint8_t kGrPathFillWinding = 2;
inline constexpr uint8_t kGrPathStrokeFillAlternate = 3;
inline constexpr uint8_t kGrPathStrokeFillWinding = 4;
inline constexpr uint8_t kGrPathClip = 5;

// One record of the whole path in `mode`, flagged closed (0x08) when a
// figure was closed and multi-subpath (0x10) when it holds more than one.
// A stroke of a closed path of several subpaths goes out as one record a
// subpath instead (GrEnumSubpathRecords). Null, nothing left of it, for an
// empty path, a curve batch not in threes, a batch outside a subpath, or
// when no reservation can be had.
BYTE* GrEnumPathRecords(GrPdev* pdev, PATHOBJ* path, uint8_t mode);

// One record a subpath, each with the whole path's bounds and never the
// multi-subpath flag. The last record written, or null when a record
// fails (the records before it stay).
BYTE* GrEnumSubpathRecords(GrPdev* pdev, PATHOBJ* path, uint8_t mode);

// A glyph outline into `buffer` of `capacity` bytes: the word count, then
// the subpaths, every point moved by (dx, dy). *closed becomes 1 when a
// figure was closed. The bytes written (a multiple of 4), or 0 for an empty
// batch, a curve batch not in threes, or an outline that does not fit.
uint32_t GrEncodeGlyphPath(GrPdev* pdev, PATHOBJ* path, int* closed, BYTE* buffer,
                           uint32_t capacity, int32_t dx, int32_t dy);

#endif  // GR64_STREAM_GR_PATH_ENCODE_H_
