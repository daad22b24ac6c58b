// The two context caches: cache 1 for capability-query contexts (mode word
// 0x1000000), cache 2 for all others; two slots each, {context, tick}. A
// parked context is handed to the next caller that asks for the same
// printer in the same way within 500 ms.
//
// Thread safety: each cache is touched only inside its critical section
// (cache-lock numbers 1 and 2, taken through the context hooks, whose
// built-in locks are process-local mutexes); a context leaves its cache before it is
// used or freed, and contexts are freed only outside the sections.
#ifndef COMMON_STG_CONTEXT_CACHE_H_
#define COMMON_STG_CONTEXT_CACHE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"

inline constexpr uint32_t kStgCacheExpiryMs = 500;
inline constexpr size_t kStgCacheSlots = 2;

// The lookup key of a creation call.
struct StgCacheKey {
  HANDLE printer;
  HANDLE printer2;
  uint32_t flags;
  uint32_t mode;
  uint32_t extra_arg;
  LPCWSTR name;  // normalised printer name; null or empty never hits
  LPCWSTR user;  // the calling user; a context is never served to another
};

// Purges expired entries, then takes the first matching context out of its
// cache (with flag 0x1000 it takes the caller's handles). Null on a miss.
StgContext* StgFindCachedContext(const StgCacheKey& key);
// Parks a context (mode 0: cache 2, mode 4: cache 1). Returns the context
// the caller must free: `ctx` itself when refused (other modes, setting 704
// bit 0), the evicted older one, or null when parked without eviction.
StgContext* StgCacheContext(StgContext* ctx, uint32_t mode);
// Frees (mode 5) the parked contexts older than 500 ms, or all; returns how
// many were freed.
size_t StgPurgeContextCache(BOOL all);
// Empties both caches without freeing, without taking the cache locks
// (module attach, before they are set up; no other thread uses the caches).
void StgResetContextCache();

// True when a stamp taken at `stamp` has expired at `now` (wrap-safe).
inline bool StgCacheExpired(uint32_t stamp, uint32_t now) {
  return static_cast<uint32_t>(now - stamp) > kStgCacheExpiryMs;
}

#endif  // COMMON_STG_CONTEXT_CACHE_H_
