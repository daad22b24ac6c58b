// Thread-local last error, as GetLastError/SetLastError.
#ifndef PLATFORM_BASE_LAST_ERROR_H_
#define PLATFORM_BASE_LAST_ERROR_H_

#include "platform/base/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

#endif  // PLATFORM_BASE_LAST_ERROR_H_
