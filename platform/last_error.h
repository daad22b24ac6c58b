// Thread-local last error, as GetLastError/SetLastError.
#ifndef PLATFORM_LAST_ERROR_H_
#define PLATFORM_LAST_ERROR_H_

#include "platform/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

#endif  // PLATFORM_LAST_ERROR_H_
