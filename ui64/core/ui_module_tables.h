// The user-interface module's own static tables and the getters through
// which the shared code built into the module finds them: the common
// block's tray list, the N-up kinds, the conditional notes of the settings
// summary and the printer picture's tray regions.
//
// The tables are generated from ui64/data/module_tables.txt; each ends with
// the row its readers stop at, except the N-up table, which has a count.
// All are read-only and safe to share between threads.
#ifndef UI64_CORE_UI_MODULE_TABLES_H_
#define UI64_CORE_UI_MODULE_TABLES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;

// --- Common block ---------------------------------------------------------

// A setting of the common block's tray list and its two tray codes; -1 in a
// code column: the row has no such code. The import and export of the
// common block use code A for their tray code 15 and code B for 14.
struct UiCommonRow {
  int16_t setting_id;  // -1 ends the table
  int16_t code_a;
  int16_t code_b;
};
inline constexpr size_t kUiCommonRowCount = 35;
extern const UiCommonRow kUiCommonTable[kUiCommonRowCount + 1];

// The first row whose setting reads non-zero in the context's live block,
// or the end row (setting -1) when none does or there is no context.
const UiCommonRow* DlgFindActiveCommonRow(const StgContext* ctx);

// 1 when some row's code B (column ' ') or code A (any other column
// character; the export passes '@') equals `value`, else 0. Several rows
// carry -1 ("no code") in column A, so -1 answers 1 for every column but
// ' ': a caller holding -1 for "unknown" must test for it first.
int DlgIsCommonTableSetting(int32_t value, WCHAR column);

// --- N-up kinds -------------------------------------------------------------

struct UiNupRow {
  int32_t code;
  int32_t pages;  // pages per sheet
};
inline constexpr size_t kUiNupRowCount = 5;
extern const UiNupRow kUiNupTable[kUiNupRowCount];

// The N-up table; `count`, when given, receives its number of rows.
const UiNupRow* DlgGetNupTable(size_t* count);

// --- Conditional notes ------------------------------------------------------

// A {setting, value} pair of a note's value list; setting 0 ends the list.
struct UiSettingValue {
  uint32_t setting_id;
  int32_t value;
};
// An entry naming another note row; mark 0 ends the list.
struct UiNoteFollowUp {
  int16_t mark;
  int16_t note_id;
};
// A note (string resource id) the summary shows while the first setting has
// the first value and, when named, the second setting the second value.
struct UiNoteRow {
  uint16_t note_id;  // 0 ends the table
  uint32_t first_setting;
  int32_t first_value;
  uint32_t second_setting;  // 0: no second condition
  int32_t second_value;
  uint32_t reserved[3];
  const UiNoteFollowUp* follow_ups;    // null in every row
  const UiSettingValue* first_values;  // or null
  const UiSettingValue* second_values;
  uint32_t first_flag;
  uint32_t second_flag;
};
inline constexpr size_t kUiNoteRowCount = 17;
extern const UiNoteRow kUiNoteTable[kUiNoteRowCount + 1];

// The note table, for every model (the model code is not read).
const UiNoteRow* UiGetStaticTable(uint32_t model_code);

// --- Tray regions of the printer picture ------------------------------------

inline constexpr uint16_t kUiTrayRegionKind = 19;  // every row; never read

// Moves the region by (dx, dy) while the setting reads 1; setting 0 ends
// the list.
struct UiHitOffset {
  uint16_t setting_id;
  int32_t dx;
  int32_t dy;
};
// A region of the printer picture (control 2067) and the tray option a
// click in it selects, while `must_be_one` reads 1 and `second_setting`
// reads `second_value` (0: no such condition).
struct UiTrayHitRegion {
  uint16_t kind;
  RECT rect;
  uint16_t must_be_one;
  uint16_t option_id;  // 0 ends the table
  uint16_t second_setting;
  int32_t second_value;
  const UiHitOffset* offsets;  // null in every row
};
inline constexpr size_t kUiInputTrayRegionCount = 2;
inline constexpr size_t kUiOutputTrayRegionCount = 0;
extern const UiTrayHitRegion kUiInputTrayRegions[kUiInputTrayRegionCount + 1];
extern const UiTrayHitRegion kUiOutputTrayRegions[kUiOutputTrayRegionCount + 1];

// The regions searched for the input-tray combo (control 2007) and the
// output-tray combo (2066); the argument is not read. The output table
// holds only its end row: a click there never selects a tray.
const UiTrayHitRegion* DlgGetInputTrayHitRegions(uint32_t unused);
const UiTrayHitRegion* DlgGetOutputTrayHitRegions(uint32_t unused);

// --- Tray labels of the paper-source pages ----------------------------------

// A tray label control and the tray index whose settings its label shows.
struct UiTrayLabel {
  uint16_t control_id;  // 0 ends the table
  uint16_t tray_index;
};
inline constexpr size_t kUiTrayLabelCount = 58;
extern const UiTrayLabel kUiTrayLabelTable[kUiTrayLabelCount + 1];

// --- Pages --------------------------------------------------------------------

// 0 for the status page (1020) and the version page (1025), 1 for any
// other page id.
int DlgIsNotStatusPage(uint32_t page_id);

#endif  // UI64_CORE_UI_MODULE_TABLES_H_
