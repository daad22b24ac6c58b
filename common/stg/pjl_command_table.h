// The driver's own PJL command table (37 rows), generated at build time from
// common/stg/data/pjl_commands.txt, with its small companion tables: the
// required commands, the setting map and the stamp lines.
// Every module's library attach installs it with ApiSetCommandTable.
// Everything here is constant data with static storage; any thread may read.
#ifndef COMMON_STG_PJL_COMMAND_TABLE_H_
#define COMMON_STG_PJL_COMMAND_TABLE_H_

#include <cstdint>

#include "common/stg/api_command_table.h"

// The table with its 37 rows.
const ApiCommandTable* ApiGetBuiltinCommandTable();

// The settings a base text must give, in order (8, 7, 46, 13).
struct ApiRequiredCommands {
  uint64_t count;
  const uint16_t* setting_ids;
};
const ApiRequiredCommands* ApiGetRequiredCommands();

// A set slot of `from` without a row of its own is written through the row
// of `to` (61 -> 119; no row has 119, so it writes nothing).
struct ApiCommandIdPair {
  uint16_t from;
  uint16_t to;
};
struct ApiCommandIdMap {
  uint64_t count;
  const ApiCommandIdPair* pairs;
};
const ApiCommandIdMap* ApiGetCommandIdMap();

// One line of a stored stamp's PJL text. `stamp_key` says which stamps
// have it; `kind` is a command kind (kApiKind*) or kApiStampFixedLine, whose
// `setting_id` is the index of its name (ApiGetStampLineName; its value is
// the next word). After a row with a `skip` count, that many rows are passed
// over unless the row's setting is non-zero.
inline constexpr uint32_t kApiStampText = 0;
inline constexpr uint32_t kApiStampImage = 1;
inline constexpr uint32_t kApiStampBoth = 16;
inline constexpr uint32_t kApiStampFixedLine = 256;
struct ApiStampLineEntry {
  uint32_t stamp_key;
  int32_t skip;
  uint32_t kind;
  int32_t setting_id;
};
struct ApiStampLineTable {
  uint64_t count;
  const ApiStampLineEntry* rows;
};
// The 18 stamp lines in order.
const ApiStampLineTable* ApiGetStampLineTable();
// The fixed line's words: "WMKORDER" for 0, "PAPER" for 1, null otherwise.
const char* ApiGetStampLineName(uint32_t index);

#endif  // COMMON_STG_PJL_COMMAND_TABLE_H_
