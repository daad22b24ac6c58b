// The machine root: one host folder that stands for one Windows machine.
//
// Layout under the root (all created on demand):
//   machine.conf          facts of the machine, "Name=Value" lines (below)
//   c/ d/ ...             drive letters; "C:\Windows" is <root>/c/Windows
//   unc/<server>/<share>  UNC paths "\\server\share\..."
//   registry/             HKLM and HKCU trees (registry.cc)
//   spooler/              installed printers, printer data, forms, jobs
//   locks/                named-mutex lock files (sync.cc)
//
// Windows paths are UTF-16 with drive letters and backslashes; existing
// names are found case-insensitively, new names keep the caller's case.
// A path never leaves the root: ".." stops at the drive or share.
//
// Thread safety: the root and facts are read under an internal lock; test
// overrides are meant for single-threaded test set-up.
#ifndef PLATFORM_FILES_MACHINE_H_
#define PLATFORM_FILES_MACHINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

// Selects the machine root of the process (every module sees it). An empty
// path means "use the environment variable TAVO_ROOT". The root folder is
// created when missing. Clears cached facts.
void SetMachineRoot(const std::string& host_dir);
// The current root ("" when none is set and TAVO_ROOT is unset).
std::string MachineRoot();

// Maps a Windows path to a host path under the root. Relative paths are
// taken from "C:\". Returns nullopt for an empty path, a path with
// characters a Windows name cannot hold, or when there is no root; and
// (ERROR_ACCESS_DENIED) for a path that a symbolic link inside the root
// would lead out of it, or through a dangling link: such links are never
// followed, for reads or writes.
std::optional<std::string> MapPath(std::u16string_view win_path);
std::optional<std::string> MapPath(LPCWSTR win_path);
// Normalises a Windows path to "X:\a\b" or "\\server\share\a" form
// (backslashes, no "." or "..", no doubled separators). nullopt as MapPath.
std::optional<std::u16string> NormalizeWinPath(std::u16string_view win_path);

// Facts of the machine, from machine.conf with defaults. Names and defaults:
//   SystemDirectory       C:\Windows\System32
//   WindowsDirectory      C:\Windows
//   DriverDirectory       C:\Windows\System32\spool\drivers\x64
//   OsMajor 10  OsMinor 0  OsBuild 19045  OsPlatformId 2
//   OsProductType 1  OsSuiteMask 256  OsServicePackMajor 0
//   TerminalServer 0
//   UserName user  ComputerName TAVOHOST  IsAdmin 1
//   UserProfile C:\Users\<UserName>  UserProfileFails 0
//   AnsiCodePage 1252  OemCodePage 850  Lcid 1033  Country 1
//   TickOffset 0          added to the tick count (ms, wraps at 2^32)
//   ProgramPath C:\Windows\System32\spoolsv.exe   the running program
//                         (GetModuleFileNameW of no module)
//   Path                  the first PATH of the environment block; empty:
//                         "<SystemDirectory>;<WindowsDirectory>"
//   Printer setup's stand-ins:
//   LocalTime             YYYYMMDDhhmmss: the machine's clock stands at that
//                         local time (its zone is UTC then); empty or not a
//                         real time: the host's clock runs
//   LocalAppDataLow       the known folder LocalAppDataLow; empty:
//                         "<UserProfile>\AppData\LocalLow"
//   KnownFolderFails 0    not 0: SHGetKnownFolderPath fails
//   ProgramWaitMs 600000  how long setup waits for a program it started
//   SpoolerCallsDriver 0  not 0: the spooler calls the printer's driver
//                         (platform/spool/driver_calls.h)
std::u16string MachineFact(std::string_view name);
int64_t MachineFactInt(std::string_view name);
// Writes a fact to machine.conf (persisted) and the in-memory copy.
// machine.conf is written through a temporary file; when lines of it were
// refused, the file as it was is first kept beside it as
// "machine.conf.corrupt". A machine.conf that could not be read is never
// written over (ERROR_INVALID_DATA).
bool SetMachineFact(std::string_view name, std::u16string_view value);
// A number that changes whenever the root or a fact may read differently
// (a new root, a fact written or overridden): what was worked out from the
// facts may be kept while it stays.
uint64_t MachineFactsGeneration();

// machine.conf is outside input. A line that is not "Name=Value" or has no
// name is left out; a name given twice counts with its last line; a number
// fact (one MachineFactInt reads) whose value is not a whole number is read
// as far as it goes ("12ab" as 12, "abc" as 0). A file that cannot be read,
// or is larger than 1 MiB, gives every fact its default. Each of these is a
// problem, listed here as found when the file was last read, one line each:
// "<host file>:<line>: <reason>" (or "<host file>: <reason>" for the file
// as a whole). Empty when every line was taken as written.
std::vector<std::string> MachineFactDiagnostics();

// Pins the tick count at a value (as GetTickCount returns it) until
// UnpinTick, so that a scripted run of the window system sees the same clock
// in GetTickCount, the context cache and its timers; only the run moves it.
void PinTick(uint32_t tick);
void UnpinTick();

// The facts of the table above, in its order: name, default (empty for a
// default made from other facts) and whether MachineFactInt reads it.
struct MachineFactInfo {
  std::string name;
  std::u16string default_value;
  bool number;
};
std::vector<MachineFactInfo> MachineFactTable();

namespace test {
// In-memory override of a fact for this process only (not persisted).
void OverrideFact(std::string_view name, std::u16string_view value);
void ClearOverrides();
// PinTick and UnpinTick for tests; AdvanceTick moves the pinned tick,
// wrapping at 2^32.
void SetTick(uint32_t tick);
void AdvanceTick(uint32_t ms);
void ClearTick();
}  // namespace test

// Internal to the platform layer: the fixed tick, if any.
std::optional<uint32_t> FixedTick();

}  // namespace platform

#endif  // PLATFORM_FILES_MACHINE_H_
