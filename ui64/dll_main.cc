// The exports of the tavoui module. Each forwards its arguments unchanged
// to its body; an export appears once its body is built.
#include "platform/base/win_types.h"
#include "ui64/entry/ui_capabilities.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/entry/ui_document_event.h"
#include "ui64/entry/ui_job_check.h"
#include "ui64/entry/ui_printer_event.h"
#include "ui64/entry/ui_document_properties.h"
#include "ui64/entry/ui_property_sheets.h"

// The loader holds its own lock while this runs, so nothing reached from here should wait for
// another thread. A FALSE at attach would make the load of the module fail.
TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return UiDllEntry(instance, reason, reserved);
}

TAVO_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD capability,
                                               LPVOID output, DEVMODEW* devmode) {
  // The body answers a signed LONG and the interface a DWORD: the -1 of an unsupported capability
  // leaves as 0xFFFFFFFF, which a caller reads back as -1.
  return static_cast<DWORD>(UiDeviceCapabilities(printer, device, capability, output, devmode));
}

TAVO_EXPORT LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device,
                                              DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  return UiDocumentProperties(window, printer, device, out, in, mode);
}

// The input devmode comes first here, but the output comes first in DrvDocumentProperties and
// DrvAdvancedDocumentProperties. All are plain DEVMODEW pointers at this point, so a swapped pair
// would still compile.
TAVO_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out,
                                          LONG* size, DWORD mode) {
  return UiConvertDevMode(printer_name, in, out, size, mode);
}

TAVO_EXPORT BOOL WINAPI DevQueryPrintEx(DEVQUERYPRINT_INFO* info) { return UiDevQueryPrint(info); }

TAVO_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG in_size, LPVOID in,
                                        ULONG out_size, LPVOID out) {
  return UiDocumentEvent(printer, dc, event, in_size, in, out_size, out);
}

TAVO_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printer_name, INT event, DWORD flags, LPARAM param) {
  return UiPrinterEvent(printer_name, event, flags, param);
}

TAVO_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  // The cast is made whatever the level is. The level goes along because it tells which structure
  // the bytes hold.
  return UiUpgradePrinter(level, reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(info));
}

// In the driver interface a null info stands for a call without property sheets, with lparam
// leading to the document header. Both pass on as they came, so the body has to tell the two cases
// apart.
TAVO_EXPORT LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam) {
  return UiDocumentPropertySheets(info, lparam);
}

TAVO_EXPORT LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam) {
  return UiDevicePropertySheets(info, lparam);
}

TAVO_EXPORT BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) {
  return UiPrinterProperties(window, printer);
}

TAVO_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device,
                                                      DEVMODEW* out, DEVMODEW* in) {
  return UiAdvancedDocumentProperties(window, printer, device, out, in);
}
