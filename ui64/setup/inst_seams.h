// The printer-setup calls the module's entry points make before the setup
// code is built. Each answers as the setup code does when it has nothing to
// do, and notes the call in the call record (ui64/call_record.h), whose
// answers replace the fixed ones while a record is installed.
//
// Thread safety: as the call record; otherwise stateless.
#ifndef UI64_SETUP_INST_SEAMS_H_
#define UI64_SETUP_INST_SEAMS_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;
struct StgItemRow;

// 1: the printer's files are current (kind bit 0: also a connection's
// driver upgrade).
BOOL InstCheckUpgrade(HANDLE printer, DWORD kind, const PRINTER_INFO_2W* info2,
                      const DRIVER_INFO_3W* info3);
// 0: the printer keeps the name it was set up with.
BOOL InstWasPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info2);
// The printer-data clean-ups at the end of an entry point: nothing is
// cleaned (TRUE, the answer when no clean-up ran).
BOOL InstCleanupOnDelete(HANDLE printer, const PRINTER_INFO_2W* info2);
BOOL InstCleanupJobCodeValues(HANDLE printer, const PRINTER_INFO_2W* info2);
// The first-run job-control key "DrvInstSet" of a section: 0 (not set);
// writing it succeeds (TRUE) and changes nothing.
BOOL InstReadDrvInstSet(LPCWSTR path, LPCWSTR section);
BOOL InstWriteDrvInstSet(LPCWSTR path, LPCWSTR section, int value);
// The System directory followed by "\TAVO.ini", kept in the context's
// state block; null when the context has no block.
LPCWSTR InstGetSystemBundleIniPath(StgContext* ctx);
// Resets the job-control items of a mask: nothing.
void InstJobControlResetItems(StgContext* ctx, uint32_t mask);
// 0: the setting was not saved under its alternate value name.
BOOL InstSaveItemUnderAltKey(HANDLE printer, StgContext* ctx, const StgItemRow* entry);

#endif  // UI64_SETUP_INST_SEAMS_H_
