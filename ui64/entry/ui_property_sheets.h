// The document and device property sheets: the two callbacks of the
// common property-sheet host (their reasons INIT, GET_INFO_HEADER,
// DESTROY, SET_RESULT, GET_ICON) and the printer-wide sheet an
// application opens itself (PrinterProperties).
//
// INIT builds the context inside the printer bracket, merges the devmode,
// fills the state block's sheet fields and adds the pages; the context
// lives in PROPSHEETUI_INFO.UserData until DESTROY commits or discards
// what the pages changed and releases it. A failed INIT leaves UserData
// empty; later reasons then answer -1.
//
// DESTROY tells the host CPSUI_OK only when what it was to store was
// stored: a device sheet whose printer-wide save fails, or a document
// sheet whose write-out fails, answers -1 with Result 0.
//
// Thread safety: the sheet's thread.
#ifndef UI64_ENTRY_UI_PROPERTY_SHEETS_H_
#define UI64_ENTRY_UI_PROPERTY_SHEETS_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/user/compstui.h"

struct DEVICEPROPERTYHEADER {
  WORD cbSize = 0;
  WORD Flags = 0;
  HANDLE hPrinter = nullptr;
  LPWSTR pszPrinterName = nullptr;
};
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24);
static_assert(offsetof(DEVICEPROPERTYHEADER, hPrinter) == 8);

inline constexpr WORD DPS_NOPERMISSION = 0x1;
// What GET_INFO_HEADER gives the host: no Apply button, "NAME Properties",
// the sheet's icon of this module.
inline constexpr WORD kUiSheetHeaderFlags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
inline constexpr ULONG_PTR kUiSheetIconId = 64082;
// The value PrinterProperties writes to the printer data "Permission".
inline constexpr DWORD kUiPermissionValue = 1;

// The host's callbacks: 1 on success, -1 on failure; SET_RESULT 1, GET_ICON
// -1, any other reason 1. A null `info` makes the document sheet take
// `lparam` as a DOCUMENTPROPERTYHEADER and merge without a sheet
// (UiMergeDevmodeNoUi); the device sheet answers -1.
LONG UiDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam);
LONG UiDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam);

// The device sheet of `printer` through the host, DPS_NOPERMISSION when
// "Permission" cannot be written. TRUE when the sheet's result is not 0.
BOOL UiPrinterProperties(HWND owner, HANDLE printer);

#endif  // UI64_ENTRY_UI_PROPERTY_SHEETS_H_
