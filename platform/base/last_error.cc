/*
 * Keeps one error number per thread, so threads never overwrite each other's.
 */
#include "platform/base/last_error.h"

namespace {
thread_local DWORD g_last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return g_last_error; }

void SetLastError(DWORD error) { g_last_error = error; }
