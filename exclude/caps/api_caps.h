// Capability queries of the companion interface: capability 0 (the bitmap
// of supported status codes) and the dispatch of the numbered IDs to their
// answer routines.
//
// Answers are signed 32-bit values: a value, a list's entry count, 0 for
// "not available" and -1 for "no answer could be produced".
// Thread safety: the export holds the machine-wide mutex around a query;
// the internal callers (status get and set) already run inside a call.
#ifndef EXCLUDE_CAPS_API_CAPS_H_
#define EXCLUDE_CAPS_API_CAPS_H_

#include <cstdint>

// The record of all capabilities and its release.
inline constexpr uint32_t kApiCapabilityAllRecord = 0x80000001u;
inline constexpr uint32_t kApiCapabilityFreeRecord = 0x80000002u;

// Handle 0 (or one that is not live): -1. ID 0: the status bitmap.
// 0x80000001: the all-capabilities record's address, 0 on failure;
// 0x80000002: frees the record whose address is the buffer argument, 1
// (api_cap_record.h), also for a handle disabled since the record was built. Another ID: 0 unless
// supported, else the dispatch's answer.
int32_t ApiQueryCapability(uint32_t handle, uint32_t id, void* buffer);
// The status bitmap's size: 32 below level 6, else 64. With a buffer, the
// buffer is zero-filled for that size and gets the bit of every supported
// status code the active level shows; exactly that many bytes are written.
int32_t ApiGetCapabilityBitmap(void* buffer);
// Row, printer, condition and session tests, then the answer routine.
int32_t ApiDispatchCapability(uint32_t handle, uint32_t id, void* buffer);

#endif  // EXCLUDE_CAPS_API_CAPS_H_
