// The exports of the tavoui module. Each forwards its arguments unchanged
// to its body; an export appears once its body is built.
#include "platform/base/win_types.h"
#include "ui64/entry/ui_capabilities.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_docprops.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return UiDllEntry(instance, reason, reserved);
}

TAVO_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD capability,
                                               LPVOID output, DEVMODEW* devmode) {
  return static_cast<DWORD>(UiDeviceCapabilities(printer, device, capability, output, devmode));
}

TAVO_EXPORT LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device,
                                              DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  return UiDocumentProperties(window, printer, device, out, in, mode);
}
