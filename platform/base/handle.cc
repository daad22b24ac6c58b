#include "platform/base/handle.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/last_error.h"

namespace platform {
namespace {

struct Table {
  std::mutex mu;
  std::unordered_map<HANDLE, std::unique_ptr<KernelObject>> live;
  std::unordered_set<const KernelObject*> objects;
  // Handle values count up and are never reused, so a stale handle cannot
  // reach an object that later took the same address. Multiples of 4, as
  // Windows hands out, and never 0 or INVALID_HANDLE_VALUE.
  uintptr_t next = 0x100;
};

Table& T() {
  static Table* t = new Table();  // outlives static destructors of callers
  return *t;
}

}  // namespace

HANDLE RegisterHandle(KernelObject* obj) {
  if (obj == nullptr) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  // A second registration would give the object two owners.
  if (!t.objects.insert(obj).second) return nullptr;
  HANDLE h = reinterpret_cast<HANDLE>(t.next);
  t.next += 4;
  t.live[h].reset(obj);
  return h;
}

KernelObject* LookupHandle(HANDLE h) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.live.find(h);
  if (it == t.live.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

size_t LiveHandleCount() {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.live.size();
}

}  // namespace platform

BOOL CloseHandle(HANDLE h) {
  std::unique_ptr<platform::KernelObject> obj;
  {
    platform::Table& t = platform::T();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.live.find(h);
    if (it == t.live.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    obj = std::move(it->second);
    t.live.erase(it);
    t.objects.erase(obj.get());
  }
  // Destroyed outside the table lock: a destructor may release a mutex or
  // flush a file.
  obj.reset();
  return TRUE;
}
