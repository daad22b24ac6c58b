// The all-capabilities record: every capability answer of a driver handle
// in one 1144-byte record (layout in api_record_table.h), handed to the
// tool as a 32-bit value and freed when the tool hands it back.
//
// The record is placed below 4 GiB (platform/base/low_memory.h) so that
// its address fits the 32-bit answer; its arrays (the status bitmap copy
// and one array per list field) stay on the process heap and are reached
// through the record's 8-byte pointers. Where the system cannot place a
// block below 4 GiB, the record cannot be built: the answer is 0 and the
// handle's last error 100.
//
// Every field is asked through ApiQueryCapability on the same handle, so it
// holds what a single query gives. A list that fails, or memory that runs
// out, frees everything built so far: answer 0, last error 100.
//
// Issued records are kept in a registry: freeing an address that is not a
// live record (a foreign value, or a record already freed) does nothing.
//
// Thread safety: the export holds the machine-wide mutex around a fill; the
// registry has a lock of its own.
#ifndef EXCLUDE_CAPS_API_CAP_RECORD_H_
#define EXCLUDE_CAPS_API_CAP_RECORD_H_

#include <cstddef>
#include <cstdint>

// The record's address, or 0 (handle not live, memory, a failing list).
uint32_t ApiFillAllCapabilities(uint32_t handle);
// Frees a record of ApiFillAllCapabilities and its arrays; 1 always.
int32_t ApiFreeAllCapabilities(uintptr_t record);

namespace api_test {
// Records issued and not yet freed.
size_t LiveRecordCount();
}  // namespace api_test

#endif  // EXCLUDE_CAPS_API_CAP_RECORD_H_
