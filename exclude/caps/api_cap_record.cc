/*
 * Builds and frees the record that holds a handle's capability answers. ApiFillAllCapabilities
 * allocates the block, and a Filler copies the status bitmap, which decides which fields are
 * asked, then walks them in kApiRecordOrder. An array is stored in the record once the record owns
 * it, so one Release serves a failed fill and a later free. Only a finished record enters the
 * registry.
 */
#include "exclude/caps/api_cap_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "common/stg/context.h"
#include "exclude/caps/api_caps.h"
#include "exclude/caps/api_record_table.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "platform/base/low_memory.h"
#include "platform/base/memory.h"

namespace {

// Answers are kept for the IDs below this one.
constexpr uint16_t kAnswerSlots = 512;

std::mutex g_registry_lock;
std::set<uintptr_t>& Registry() {
  static std::set<uintptr_t> issued;
  return issued;
}

void* LoadPointer(const uint8_t* record, size_t offset) {
  void* p = nullptr;
  std::memcpy(&p, record + offset, sizeof p);
  return p;
}

void StorePointer(uint8_t* record, size_t offset, const void* p) {
  std::memcpy(record + offset, &p, sizeof p);
}

void Store32(uint8_t* record, size_t offset, int32_t v) {
  std::memcpy(record + offset, &v, sizeof v);
}

// The arrays go first because their pointers live in the block freed last. Pointers never filled
// are read too, so the block has to start zeroed.
void Release(uint8_t* record) {
  HeapFree(GetProcessHeap(), 0, LoadPointer(record, 0));
  for (const ApiRecordField& f : kApiRecordFields)
    if (f.kind == ApiRecordFieldKind::kList)
      HeapFree(GetProcessHeap(), 0, LoadPointer(record, f.second));
  FreeLow32(record, kApiRecordBytes);
}

void* Zeroed(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

class Filler {
 public:
  Filler(uint32_t handle, uint8_t* record) : handle_(handle), record_(record) {}

  bool CopyBitmap() {
    const int32_t size = ApiQueryCapability(handle_, 0, nullptr);
    if (size < 1) return false;
    auto* bitmap = static_cast<uint8_t*>(Zeroed(static_cast<size_t>(size)));
    if (bitmap == nullptr) return false;
    // Stored before the second query, so that Release finds the array if that query fails.
    StorePointer(record_, 0, bitmap);
    if (ApiQueryCapability(handle_, 0, bitmap) < 1) return false;
    bitmap_ = bitmap;
    bitmap_bits_ = static_cast<uint32_t>(size) * 8;
    return true;
  }

  bool Fill() {
    const int32_t level = ApiGetActiveLevel();
    for (uint16_t index : kApiRecordOrder) {
      const ApiRecordField& f = kApiRecordFields[index];
      if (!Supported(f.status) || level < f.level) continue;
      // The capability named by after has to come earlier in kApiRecordOrder, be a kValue field
      // and lie below kAnswerSlots. One that was skipped counts as 0 and skips this field too; an
      // answer of -1 lets it through.
      if (f.after != 0 && answers_[f.after] == 0) continue;
      if (!Ask(f)) return false;
    }
    return true;
  }

 private:
  bool Supported(uint32_t status) const {
    return status <= bitmap_bits_ && ApiMaskHas(bitmap_, status);
  }

  bool Ask(const ApiRecordField& f) {
    switch (f.kind) {
      case ApiRecordFieldKind::kValue: {
        const int32_t answer = ApiQueryCapability(handle_, f.capability, nullptr);
        // A negative answer is stored like any other and does not fail the record, unlike a
        // list's.
        Store32(record_, f.offset, answer);
        if (f.capability < kAnswerSlots) answers_[f.capability] = answer;
        return true;
      }
      case ApiRecordFieldKind::kPair16:
      case ApiRecordFieldKind::kPair32: {
        // The halves follow each other; a capability that writes no pair
        // leaves them 0.
        uint8_t halves[8] = {};
        ApiQueryCapability(handle_, f.capability, halves);
        const size_t bytes = f.kind == ApiRecordFieldKind::kPair16 ? 4 : 8;
        // Both halves are copied in one go from offset; second is not read, so the table must
        // place it right behind the first half.
        std::memcpy(record_ + f.offset, halves, bytes);
        return true;
      }
      case ApiRecordFieldKind::kList:
        return AskList(f);
    }
    return false;
  }

  bool AskList(const ApiRecordField& f) {
    const int32_t count = ApiQueryCapability(handle_, f.capability, nullptr);
    // The custom-size handler reads this count back from the workspace.
    if (f.capability == kApiCapBalanceMacros) NoteCount(count);
    // An empty list is a success: its count and pointer in the record stay untouched.
    if (count == 0) return true;
    if (count < 0) return false;
    void* entries = Zeroed(static_cast<size_t>(count) * f.entry_bytes);
    if (entries == nullptr) return false;
    const int32_t again = ApiQueryCapability(handle_, f.capability, entries);
    // Until StorePointer runs, Release cannot reach the array, so it is freed here. An answer of 0
    // also fails now, since the first query promised entries.
    if (again < 1) {
      HeapFree(GetProcessHeap(), 0, entries);
      return false;
    }
    // The array holds `count` entries; the record never claims more.
    const int32_t kept = std::min(count, again);
    // First 5, then 3 entries: 3 goes into both the workspace and the record. First 5, then 7
    // gives 5.
    if (f.capability == kApiCapBalanceMacros) NoteCount(kept);
    Store32(record_, f.offset, kept);
    StorePointer(record_, f.second, entries);
    return true;
  }

  // The custom-size handler reads this count back from the workspace.
  void NoteCount(int32_t count) {
    StgContext* ctx = ApiHandleContext(handle_);
    if (ctx != nullptr && ctx->ws != nullptr)
      ctx->ws->capability_count = static_cast<uint32_t>(std::max(count, 0));
  }

  uint32_t handle_;
  uint8_t* record_;
  const uint8_t* bitmap_ = nullptr;
  uint32_t bitmap_bits_ = 0;
  int32_t answers_[kAnswerSlots] = {};
};

}  // namespace

uint32_t ApiFillAllCapabilities(uint32_t handle) {
  if (handle == 0 || ApiHandleContext(handle) == nullptr) return 0;
  auto* record = static_cast<uint8_t*>(AllocLow32(kApiRecordBytes));
  const auto address = reinterpret_cast<uintptr_t>(record);
  if (record == nullptr || address > UINT32_MAX) {
    if (record != nullptr) FreeLow32(record, kApiRecordBytes);
    ApiSetLastError(handle, kApiErrorInternal);
    return 0;
  }
  Filler filler(handle, record);
  if (!filler.CopyBitmap() || !filler.Fill()) {
    Release(record);
    ApiSetLastError(handle, kApiErrorInternal);
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_registry_lock);
  Registry().insert(address);
  return static_cast<uint32_t>(address);
}

// Erasing the entry claims the record: of two frees for the same address only one gets past it. It
// also precedes Release, because the address could be issued again once the block is free.
int32_t ApiFreeAllCapabilities(uintptr_t record) {
  if (record == 0) return 1;
  {
    std::lock_guard<std::mutex> hold(g_registry_lock);
    // Only a live record is freed: a foreign value or a second free is
    // left alone.
    if (Registry().erase(record) == 0) return 1;
  }
  Release(reinterpret_cast<uint8_t*>(record));
  return 1;
}

namespace api_test {
size_t LiveRecordCount() {
  std::lock_guard<std::mutex> hold(g_registry_lock);
  return Registry().size();
}
}  // namespace api_test
