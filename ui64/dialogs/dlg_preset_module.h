// Row 0 of the feature module table: presets. The preset page (1001) with
// its icon list, context menu and change button; the preset choice, name
// field and maintenance button of seven further pages; the maintenance
// dialog (1007: reorder, delete, import, refresh against the bundle, name
// and comment, status summary); the save dialog (1032) with its ordered
// checks; the combo refreshers every page calls after a list change. The
// library's row 0 keeps its notifications; this row answers its own
// first.
//
// The list lives in the printer's section of the private INI (preset_list.h):
// "Count", "PresetList<n>" (the file), "...Name" and "...Comment". Entry 0
// is the fixed default entry: never moved, never removed, nothing moved
// onto it.
//
// Mends and safe forms kept here:
//  - The import takes the path list the file dialog hands over (folder,
//    NUL, each name, NUL) and never splits a name at its spaces; it stops
//    at 16 entries with message 10049; a file that cannot be read, that
//    the settings-file engine refuses or whose path the list refuses is
//    not added (message 10043).
//  - A write a plain user on a terminal server may not make (an import,
//    a save, a new name) is refused with message 10024 and nothing is
//    applied; so is renaming an entry whose file is read-only.
//  - The chosen file's name offset lives in the context's state block, not
//    in a module global.
//  - Every list change (swap, removal) holds the machine-wide mutex; no
//    message box is up while it is held.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_PRESET_MODULE_H_
#define UI64_DIALOGS_DLG_PRESET_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/shell/dlg_preset_list.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages.
inline constexpr uint16_t kDlgSavePresetPage = 1032;
inline constexpr uint16_t kDlgPresetSheetPage = 1003;  // the nested sheet of the change button
inline constexpr uint16_t kDlgImportFilePage = 4001;   // the import's file dialog
// Page 1001.
inline constexpr uint16_t kDlgPresetMaintenanceButton = 2002;
inline constexpr uint16_t kDlgPresetChangeButton = 2003;
inline constexpr uint16_t kDlgPresetDefaultButton = 2034;
inline constexpr uint16_t kDlgPresetUtilityButton = 3010;
// Page 1007.
inline constexpr uint16_t kDlgMaintenanceDelete = 2140;
inline constexpr uint16_t kDlgMaintenanceRefresh = 2141;
inline constexpr uint16_t kDlgMaintenanceImport = 2142;
inline constexpr uint16_t kDlgMaintenanceExport = 2705;
inline constexpr uint16_t kDlgMaintenanceMoveBack = 2143;
inline constexpr uint16_t kDlgMaintenanceMoveNext = 2144;
inline constexpr uint16_t kDlgMaintenanceComment = 2146;
inline constexpr uint16_t kDlgMaintenanceStatus = 2148;
// Page 1032.
inline constexpr uint16_t kDlgSavePresetName = 2452;

// Messages.
inline constexpr uint16_t kDlgStringPresetNameEmpty = 10031;
inline constexpr uint16_t kDlgStringPresetOverwrite = 10032;
inline constexpr uint16_t kDlgStringPresetNameUsed = 10052;
inline constexpr uint16_t kDlgStringSavedNamePrefix = 564;
// The context menu of the icon list: submenu 0 of menu 20001, item 0 the
// maintenance button's, item 1 the change button's.
inline constexpr uint16_t kDlgPresetMenu = 20001;
inline constexpr uint16_t kDlgPresetMenuChange = 20002;
inline constexpr uint16_t kDlgPresetMenuMaintenance = 20003;
// Pending-word bit: open the dependent dialog of the control in the low
// 16 bits on the next page-level message of page 1001.
inline constexpr uint32_t kDlgPendingDependent = 0x20000000u;

// --- The row's entries ----------------------------------------------------------

// The control-event entry: pages 1007 and 1032 go to their handlers, page
// 1001 and the preset controls of the choice pages are answered as the
// page module says; the refocus message focuses the page's name field.
// Everything else 0.
int DlgPresetModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam, void* data);
// The notification entry: event 3 (availability) of the maintenance
// dialog's buttons is answered here; every other event goes on to the
// library's row 0.
int DlgPresetModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);
// The maintenance dialog's events (page 1007).
int DlgPresetMaintenanceControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                                UINT message, WPARAM wparam, LPARAM lparam);
// The save dialog's page-level events (page 1032): WM_INITDIALOG proposes
// a name; IDOK runs the checks in order and answers 1 (the dialog stays
// open, field 2452 focused) on a refusal, 0 when the save may go on.
int DlgSavePresetControl(StgContext* ctx, StgDialogDef* page, UINT message, WPARAM wparam,
                         LPARAM lparam);

// --- Helpers ----------------------------------------------------------------------

// The save dialog's name: when an entry has the current name (setting 925)
// the name becomes string 564 followed by it.
void DlgInitSavePresetName(StgContext* ctx, StgDialogDef* page);
// TRUE when the name field `field` of `page` holds text; otherwise 10031
// is shown, the field focused and the maintenance list's entry `reselect`
// (>= 0) selected again.
BOOL DlgCheckPresetNameNotEmpty(StgContext* ctx, StgDialogDef* page, uint16_t field, int reselect);

#endif  // UI64_DIALOGS_DLG_PRESET_MODULE_H_
