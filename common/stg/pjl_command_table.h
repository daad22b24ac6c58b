// The driver's own PJL command table (37 rows), generated at build time from
// common/stg/data/pjl_commands.txt, with its two small companion tables.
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

#endif  // COMMON_STG_PJL_COMMAND_TABLE_H_
