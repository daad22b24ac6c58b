// Programs started as the system starts them: CreateProcessW and the
// process handles it gives.
//
// Only host programs run: an ELF file or a "#!" script, with the execute
// bit; anything else fails with ERROR_BAD_EXE_FORMAT, a missing file with
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when its folder is missing).
// The program and the current folder are Windows paths of the machine
// root; one that leads outside the root on the host (through a symbolic
// link) is refused with ERROR_ACCESS_DENIED. Nothing passes through a
// shell: the program is executed directly with the arguments of the
// command line, split as the system splits command lines (spaces, quotes,
// backslashes before quotes).
//
// The child's environment holds only TAVO_ROOT (the machine root) and PATH
// (the host's, so scripts find their interpreters); an environment block
// given by the caller is not used. Its standard input is /dev/null; its
// output and errors are the caller's. Its current folder is
// lpCurrentDirectory, or the System directory when that is null.
//
// Every start is journalled in "processes.log" of the machine root, one
// line per program, tab-separated, when its outcome is first known (a wait
// that saw it end, a bounded wait that timed out, the last handle closed,
// or a refused start):
//   TIME<TAB>APPLICATION<TAB>FOLDER<TAB>SHOW<TAB>RESULT
// TIME is the machine's local time "YYYY-MM-DD hh:mm:ss"; SHOW is "hide",
// "show N" (STARTF_USESHOWWINDOW with another value) or "default"; RESULT
// is "exit N", "timeout", "running" or "error N".
//
// A process handle is waitable (WaitForSingleObject: WAIT_OBJECT_0 when it
// has ended, WAIT_TIMEOUT); so is the thread handle. A program killed by a
// signal ends with code 128 + the signal. Closing the last handle of a
// running program leaves it running; it is reaped when it ends.
//
// Thread safety: any thread.
#ifndef PLATFORM_SYNC_PROCESS_H_
#define PLATFORM_SYNC_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/sync/sync.h"

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
static_assert(sizeof(STARTUPINFOW) == 104);
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr WORD SW_HIDE = 0;
inline constexpr DWORD STILL_ACTIVE = 259;

// Starts a program. lpApplicationName (the program) or the first word of
// lpCommandLine names it; the words of lpCommandLine after its first are
// the arguments (with only lpApplicationName there are none). A relative
// program path is taken from the current folder. The attributes,
// bInheritHandles, dwCreationFlags and lpEnvironment are accepted and not
// used. lpStartupInfo must be given with cb of at least 68 (the show
// window field); lpProcessInformation receives two handles to close.
// Failures: ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY (a current folder that is not
// one), ERROR_BAD_EXE_FORMAT, ERROR_ACCESS_DENIED.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);

// STILL_ACTIVE while the program runs, then its exit code.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

namespace platform {
// Splits a Windows command line into its words.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);
}  // namespace platform

#endif  // PLATFORM_SYNC_PROCESS_H_
