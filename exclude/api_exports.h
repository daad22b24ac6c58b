// The driver-interface exports of the tavoexc module, with C linkage, as a
// companion tool finds them by name. Names are 8-bit ANSI text; handles
// are the nonzero 32-bit keys of api_handles.h.
#ifndef EXCLUDE_API_EXPORTS_H_
#define EXCLUDE_API_EXPORTS_H_

#include <cstdint>

#include "exclude/driver/api_driver.h"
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
// Status get and set (api_status.h). A record carries no length: it must
// hold the bytes documented for its code and version, and a change bitmap
// 32 bytes below level 6 and 64 from it on; nothing beyond is touched.
TAVO_EXPORT int32_t WINAPI TAVODrvSetStatus(uint32_t handle, int32_t code, void* record,
                                            uint8_t* changes, int32_t mode);
TAVO_EXPORT int32_t WINAPI TAVODrvGetStatus(uint32_t handle, int32_t code, void* record,
                                            uint32_t version);

// The PJL-command interface (pjl_interface.h): an exclusive handle is an
// opaque pointer; an unknown or freed one gives -1 and is ignored by the
// free. Buffer calls: 0 copied (or nothing, size 0), 1 the buffer is
// shorter than *size (nothing copied), -1 error.
struct ApiExclusiveHandle;
TAVO_EXPORT ApiExclusiveHandle* WINAPI ExcGetExclusive(LPCSTR printer_name);
TAVO_EXPORT void WINAPI ExcFreeExclusive(ApiExclusiveHandle* handle);
TAVO_EXPORT int WINAPI ExcGetPrinterOption(ApiExclusiveHandle* handle, LPCSTR option_name,
                                           int length, char* buffer, int* size);
TAVO_EXPORT int WINAPI ExcGetPrinterValue(ApiExclusiveHandle* handle, LPCSTR value_name, int length,
                                          char* buffer, int* size);
TAVO_EXPORT int WINAPI ExcGetIniFileName(LPCSTR printer_name, int length, char* buffer, int* size);
// Mode 1 only; *size is 1172 (the ANSI devmode) whatever the result.
TAVO_EXPORT int WINAPI ExcGetDriverDevmode(LPCSTR printer_name, int mode, int length, void* buffer,
                                           int* size);
// The base text (pjl_engine.h): 1 with a change text, 0 without, -1 a bad
// line, -2 a null or empty text or a missing required command; *size is the
// change text's length with its NUL. The getters copy with their NUL; the
// change text is given once.
TAVO_EXPORT int WINAPI ExcSetCommandBase(ApiExclusiveHandle* handle, LPCSTR text, int* size);
TAVO_EXPORT int WINAPI ExcGetCommandBase(ApiExclusiveHandle* handle, int length, char* buffer,
                                         int* size);
TAVO_EXPORT int WINAPI ExcUpdateCommand(ApiExclusiveHandle* handle, LPCSTR line, int* size);
TAVO_EXPORT int WINAPI ExcGetCommandChange(ApiExclusiveHandle* handle, int length, char* buffer,
                                           int* size);
// The words a command can take (pjl_values.h), each with its NUL and one
// more NUL; a number command gives its minimum, maximum and step.
TAVO_EXPORT int WINAPI ExcGetCommandValue(ApiExclusiveHandle* handle, LPCSTR name,
                                          int only_selectable, int length, char* buffer, int* size);
// The PJL lines of the stored text stamps (kind 0) or image stamps (kind
// non-zero), pjl_stamps.h: one NUL-ended block per stamp, then one more NUL.
TAVO_EXPORT int WINAPI ExcGetWaterMarkList(ApiExclusiveHandle* handle, int kind, int length,
                                           char* buffer, int* size);

#endif  // EXCLUDE_API_EXPORTS_H_
