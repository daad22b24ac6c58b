// What the setup code knows about the printer and the system that the
// entry points ask before their work: the printer's directory-service name,
// printers of the "\\CSR|" kind, the Windows 2000 service packs and the
// host process.
//
// Thread safety: every function may be called from any thread.
#ifndef UI64_SETUP_INST_PRINTER_CHECKS_H_
#define UI64_SETUP_INST_PRINTER_CHECKS_H_

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

// 1 on Windows Vista or later when the printer's "DsSpooler" value
// "printerName" cannot be read into 260 bytes (any error, a longer value
// included); 0 otherwise and for a null handle.
BOOL InstLacksDsPrinterName(HANDLE printer);
// 1 on Windows Vista or later when the record's printer name begins with
// "\\CSR|" (the first six characters, without regard to case); 0 without a
// record.
BOOL InstIsCsrPrinter(HANDLE printer, const PRINTER_INFO_2W* info2);
// Windows 5.0 with service pack 4, and with a service pack below 4.
BOOL InstIsWin2000Sp4();
BOOL InstIsWin2000BeforeSp4();
// 1 when the host process's file is "explorer.exe" of the Windows
// directory (without regard to case).
BOOL InstIsHostExplorer();

#endif  // UI64_SETUP_INST_PRINTER_CHECKS_H_
