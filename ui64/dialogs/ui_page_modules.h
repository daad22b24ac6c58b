// The setting-group rows of the user-interface module: its ten page
// modules, built by the feature dialogs (ui64/dialogs/dlg_module_table.h)
// and declared here so that the module's attach can install them through
// its operations table (StgModuleOps::group_rows).
#ifndef UI64_DIALOGS_UI_PAGE_MODULES_H_
#define UI64_DIALOGS_UI_PAGE_MODULES_H_

struct StgGroupHandler;

// The ten rows (kStgGroupHandlerCount), in walk order. Built on the first
// call (thread-safe) and read-only afterwards.
const StgGroupHandler* DlgGetModuleTable();

// The colour-matching row's profile check (the shell's file dialog,
// ui64/shell/ui_file_dialog.h), installed as the operations table's color_profile_check: 1 when `path`
// names a colour profile the module takes.
int DlgIsValidColorProfile(const char16_t* path);

#endif  // UI64_DIALOGS_UI_PAGE_MODULES_H_
