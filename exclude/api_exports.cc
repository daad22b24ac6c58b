/*
 * Gives the module's exported entry points their bodies. A call hands its arguments on in the
 * order received and returns the inner function's answer, so argument checks, last errors and
 * buffer rules live behind this layer. The capability query is the exception: it wraps the inner
 * call in the machine-wide mutex. The TAVODrv calls work on a 32-bit handle that enabling gives
 * and disabling takes back, while the Exc calls pass an opaque pointer that must go back through
 * its own free call.
 */
#include "exclude/api_exports.h"

#include "common/stg/sys_locks.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_quality.h"
#include "exclude/pjl/pjl_engine.h"
#include "exclude/pjl/pjl_interface.h"
#include "exclude/pjl/pjl_stamps.h"
#include "exclude/pjl/pjl_values.h"
#include "exclude/status/api_status.h"

int32_t WINAPI TAVODrvCheckAPIVer(LPCSTR printer_name) { return ApiCheckApiVer(printer_name); }

// Must come before the calls that take a 32-bit handle, since its return value is the key they
// pass on.
uint32_t WINAPI TAVODrvEnable(LPCSTR printer_name) { return ApiEnable(printer_name); }

int32_t WINAPI TAVODrvInit(int32_t flag, ApiInitInfo* info) { return ApiInit(flag, info); }

int32_t WINAPI TAVODrvDisable(uint32_t handle) { return ApiDisable(handle); }

int32_t WINAPI TAVODrvGetLastError(uint32_t handle) { return ApiGetLastError(handle); }

int32_t WINAPI TAVODrvGetCaps(uint32_t handle, uint32_t id, void* buffer) {
  // Serialised with every other query and with the writers of printer data
  // and settings files, across processes.
  EnvLockGlobalMutex(nullptr);
  // The answer waits in a local so that the mutex can be given back before returning. An early
  // return added between lock and unlock would leave the mutex held and block the other processes
  // that wait on it.
  const int32_t answer = ApiQueryCapability(handle, id, buffer);
  EnvUnlockGlobalMutex(nullptr);
  return answer;
}

int32_t WINAPI TAVODrvSaveQualityData(uint32_t handle) { return ApiSaveQualityData(handle); }

int32_t WINAPI TAVODrvRestoreQualityData(uint32_t handle) { return ApiRestoreQualityData(handle); }

int32_t WINAPI TAVODrvGetDevmode(uint32_t handle, int32_t flags, void* buffer) {
  return ApiGetDevmode(handle, flags, buffer);
}

// Differs from the plain form only by `input`, which is handed on unread; whether it is merged is
// decided by the inner function from the flags.
int32_t WINAPI TAVODrvGetDevmodeEx(uint32_t handle, int32_t flags, void* buffer,
                                   const DEVMODEW* input) {
  return ApiGetDevmodeEx(handle, flags, buffer, input);
}

int32_t WINAPI TAVODrvSetStatus(uint32_t handle, int32_t code, void* record, uint8_t* changes,
                                int32_t mode) {
  return ApiSetStatus(handle, code, record, changes, mode);
}

int32_t WINAPI TAVODrvGetStatus(uint32_t handle, int32_t code, void* record, uint32_t version) {
  return ApiGetStatus(handle, code, record, version);
}

ApiExclusiveHandle* WINAPI ExcGetExclusive(LPCSTR printer_name) {
  return ApiGetExclusive(printer_name);
}

void WINAPI ExcFreeExclusive(ApiExclusiveHandle* handle) { ApiFreeExclusive(handle); }

int WINAPI ExcGetPrinterOption(ApiExclusiveHandle* handle, LPCSTR option_name, int length,
                               char* buffer, int* size) {
  return ApiGetPrinterOption(handle, option_name, length, buffer, size);
}

int WINAPI ExcGetPrinterValue(ApiExclusiveHandle* handle, LPCSTR value_name, int length,
                              char* buffer, int* size) {
  return ApiGetPrinterValue(handle, value_name, length, buffer, size);
}

// Takes a printer name instead of an exclusive handle, so it can be called without ExcGetExclusive
// before it or ExcFreeExclusive after it.
int WINAPI ExcGetIniFileName(LPCSTR printer_name, int length, char* buffer, int* size) {
  return ApiGetIniFileName(printer_name, length, buffer, size);
}

int WINAPI ExcGetDriverDevmode(LPCSTR printer_name, int mode, int length, void* buffer, int* size) {
  return ApiGetDriverDevmode(printer_name, mode, length, buffer, size);
}

int WINAPI ExcSetCommandBase(ApiExclusiveHandle* handle, LPCSTR text, int* size) {
  return ApiSetCommandBase(handle, text, size);
}

int WINAPI ExcGetCommandBase(ApiExclusiveHandle* handle, int length, char* buffer, int* size) {
  return ApiGetCommandBase(handle, length, buffer, size);
}

// Works on the state kept behind the handle: ExcSetCommandBase supplies the base text, this call
// takes one further line, and ExcGetCommandChange then fetches the resulting change text.
int WINAPI ExcUpdateCommand(ApiExclusiveHandle* handle, LPCSTR line, int* size) {
  return ApiUpdateCommand(handle, line, size);
}

int WINAPI ExcGetCommandChange(ApiExclusiveHandle* handle, int length, char* buffer, int* size) {
  return ApiGetCommandChange(handle, length, buffer, size);
}

int WINAPI ExcGetCommandValue(ApiExclusiveHandle* handle, LPCSTR name, int only_selectable,
                              int length, char* buffer, int* size) {
  return ApiGetCommandValue(handle, name, only_selectable, length, buffer, size);
}

int WINAPI ExcGetWaterMarkList(ApiExclusiveHandle* handle, int kind, int length, char* buffer,
                               int* size) {
  return ApiGetWaterMarkList(handle, kind, length, buffer, size);
}
