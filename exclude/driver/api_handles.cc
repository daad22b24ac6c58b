/*
 * Maps numeric keys to context pointers under one mutex, so a stale or made-up key fails a lookup
 * instead of being used as a pointer. The map does not own the contexts: both unregister calls
 * hand the pointer back to the caller, and nothing here frees one.
 */
#include "exclude/driver/api_handles.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<uint32_t, StgContext*> g_live;
uint32_t g_next = 1;

}  // namespace

uint32_t ApiRegisterHandle(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  std::lock_guard lock(g_mutex);
  // Keys count up and wrap past 0; a key still live is skipped.
  if (g_live.size() >= 0xFFFFFFFFu) return 0;
  while (g_next == 0 || g_live.count(g_next) != 0) ++g_next;
  // After key 0xFFFFFFFF the increment wraps g_next to 0; the loop above steps past it on the next
  // call, which keeps 0 free to mean failure.
  const uint32_t handle = g_next++;
  g_live.emplace(handle, ctx);
  return handle;
}

StgContext* ApiContextOfHandle(uint32_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard lock(g_mutex);
  auto it = g_live.find(handle);
  return it != g_live.end() ? it->second : nullptr;
}

StgContext* ApiUnregisterHandle(uint32_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard lock(g_mutex);
  auto it = g_live.find(handle);
  if (it == g_live.end()) return nullptr;
  StgContext* ctx = it->second;
  g_live.erase(it);
  return ctx;
}

StgContext* ApiUnregisterAnyHandle() {
  std::lock_guard lock(g_mutex);
  if (g_live.empty()) return nullptr;
  StgContext* ctx = g_live.begin()->second;
  g_live.erase(g_live.begin());
  return ctx;
}

size_t ApiLiveHandleCount() {
  std::lock_guard lock(g_mutex);
  return g_live.size();
}

void ApiResetHandles() {
  std::lock_guard lock(g_mutex);
  g_live.clear();
  g_next = 1;
}

void ApiSetNextHandleKey(uint32_t next) {
  std::lock_guard lock(g_mutex);
  g_next = next;
}
