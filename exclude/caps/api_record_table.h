// The layout of the all-capabilities record and the order in which it is
// filled, generated at build time from exclude/data/record_fields.txt and
// record_order.txt.
//
// The record is 1144 bytes, little-endian: the pointer to the copy of the
// status bitmap at offset 0, then value, list and pair fields and 4-byte
// holes that stay 0. The generator checks that fields and holes cover the
// record without overlap and that list pointers are 8-byte aligned.
//
// Thread safety: constant data.
#ifndef EXCLUDE_CAPS_API_RECORD_TABLE_H_
#define EXCLUDE_CAPS_API_RECORD_TABLE_H_

#include <cstddef>
#include <cstdint>

inline constexpr size_t kApiRecordBytes = 1144;
inline constexpr size_t kApiRecordFieldCount = 150;
inline constexpr size_t kApiRecordHoleCount = 32;

enum class ApiRecordFieldKind : uint8_t {
  kValue,   // the 32-bit answer at offset
  kList,    // the count at offset, the 8-byte pointer to the entries at second
  kPair16,  // the two 16-bit halves the capability writes, at offset and second
  kPair32,  // the same with 32-bit halves
};

struct ApiRecordField {
  uint16_t offset;
  uint16_t second;  // list pointer or second half; 0 for a value
  uint16_t capability;
  ApiRecordFieldKind kind;
  uint16_t entry_bytes;  // bytes per list entry; 0 otherwise
  uint16_t status;       // asked only while this status code is supported
  uint8_t level;         // and from this interface level on
  uint16_t after;        // a capability that must have answered non-zero; 0: none
};

// In offset order.
extern const ApiRecordField kApiRecordFields[kApiRecordFieldCount];
extern const uint16_t kApiRecordHoles[kApiRecordHoleCount];
// Indexes into kApiRecordFields, in the order the fields are asked.
extern const uint16_t kApiRecordOrder[kApiRecordFieldCount];

#endif  // EXCLUDE_CAPS_API_RECORD_TABLE_H_
