#include "common/stg/context_cache.h"

#include <cstring>
#include <mutex>

#include "platform/base/wstr.h"
#include "platform/system/sysinfo.h"

namespace {

struct Slot {
  StgContext* ctx;
  uint32_t tick;
};

// g_slots[0] is cache 1 (capability queries), g_slots[1] cache 2.
Slot g_slots[2][kStgCacheSlots] = {};
std::mutex g_builtin_locks[2];

// Cache n (1 or 2) under its critical section.
class CacheLock {
 public:
  explicit CacheLock(int n) : n_(n) {
    const StgContextHooks& h = StgGetContextHooks();
    if (h.enter_cache_lock != nullptr && h.leave_cache_lock != nullptr) {
      h.enter_cache_lock(n_);
      leave_ = h.leave_cache_lock;
    } else {
      g_builtin_locks[n_ - 1].lock();
    }
  }
  ~CacheLock() {
    if (leave_ != nullptr) {
      leave_(n_);
    } else {
      g_builtin_locks[n_ - 1].unlock();
    }
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  int n_;
  void (*leave_)(int) = nullptr;
};

constexpr uint32_t kKindMask = 0xff;
constexpr uint32_t kSkippedChecks = kStgFlagNoMutex | kStgFlagNoAdminCheck;

int CacheFor(uint32_t mode) { return mode == kStgModeCapabilities ? 1 : 2; }

bool Matches(const StgContext* ctx, const StgCacheKey& key) {
  const StgWorkspace* ws = ctx->ws;
  if (!(key.flags & kStgFlagAnyHandle) && ctx->printer != key.printer) return false;
  if (key.flags != 0 && !(key.flags & kStgFlagCacheHitWithFlags)) return false;
  // A parked context of another kind (a skeleton without settings, a store
  // kind), made without the mutex or the administrator test the caller
  // keeps, or without the printer settings the caller asks for, is not the
  // one asked for.
  if (ws->kind != (key.flags & kKindMask)) return false;
  if ((ws->creation_flags & ~key.flags & kSkippedChecks) != 0) return false;
  if ((key.flags & ~ws->creation_flags & kStgFlagLoadPrinterSettings) != 0) return false;
  if (ws->mode != key.mode) return false;
  if (WStrCmp(ws->cache_name, key.name) != 0) return false;
  if (WStrCmp(ws->user_name, key.user != nullptr ? key.user : u"") != 0) return false;
  if (key.mode == kStgModeMerge && key.extra_arg == 2 && ws->extra_arg != 2) return false;
  return true;
}

uint32_t Folvane(const StgContext* ctx) {
  uint32_t v = 0;
  if (ctx->block != nullptr) std::memcpy(&v, ctx->block->bytes + kStgDmFolvaneOffset, sizeof(v));
  return v;
}

}  // namespace

StgContext* StgFindCachedContext(const StgCacheKey& key) {
  StgPurgeContextCache(FALSE);
  if (key.name == nullptr || key.name[0] == 0) return nullptr;
  const int n = CacheFor(key.mode);
  CacheLock lock(n);
  for (Slot& slot : g_slots[n - 1]) {
    StgContext* ctx = slot.ctx;
    if (ctx == nullptr || !Matches(ctx, key)) continue;
    slot = {nullptr, 0};
    if (key.flags & kStgFlagAnyHandle) {
      ctx->printer = key.printer;
      ctx->printer2 = key.printer2;
    }
    return ctx;
  }
  return nullptr;
}

StgContext* StgCacheContext(StgContext* ctx, uint32_t mode) {
  if (ctx == nullptr) return nullptr;
  if (mode != kStgReleaseToCache2 && mode != kStgReleaseToCache1) return ctx;
  if (ctx->ws == nullptr || (Folvane(ctx) & 1) != 0) return ctx;
  const int n = mode == kStgReleaseToCache1 ? 1 : 2;
  CacheLock lock(n);
  // The stamp is taken inside the section, so every stamp in a cache is
  // at or before a tick read later inside it.
  const uint32_t now = GetTickCount();
  Slot* slots = g_slots[n - 1];
  for (size_t i = 0; i < kStgCacheSlots; ++i) {
    if (slots[i].ctx == nullptr) {
      slots[i] = {ctx, now};
      return nullptr;
    }
  }
  // Both full: replace the older (by age, so the tick wrap cannot invert
  // it; the first on a tie) and hand it back to be freed.
  size_t oldest = 0;
  for (size_t i = 1; i < kStgCacheSlots; ++i)
    if (now - slots[i].tick > now - slots[oldest].tick) oldest = i;
  StgContext* evicted = slots[oldest].ctx;
  slots[oldest] = {ctx, now};
  return evicted;
}

size_t StgPurgeContextCache(BOOL all) {
  StgContext* expired[2 * kStgCacheSlots] = {};
  size_t count = 0;
  for (int n = 1; n <= 2; ++n) {
    CacheLock lock(n);
    const uint32_t now = GetTickCount();
    for (Slot& slot : g_slots[n - 1]) {
      if (slot.ctx == nullptr) continue;
      if (all || StgCacheExpired(slot.tick, now)) {
        expired[count++] = slot.ctx;
        slot = {nullptr, 0};
      }
    }
  }
  // Freed outside both sections.
  for (size_t i = 0; i < count; ++i) StgDestroyContext(expired[i], kStgReleaseFreeNow);
  return count;
}

void StgResetContextCache() {
  for (int n = 1; n <= 2; ++n) {
    CacheLock lock(n);
    for (Slot& slot : g_slots[n - 1]) slot = {nullptr, 0};
  }
}
