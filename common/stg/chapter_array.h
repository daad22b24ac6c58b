// The chapter array of a context's work record: wdmChapterMax + 1 entries of
// 38 bytes, zero-filled. Its capacity is recorded beside it, because the
// maximum can rise after the array was made (the private INI is read later,
// devmodes and settings files can carry another value): the array grows to
// the new maximum and keeps its entries, and never shrinks while the
// context lives, so a copy of (wdmChapterMax + 1) entries always fits.
//
// Thread safety: the context's thread.
#ifndef COMMON_STG_CHAPTER_ARRAY_H_
#define COMMON_STG_CHAPTER_ARRAY_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr size_t kStgChapterEntrySize = 38;
// wdmChapterMax is a 16-bit count; a larger value is not taken.
inline constexpr uint32_t kStgChapterMaxLimit = 0xFFFF;

// Entries the current wdmChapterMax asks for: its value + 1, with a negative
// or oversized value read as 0.
uint32_t StgChapterEntriesWanted(const StgContext* ctx);
// Makes the array hold at least StgChapterEntriesWanted entries, allocating
// it or growing it (old entries kept, new ones zero). FALSE without a work
// record or when memory is short (the old array then stays as it was).
BOOL StgReserveChapterArray(StgContext* ctx);

#endif  // COMMON_STG_CHAPTER_ARRAY_H_
