// The module's call record, a test hook: while a record is installed on a
// thread, the printer bracket, the setup calls it makes and the calls still
// waiting for their units note each call there, in order, and the setup
// calls not built yet answer from the record instead of their fixed
// answers. Without a record (the shipped module) nothing is noted.
//
// Thread safety: a record belongs to the thread that installed it.
#ifndef UI64_CORE_UI_CALL_RECORD_H_
#define UI64_CORE_UI_CALL_RECORD_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

struct UiCallRecord {
  // One line per call: its name, then what it was asked or answered.
  std::vector<std::string> calls;
  // Answers of the setup calls not built yet, and of the upgrade check and
  // its steps, which answer from here without running while a record is
  // installed (their nested calls would crowd the record).
  BOOL check_upgrade = TRUE;
  std::optional<BOOL> read_drv_inst_set;
  BOOL save_under_alt_key = FALSE;
  BOOL write_install_stamp = TRUE;
  std::optional<BOOL> bundle_directives;  // the driver's setup INI has some
  BOOL copy_list_files = TRUE;
  BOOL refresh_connection = TRUE;
  BOOL migrate_ini_entries = FALSE;  // 1: no copy of the private INI found
  std::optional<BOOL> bundle_has_section;
  DWORD sub_ui_accepted = 0;  // the accepted flag a sub-UI leaves
  // When set, the answer of the printer tests in place of what they find.
  std::optional<BOOL> lacks_ds_printer_name;
  std::optional<BOOL> is_csr_printer;
  std::optional<BOOL> was_renamed;
};

// Installs `record` for the calling thread (null removes it).
void UiInstallCallRecord(UiCallRecord* record);
// The calling thread's record, or null.
UiCallRecord* UiGetCallRecord();
// The answer `field` of the installed record, or nothing without one.
std::optional<BOOL> UiRecordedAnswer(BOOL UiCallRecord::*field);
// Notes one call (printf-style) when a record is installed.
void UiNoteCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // UI64_CORE_UI_CALL_RECORD_H_
