// The process environment in its Windows shapes: the Windows and System
// directories and the environment variables.
//
// The environment block is the process's own, never the host's: it starts
// with one variable, PATH, taken from the machine fact "Path" (by default
// "<SystemDirectory>;<WindowsDirectory>"), and changes only through
// SetEnvironmentVariableW. Names are compared without case and keep the case
// they were first set with.
//
// Thread safety: any thread; the block is guarded by an internal lock.
#ifndef PLATFORM_SYSTEM_ENVIRONMENT_H_
#define PLATFORM_SYSTEM_ENVIRONMENT_H_

#include "platform/base/win_types.h"

// The facts "WindowsDirectory" and "SystemDirectory" without a final
// backslash (a drive root keeps its own). The length without terminator
// when it fits in `size` characters; otherwise the size needed with the
// terminator, buffer untouched. 0 (ERROR_FILE_NOT_FOUND) for an empty fact.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
// The shared Windows directory: one machine, one user session, so the same
// as GetWindowsDirectoryW.
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

// The length without terminator when the value fits in `size` characters;
// otherwise the size needed with the terminator (buffer untouched, size may
// be 0 with a null buffer). 0 with ERROR_ENVVAR_NOT_FOUND when the variable
// is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// Sets a variable; a null value removes it (a missing one too). An empty
// name or one holding '=' fails with ERROR_INVALID_PARAMETER; a value of
// 32767 characters or more with ERROR_FILENAME_EXCED_RANGE.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

namespace platform::test {
// Puts the block back to its first state (PATH from the machine fact read
// again at next use).
void ResetEnvironment();
}  // namespace platform::test

#endif  // PLATFORM_SYSTEM_ENVIRONMENT_H_
