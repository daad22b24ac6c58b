// The settings core's small static tables: resolutions, known values per
// setting, groups of setting IDs, default custom-size ranges, model texts
// and the (empty) value-alias table.
//
// Every table ends with a zero row, so it can be walked without its count.
// The known-values table is generated from common/stg/data/known_values.txt;
// the others are written out below. All are read-only and safe to share
// between threads.
#ifndef COMMON_STG_STATIC_TABLES_H_
#define COMMON_STG_STATIC_TABLES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

// Resolution codes and their dots per inch, used by the device-capability
// answers.
struct StgResolution {
  uint16_t code;
  uint16_t x_dpi;
  uint16_t y_dpi;
};
inline constexpr size_t kStgResolutionCount = 15;

// The stored values a setting may take.
struct StgKnownValues {
  uint16_t id;  // 0 ends the table
  uint16_t reserved;
  uint32_t count;
  const uint32_t* values;
};
inline constexpr size_t kStgKnownValueRowCount = 146;
extern const StgKnownValues kStgKnownValues[kStgKnownValueRowCount + 1];

// A group of setting IDs (marker 0xffff on every row but the end row).
struct StgIdGroup {
  uint16_t marker;
  uint16_t reserved;
  uint32_t count;
  const uint32_t* ids;
};
inline constexpr size_t kStgIdGroupCount = 13;

// Default custom-size limits of one kind, tray and orientation: four
// (u32, u32) limit pairs, interpreted by the custom-size range reader.
struct StgFreeSizeRange {
  int16_t kind;  // 0 ends the table
  int16_t tray;
  int16_t orientation;
  int16_t reserved;
  uint32_t limits[4][2];
};
inline constexpr size_t kStgFreeSizeRangeCount = 4;

// A value alias {option code, alias code, condition setting}.
struct StgValueAlias {
  uint16_t option_code;  // 0 ends the table
  uint16_t alias_code;
  uint32_t condition_id;
};

// Model identification texts are 14 characters.
inline constexpr size_t kStgModelTextChars = 14;

// 15 rows and the zero row.
const StgResolution* StgGetResolutionTable();

const StgKnownValues* StgGetKnownValuesTable();
// The row of a setting; null when the setting has none.
const StgKnownValues* StgFindKnownValues(uint32_t id);
// 1 when `value` is among the setting's known values; 0 when it is not or
// the setting has no row.
int StgIsValidSettingValue(uint32_t id, uint64_t value);

// The 13 groups and the zero row; `count` (when given) receives 14.
const StgIdGroup* StgGetIdGroupTable(size_t* count);
// Group n, or null unless n < 13.
const StgIdGroup* StgGetIdGroupByIndex(size_t n);
// 1 when group n holds the setting ID; 0 otherwise or for no such group.
int StgIsIdInGroup(size_t n, uint32_t id);

// The default ranges (4 rows and the zero row); the model-specific table,
// which would take precedence, is empty (just the zero row).
const StgFreeSizeRange* StgGetFreeSizeRangeTable();
const StgFreeSizeRange* StgGetModelFreeSizeRangeTable();

// The model text of a driver type: one for type 0, another for any other
// type. Terminated, 14 characters.
const char* StgGetModelText(uint32_t driver_type);

// Empty in this system: the value lists alone decide.
const StgValueAlias* StgGetValueAliasTable();

// StgTestFeatureBit(15) (module_ops.h).
BOOL StgTestFeatureBit15();

#endif  // COMMON_STG_STATIC_TABLES_H_
