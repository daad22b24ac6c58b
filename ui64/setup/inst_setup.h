// Per-printer setup: one road, run in one of its modes, that prepares a
// printer (or a connection) of this driver for its machine: it builds a
// settings context, places and secures the data folder, runs the file and
// bundle steps, seeds the INI files, writes the printer-data values the
// other modules read, takes over a server's locks for a connection, and
// releases the context at once.
//
// Modes as callers pass them: 0 first default devmode (the caller gets the
// devmode), 1 full setup from built-in defaults, 2 a connection, 5 as 0
// with the stored printer-wide settings loaded, 6 a connection's refresh,
// 7 a connection's driver upgrade. 6 and 7 run as 2 with their mark.
//
// Only a context that cannot be built fails the run (nothing is written
// then); any other failed step writes one debug line ("TAVO setup: step
// '...' failed (error N)") and the run goes on.
//
// Thread safety: the caller's thread. The callers hold the machine-wide
// mutex where the road needs it; the context built here never takes it.
#ifndef UI64_SETUP_INST_SETUP_H_
#define UI64_SETUP_INST_SETUP_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr uint16_t kInstModeDefault = 0;
inline constexpr uint16_t kInstModeInitialize = 1;
inline constexpr uint16_t kInstModeConnection = 2;
inline constexpr uint16_t kInstModeBundle = 5;
inline constexpr uint16_t kInstModeRefresh = 6;
inline constexpr uint16_t kInstModeUpgrade = 7;

// The context's creation word for a mode as passed (0 for a mode that is
// not used): kind 3 for mode 1, else kind 1; always without the mutex
// (0x100) and as administrator (0x200); modes 2, 5, 6 and 7 also 0x400
// (the printer-wide settings loaded).
uint32_t InstSetupCreationFlags(uint16_t mode);

// Runs setup. 1 on success; 0 when the settings context cannot be built
// (nothing else is done). In modes 0 and 5 a non-null `devmode` receives
// the new devmode (StgGetDevmodeSize bytes); other modes leave it alone.
// InstSetupPrinter and InstIsBatchInstallDone ("BatchInstallDone" reads
// as 4 non-zero bytes) are declared in inst_services.h: the devmode
// conversion runs them.

// A printer's own setup (modes 0, 1 and 5) keeps printer data
// "TAVOSetupPending" (REG_DWORD: the runs begun) from its start until a
// run ends whose bundle step left the printer its lists (bundle files,
// the model bundle's lists, the per-printer INI defaults), when it is
// deleted. A run killed half-way leaves it.
// InstCompleteSetup, at the start of the upgrade check, runs setup again
// (mode 1, under the mutex, with the install stamp) for a printer that
// carries it, unless it was begun kInstMostSetupRuns times already or the
// printer is a connection: TRUE when nothing was pending or the run
// succeeded.
inline constexpr WCHAR kInstSetupPendingValue[] = u"TAVOSetupPending";
inline constexpr DWORD kInstMostSetupRuns = 3;
BOOL InstCompleteSetup(HANDLE printer, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);

// Group events of the road: setup ended (no argument) and the model
// database's question ({mode, answer}; a handler sets answer 1 to have a
// connection's entry written).
inline constexpr uint32_t kInstEventSetupDone = 48;
inline constexpr uint32_t kInstEventModelDatabase = 49;
struct InstModelDatabaseEvent {
  uint32_t mode = 0;
  uint32_t answer = 0;
};

#endif  // UI64_SETUP_INST_SETUP_H_
