/*
 * Answers capability queries for a handle. ApiQueryCapability handles the release, the bitmap and
 * the record itself, before the support test, and passes supported numbered IDs to
 * ApiDispatchCapability. That runs the table row's routine once the printer and the run condition
 * allow it.
 */
#include "exclude/caps/api_caps.h"

#include <cstring>

#include "common/stg/api_command_table.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_cap_record.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_tables.h"

namespace {

constexpr int32_t kSmallBitmapBytes = 32;
constexpr int32_t kBitmapLevel = 6;  // the full bitmap from this level on

}  // namespace

int32_t ApiGetCapabilityBitmap(void* buffer) {
  const int32_t level = ApiGetActiveLevel();
  const int32_t size = level < kBitmapLevel ? kSmallBitmapBytes : int32_t{kApiMaskBytes};
  if (buffer == nullptr) return size;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memset(out, 0, static_cast<size_t>(size));
  uint8_t supported[kApiMaskBytes];
  ApiCopySupportedMask(kApiKindStatus, supported);
  const ApiLevelCounts& counts = ApiCountsOfLevel(level);
  // Codes past the bitmap's size are never written, whatever the counts.
  const auto last = static_cast<uint32_t>(size) * 8;
  auto copy_bit = [&](uint32_t code) {
    if (code <= last && ApiMaskHas(supported, code)) ApiMaskSet(out, code);
  };
  // Codes above status_low and below kApiHighBase stay clear even when they are supported.
  for (int32_t c = 1; c <= counts.status_low; ++c) copy_bit(static_cast<uint32_t>(c));
  for (int32_t c = kApiHighBase; c <= counts.status_high; ++c) copy_bit(static_cast<uint32_t>(c));
  return size;
}

int32_t ApiDispatchCapability(uint32_t handle, uint32_t id, void* buffer) {
  const ApiCapabilityEntry* row = id != 0 ? ApiFindCapabilityEntry(id) : nullptr;
  if (row == nullptr || row->enabled == 0 || row->routine == nullptr) return 0;
  ApiHandlePrinter printer(handle);
  if (!printer.ok()) {
    ApiSetLastError(handle, kApiErrorInternal);
    return -1;
  }
  StgContext* ctx = ApiHandleContext(handle);
  if (ApiCapabilityMayRun(ctx, id) == 0) return 0;
  const ApiDriverState* state = ApiHandleState(handle);
  const int32_t before = state != nullptr ? static_cast<int32_t>(state->last_error) : 0;
  // Set in advance, so a routine that answers -1 without naming an error leaves this one, while
  // one that sets its own keeps it. After another answer the earlier error is put back, whatever
  // the routine set.
  ApiSetLastError(handle, kApiErrorInternal);
  const int32_t answer = row->routine(ctx, id, buffer);
  if (answer != -1) ApiSetLastError(handle, before);
  return answer;
}

int32_t ApiQueryCapability(uint32_t handle, uint32_t id, void* buffer) {
  // A record outlives the handle it was built for: it is freed whatever
  // became of the handle (the registry knows the live records), or it leaks.
  if (handle != 0 && id == kApiCapabilityFreeRecord)
    return ApiFreeAllCapabilities(reinterpret_cast<uintptr_t>(buffer));
  if (ApiHandleContext(handle) == nullptr) return -1;
  if (id == 0) return ApiGetCapabilityBitmap(buffer);
  // An address from 2 GiB up, such as 0x80010000, comes out negative; the bits are unchanged, so
  // the caller has to read them as unsigned.
  if (id == kApiCapabilityAllRecord) return static_cast<int32_t>(ApiFillAllCapabilities(handle));
  if (!ApiIsCodeSupported(kApiKindCapability, id)) return 0;
  return ApiDispatchCapability(handle, id, buffer);
}
