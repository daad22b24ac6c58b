// The driver-interface exports of the tavoexc module, with C linkage, as a
// companion tool finds them by name. Names are 8-bit ANSI text; handles
// are the nonzero 32-bit keys of api_handles.h.
#ifndef EXCLUDE_API_EXPORTS_H_
#define EXCLUDE_API_EXPORTS_H_

#include <cstdint>

#include "exclude/api_driver.h"
#include "platform/base/win_types.h"

TAVO_EXPORT int32_t WINAPI TAVODrvCheckAPIVer(LPCSTR printer_name);
TAVO_EXPORT uint32_t WINAPI TAVODrvEnable(LPCSTR printer_name);
TAVO_EXPORT int32_t WINAPI TAVODrvInit(int32_t flag, ApiInitInfo* info);
TAVO_EXPORT int32_t WINAPI TAVODrvDisable(uint32_t handle);
TAVO_EXPORT int32_t WINAPI TAVODrvGetLastError(uint32_t handle);
TAVO_EXPORT int32_t WINAPI TAVODrvGetCaps(uint32_t handle, uint32_t id, void* buffer);
// 1 when the handle's quality data was saved or restored; 0 for handle 0 or
// a handle without a quality copy.
TAVO_EXPORT int32_t WINAPI TAVODrvSaveQualityData(uint32_t handle);
TAVO_EXPORT int32_t WINAPI TAVODrvRestoreQualityData(uint32_t handle);
// The handle's devmode by the flags (api_devmode.h): 1236, or -1 with the
// last error set. The interface passes no buffer length: a buffer, when
// given, must hold 1236 bytes (the public DEVMODEW of 220 bytes and the
// private part of 1016), and exactly that many are written. The Ex form
// merges `input` (dmSize + dmDriverExtra bytes) when the flags are exactly 8.
TAVO_EXPORT int32_t WINAPI TAVODrvGetDevmode(uint32_t handle, int32_t flags, void* buffer);
TAVO_EXPORT int32_t WINAPI TAVODrvGetDevmodeEx(uint32_t handle, int32_t flags, void* buffer,
                                               const DEVMODEW* input);

#endif  // EXCLUDE_API_EXPORTS_H_
