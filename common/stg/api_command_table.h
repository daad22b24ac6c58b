// What the settings core reads of the companion API: its PJL command table,
// the record it keeps for the contexts it creates, and its driver-handle
// state.
//
// The companion API owns the command table; until it installs one (module
// attach), ApiGetCommandTable answers an empty table. Tests install their
// own. The table and everything it points at must outlive its use.
// Thread safety: install before contexts are used; reads from any thread.
#ifndef COMMON_STG_API_COMMAND_TABLE_H_
#define COMMON_STG_API_COMMAND_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// One node of a condition chain or dependency list. In a chain, flags 2
// joins a term to the next (and), flags 0 ends an alternative (or follows),
// any other value ends a group. In a dependency list each node sets its
// setting to its value.
struct StgConditionTerm {
  const StgConditionTerm* next;
  uint32_t flags;
  uint32_t setting_id;
  uint32_t value;
};

// Row flags and masks.
inline constexpr uint64_t kApiRowTryByApplying = 8;  // no row of this system has it
inline constexpr uint64_t kApiMaskCommand = 1;
inline constexpr uint64_t kApiMaskPrinterOption = 2;  // the row's own chain counts
inline constexpr uint64_t kApiMaskPrinterValue = 4;
// Value flag: trying this value does not set the row's own setting.
inline constexpr uint64_t kApiValueKeepsOwnSetting = 1;

// What the PJL-command interface reads beyond that. Row flags:
inline constexpr uint64_t kApiRowTableDriven = 0x1;        // the row's own words
inline constexpr uint64_t kApiRowDescriptionDriven = 0x2;  // the description node's
inline constexpr uint64_t kApiRowBinding = 0x10801;        // binding conversion
inline constexpr uint64_t kApiRowBooklet = 0x11001;        // booklet conversion
// Row kinds: how a value is written as text.
inline constexpr uint64_t kApiKindList = 1;
inline constexpr uint64_t kApiKindOnOff = 4;
inline constexpr uint64_t kApiKindNumber = 8;
inline constexpr uint64_t kApiKindText = 16;
// Value flags: `kApiValueNotStored` (the same bit as kApiValueKeepsOwnSetting)
// sets only the dependencies, and the word stands for any value of the
// setting; a hidden word only prints a value and is offered only with a
// condition; a never-offered word is never offered.
inline constexpr uint64_t kApiValueNotStored = 0x1;
inline constexpr uint64_t kApiValueHidden = 0x10;
inline constexpr uint64_t kApiValueNeverOffered = 0x100;
// The booklet pseudo-setting: a slot of the exclusive handle, no setting.
inline constexpr uint64_t kApiBookletSlotId = 724;

struct ApiCommandValue {
  uint64_t flags;
  uint64_t value;
  const char* name;  // 8-bit value name
  const StgConditionTerm* dependencies;
  const StgConditionTerm* condition;  // against the current settings
};

struct ApiValueList {
  uint64_t count;
  const ApiCommandValue* entries;
};

struct ApiCommandDef {
  uint64_t setting_id;
  uint64_t flags;
  uint64_t mask;
  const StgConditionTerm* dependencies;
  ApiValueList values;
  const StgConditionTerm* condition;  // used only with kApiMaskPrinterOption
  // Appended for the PJL-command interface; the settings core reads none.
  uint64_t sub_key = 0;        // which description node of the setting; 0 = the base node
  uint64_t kind = 0;           // kApiKind*
  const char* name = nullptr;  // the PJL variable name
  // Number rows: the minimum and maximum are selectable only while this holds.
  const StgConditionTerm* limits_condition = nullptr;
};

struct ApiCommandTable {
  uint64_t count;
  const ApiCommandDef* rows;
};

// The record the companion API keeps in the workspace of a context it made.
// `chapter_index` comes from a companion tool: a reader checks it against
// the chapter count before use.
struct ApiContextRecord {
  uint32_t chapter_index;
};

// One entry of a handle's availability matrix: the constraint state of one
// related setting of a status code.
struct ApiAvailability {
  uint32_t disabled;
  uint32_t grayed;
};

// The companion API's per-handle state, owned by the companion API (it
// allocates and frees it). `last_error` is what its get-last-error call
// returns, a signed code kept in 32 bits (0, 200, 201, 202 after a failed
// bidirectional call, or the interface's own codes). `device_name` is the
// printer name the handle was enabled with; `connection` is set when that
// name is a print server's printer seen through a connection.
// `set_store_read` is what the handle's status sets keep of their last read
// of the stores (exclude/driver/api_store_read.h), null until then;
// `reimport_keep` is what the status sets' devmode re-import last read and
// left, made once and kept at the same address for the handle's life.
struct StgSettingsBlock;
struct ApiSetStoreRead;
struct ApiReimportKeep;
struct ApiDriverState {
  uint32_t last_error;
  uint32_t availability_count;  // entries of `availability`
  ApiAvailability* availability;
  StgSettingsBlock* quality_copy;  // a whole settings block
  WCHAR device_name[261];
  BOOL connection;
  ApiSetStoreRead* set_store_read;
  ApiReimportKeep* reimport_keep;
};
inline constexpr uint32_t kApiBidiStatusCodes[] = {200, 201, 202};

// The PJL command table; never null (empty until one is installed). The
// context is not used.
const ApiCommandTable* ApiGetCommandTable(const StgContext* ctx);
// 37 when the low (first) byte of 1217 `wdmModelType` is 1, else 0. Read as
// the row count only while build feature 23 is on.
uint64_t ApiGetFixedCommandCount(const StgContext* ctx);
// The entry count of the installed table's value list that starts at
// `entries`; 0 for an address the table does not hold and for the list of
// the booklet row.
uint64_t ApiGetValueListCount(const ApiCommandValue* entries);
// The real table has this many rows.
inline constexpr uint64_t kApiFixedCommandCount = 37;

// Installs the table (null restores the empty one).
void ApiSetCommandTable(const ApiCommandTable* table);

#endif  // COMMON_STG_API_COMMAND_TABLE_H_
