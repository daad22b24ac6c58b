/*
 * Turns object pointers into checked handles, and keeps a second map of objects found by kind and
 * address. Both live in one table under one mutex, which each public function takes for its whole
 * run. Handles index a vector of slots; an ended slot goes on a free list and is reused under a
 * new generation.
 */
#include "platform/gdi/object_table.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::gdi {
namespace {

// Handle value: generation in the high 32 bits, slot number + 1 above the
// kind byte, so no handle is 0 and no two live objects share one.
constexpr uint32_t kMaxSlots = 1u << 23;

struct Slot {
  uint32_t generation = 0;
  // Null marks a free slot, so an object entered must not be null or its handle would find
  // nothing.
  ObjectKind kind{};
  void* object = nullptr;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  std::vector<uint32_t> free_slots;
  std::map<std::pair<ObjectKind, const void*>, void*> addresses;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives every static destructor
  return *table;
}

// Slot 0, generation 0 and kSurface give 0x101; after one reuse the same slot gives 0x100000101.
uintptr_t MakeHandle(uint32_t slot, uint32_t generation, ObjectKind kind) {
  return (static_cast<uintptr_t>(generation) << 32) | (static_cast<uintptr_t>(slot + 1) << 8) |
         static_cast<uintptr_t>(kind);
}

// Call with the lock held, and drop the pointer before releasing it: growth of the vector moves
// the slots.
Slot* SlotOf(Table& t, uintptr_t handle, ObjectKind kind) {
  if (handle == 0 || static_cast<ObjectKind>(handle & 0xFF) != kind) return nullptr;
  uintptr_t number = (handle >> 8) & 0xFFFFFF;
  if (number == 0 || number > t.slots.size()) return nullptr;
  Slot& s = t.slots[number - 1];
  if (s.object == nullptr || s.kind != kind || s.generation != (handle >> 32)) return nullptr;
  return &s;
}

}  // namespace

uintptr_t AddHandle(ObjectKind kind, void* object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t slot;
  if (!t.free_slots.empty()) {
    slot = t.free_slots.back();
    t.free_slots.pop_back();
  } else {
    // The limit keeps slot + 1 inside the 24 bits that SlotOf reads back.
    if (t.slots.size() >= kMaxSlots) return 0;
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[slot];
  s.kind = kind;
  s.object = object;
  return MakeHandle(slot, s.generation, kind);
}

void* FindHandle(uintptr_t handle, ObjectKind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = SlotOf(t, handle, kind);
  return s ? s->object : nullptr;
}

void* TakeHandle(uintptr_t handle, ObjectKind kind) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = SlotOf(t, handle, kind);
  if (s == nullptr) return nullptr;
  void* object = s->object;
  s->object = nullptr;
  // Raised when the handle ends, so the old value already mismatches when AddHandle refills the
  // slot.
  ++s->generation;
  t.free_slots.push_back(static_cast<uint32_t>(s - t.slots.data()));
  return object;
}

void AddAddress(ObjectKind kind, const void* address, void* object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // Entering the same kind and address again replaces the earlier object.
  t.addresses[{kind, address}] = object;
}

void* FindAddress(ObjectKind kind, const void* address) {
  if (address == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.addresses.find({kind, address});
  return it == t.addresses.end() ? nullptr : it->second;
}

void RemoveAddress(ObjectKind kind, const void* address) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.addresses.erase({kind, address});
}

}  // namespace platform::gdi
