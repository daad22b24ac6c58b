// The module's three exports; the device entries are reached through the
// table DrvEnableDriver hands over.
#include "gr64/device/gr_entry.h"
#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"

TAVO_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, DWORD* needed) {
  return GrQueryDriverInfo(query, buffer, size, needed);
}

TAVO_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engine_version, ULONG size, DRVENABLEDATA* data) {
  return GrFillDriverTable(engine_version, size, data);
}

// Nothing to do: everything is released at process detach.
TAVO_EXPORT void WINAPI DrvDisableDriver() {}
