// The option table of the options page (1011): one row per installable
// option, generated from ui64/data/option_table.txt by
// tools/gen/gen_option_table_main.cc. The table ends with a row of key 0.
//
// Thread safety: read-only.
#ifndef UI64_DIALOGS_DLG_OPTION_TABLE_H_
#define UI64_DIALOGS_DLG_OPTION_TABLE_H_

#include <cstddef>
#include <cstdint>

// One write: setting ID and stored value; a list ends with setting 0.
struct DlgOptionWrite {
  uint16_t setting = 0;
  uint32_t value = 0;
};

struct DlgOptionRow {
  uint16_t key = 0;  // the option's ID, also the string of its name
  // Installed while setting A holds value A and, when B is not 0, B holds
  // value B.
  uint16_t setting_a = 0;
  uint32_t value_a = 0;
  uint16_t setting_b = 0;
  uint32_t value_b = 0;
  // While this setting holds this value the option cannot be changed; null
  // none.
  const DlgOptionWrite* fixing = nullptr;
  // Options of which one must be installed while this one is, ended by 0;
  // null none.
  const uint16_t* required = nullptr;
  // Further writes when installed or removed; null none.
  const DlgOptionWrite* install = nullptr;
  const DlgOptionWrite* uninstall = nullptr;
  uint32_t tray_flag = 0;     // installing or removing changes the tray table
  uint32_t repaint_flag = 0;  // ... changes other check marks
};

inline constexpr size_t kDlgOptionRowCount = 17;

// The rows (`count` receives 17), followed by the end row.
const DlgOptionRow* DlgGetOptionTable(size_t* count);

#endif  // UI64_DIALOGS_DLG_OPTION_TABLE_H_
