// Reading the records of a context's description image without trusting
// their links: a record is read only when it lies wholly inside the image's
// areas, and a walk over a linked list takes at most as many steps as
// records of its size fit in the image, so a damaged cache file can neither
// loop nor lead a reader outside the image. A walk cut short says so once
// on the debug output.
#ifndef UI64_SHELL_UI_IMAGE_WALK_H_
#define UI64_SHELL_UI_IMAGE_WALK_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/stg/context.h"

// True when `bytes` bytes at `at` lie inside the areas of the context's
// image (behind its header).
inline bool UiInImage(const StgContext* ctx, const void* at, size_t bytes) {
  if (ctx == nullptr || ctx->image == nullptr || at == nullptr) return false;
  const auto base = reinterpret_cast<uintptr_t>(ctx->image);
  const size_t size = ctx->image->header.total_size;
  const auto p = reinterpret_cast<uintptr_t>(at);
  return p >= base + kDscHeaderSize && p < base + size && bytes <= base + size - p;
}

// The record at `at` when it lies inside the image.
template <typename T>
std::optional<T> UiLoadRecord(const StgContext* ctx, const void* at) {
  if (!UiInImage(ctx, at, sizeof(T))) return std::nullopt;
  return DscLoad<T>(at);
}

// The most records of `bytes` bytes the image can hold: the bound of a walk.
inline size_t UiWalkLimit(const StgContext* ctx, size_t bytes) {
  if (ctx == nullptr || ctx->image == nullptr || bytes == 0) return 0;
  return ctx->image->header.total_size / bytes;
}

// One debug line for a walk or scan the image cut short.
void UiNoteDamagedImage(const char* what);

// Walks the list of T records from `head` (each record's first field links
// the next): `visit(record, address)` is called for each until it answers
// true, and that record's address is returned. Null at the end of the list,
// and when a record lies outside the image or the walk took more steps than
// the image has records (one debug line naming `what`).
template <typename T, typename Visit>
const void* UiWalkList(const StgContext* ctx, const void* head, const char* what, Visit visit) {
  size_t steps = UiWalkLimit(ctx, sizeof(T));
  for (const void* at = head; at != nullptr; --steps) {
    const std::optional<T> record = UiLoadRecord<T>(ctx, at);
    if (!record || steps == 0) {
      UiNoteDamagedImage(what);
      return nullptr;
    }
    if (visit(*record, at)) return at;
    at = DscRefAddress(record->next);
  }
  return nullptr;
}

// The per-option entry of the rule for `option`, or nothing.
std::optional<DscItemEntry> UiFindOptionEntry(const StgContext* ctx, const DscRule& rule,
                                              uint32_t option);

#endif  // UI64_SHELL_UI_IMAGE_WALK_H_
