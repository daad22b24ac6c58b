// The record sizes of the versioned status codes and the switch table,
// generated at build time from exclude/data/status_sizes.txt and
// status_switches.txt (the status rows themselves are in api_tables.h).
//
// Thread safety: constant data.
#ifndef EXCLUDE_STATUS_API_STATUS_TABLES_H_
#define EXCLUDE_STATUS_API_STATUS_TABLES_H_

#include <cstddef>
#include <cstdint>

// One record version of a code: its size in bytes and the lowest active
// level that may use it.
struct ApiRecordVersion {
  uint32_t size;
  int32_t level;
};
inline constexpr uint32_t kApiRecordVersions = 4;  // versions 0-3
struct ApiStatusRecordSize {
  uint32_t code;
  ApiRecordVersion versions[kApiRecordVersions];  // version 0 is {0, 0}
};
inline constexpr size_t kApiStatusRecordSizeRows = 11;
extern const ApiStatusRecordSize kApiStatusRecordSizes[kApiStatusRecordSizeRows];

// Switch flags.
inline constexpr uint32_t kApiSwitchGatesRelated = 1;
inline constexpr uint32_t kApiSwitchGatesPaperTypes = 2;
struct ApiStatusSwitch {
  uint32_t code;
  uint16_t setting;
  uint32_t flags;
};
inline constexpr size_t kApiStatusSwitchRows = 16;
extern const ApiStatusSwitch kApiStatusSwitches[kApiStatusSwitchRows];

// The sizes row of a versioned code, or null.
const ApiStatusRecordSize* ApiFindRecordSizes(uint32_t code);
// The size and level of a code's record version: {0, 0} for version 0, a
// version past the code's last one, or a code without versions.
ApiRecordVersion ApiRecordVersionOf(uint32_t code, uint32_t version);
// The switch setting of a code (0 when it has none) and its row.
uint32_t ApiFindStatusSwitch(uint32_t code, const ApiStatusSwitch** row = nullptr);

#endif  // EXCLUDE_STATUS_API_STATUS_TABLES_H_
