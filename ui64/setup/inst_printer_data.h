// The named printer-data values that setup leaves beside the settings: the
// printer's and driver's names (a later entry notices a rename by them),
// the names of the driver's files, the log file, the permission and
// capability words, the administrator's lock values and the font
// substitution tables, with the small readers and tests built on them.
//
// Values read back are outside input: a value of another type or size than
// expected counts as missing and leaves the caller's buffer as it was;
// texts are terminated inside their buffer.
//
// Results are 0/1; nothing here shows a message. Thread safety: a context
// belongs to one thread; the writers take no lock of their own.
#ifndef UI64_SETUP_INST_PRINTER_DATA_H_
#define UI64_SETUP_INST_PRINTER_DATA_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;
struct StgItemRow;

// Value names.
inline constexpr WCHAR kInstPrinterNameValue[] = u"TAVOPrinterName";
inline constexpr WCHAR kInstDriverNameValue[] = u"DriverName";
inline constexpr WCHAR kInstOutputLibraryValue[] = u"SPLUserModePrinterDriver";
inline constexpr WCHAR kInstPrivateIniValue[] = u"DriverIniFileName";
inline constexpr WCHAR kInstGraphicsFileValue[] = u"DriverGRFileName";
inline constexpr WCHAR kInstSettingsFileValue[] = u"DriverEDFileName";
inline constexpr WCHAR kInstHelpFileValue[] = u"HelpFileName";
inline constexpr WCHAR kInstLogFileValue[] = u"LogFileName";
inline constexpr WCHAR kInstPermissionValue[] = u"Permission";
inline constexpr WCHAR kInstCapabilityValue[] = u"KVapability";
inline constexpr WCHAR kInstAuthModeValue[] = u"AuthenticationMode";
inline constexpr WCHAR kInstAdminChangeValue[] = u"AdminChange";
inline constexpr WCHAR kInstDefFontTableNumValue[] = u"DefFontTableNum";
inline constexpr WCHAR kInstLock000Value[] = u"tdmLock000InfoBit";
inline constexpr WCHAR kInstLock001Value[] = u"tdmLock001InfoBit";

// "TAVOPrinterName" is read into 522 bytes (260 characters and the null).
inline constexpr DWORD kInstPrinterNameBytes = 522;
inline constexpr size_t kInstPrinterNameChars = kInstPrinterNameBytes / sizeof(WCHAR);
// "DriverEDFileName" of the model INI is read into 26 characters.
inline constexpr DWORD kInstSettingsFileChars = 26;

// One lock value: its printer-data name and the setting it keeps.
struct InstLockValue {
  const WCHAR* name;
  uint32_t setting_id;
};
// The lock values in the order they are written.
const InstLockValue* InstLockValues(size_t* count);

// --- Names ---------------------------------------------------------------------

// "TAVOPrinterName" / "DriverName" (REG_SZ with the null) from info2's
// pPrinterName / pDriverName; without info2 the printer's level 2 is
// fetched and freed. 1 on success; 0 when there is no name or the write
// fails.
// (InstWritePrinterNameValue is declared in inst_services.h: the devmode
// conversion writes it.)
BOOL InstWriteDriverNameValue(HANDLE printer, const PRINTER_INFO_2W* info2);
// "TAVOPrinterName" into `buffer` (kInstPrinterNameChars characters), or,
// without one, into the context's setup name buffer. 0 (buffer untouched)
// when it cannot be read as a text of at most 522 bytes.
BOOL InstReadPrinterNameValue(HANDLE printer, LPWSTR buffer, StgContext* ctx);
BOOL InstReadPrinterNameInto(HANDLE printer, LPWSTR buffer);
// The rename test InstWasPrinterRenamed (declared in inst_services.h for
// the entry points): 0 without info2, for a connection, for a printer with
// a client name or one a server serves (type 17); else 1 when
// "TAVOPrinterName" is unreadable or differs from pPrinterName without
// regard to case.

// --- Driver files ----------------------------------------------------------------

// The four driver-file values in order: "SPLUserModePrinterDriver" and
// "DriverIniFileName" from the model information (REG_SZ sized without
// the null; an absent name is skipped), "DriverGRFileName" (the file part
// of pDriverPath) and "DriverEDFileName" (model INI, section
// "DriversFileName"). 0 when either of the first two writes failed; the
// last two do not change the result.
BOOL InstWriteDriverInfoPrinterData(HANDLE printer, StgContext* ctx);
// "HelpFileName" = the file part of the driver's help file. 0 when the
// driver has none or its path has no "\" (last error
// ERROR_FILE_NOT_FOUND), or when the write fails.
BOOL InstWriteHelpFileNameValue(HANDLE printer, StgContext* ctx);
// Makes sure of the log registry values (inst_environment.h); with `flag`
// also "LogFileName" = the file part of pDriverPath with its extension
// replaced by "log". 1 when what was asked was written.
BOOL InstWriteLogFileNameValue(BOOL flag, StgContext* ctx);

// --- Words ------------------------------------------------------------------------

// "KVapability" 4 bytes ("Permission": inst_services.h).
BOOL InstWriteCapabilityValue(HANDLE printer, DWORD value);
// "AuthenticationMode" (4 bytes) into *value; 0 when missing.
BOOL InstReadAuthenticationModeValue(HANDLE printer, DWORD* value);
// "AdminChange" (4 bytes): 1 when read and non-zero.
BOOL InstReadAdminChange(HANDLE printer, DWORD* value);
// The lock-bit reader InstReadLockInfoBits is declared in inst_services.h
// (the entry points read it).

// --- Locks and colour --------------------------------------------------------------

// InstWriteLockDataValues: inst_services.h (the page engine writes them).
// The colour-device answer: 0 for a devmode of a monochrome machine, 0 when
// colour is locked (bit 0 of lock_byte) and dmColor is monochrome, else 1.
// A null devmode answers 0.
BOOL InstIsColorDevice(BYTE lock_byte, const DEVMODEW* devmode);

// --- Font tables and printer-wide settings -------------------------------------------

// Settings 10004/10005 from the default tables ("DefFontTableNum",
// "TTFontDefTable%d", "DevFontDefTable%d"). 1 with no table when the count
// is missing or 0; 0 when the count promises tables that cannot be read.
BOOL InstReadFontTablesFromPrinterData(HANDLE printer, StgContext* ctx);
// Printer-wide settings (store class 2, flag 0), then the device fonts,
// option fonts and substitution table with `font_flags`. 1 when both
// steps succeed. Settings: flag 2 (only what changed); Defaults: flag 1
// (the description's tables, for setup).
// (InstSavePrinterWideSettings is declared in inst_services.h: the commit
// saves through it.)
BOOL InstSavePrinterWideDefaults(HANDLE printer, StgContext* ctx);
// The three font tables alone with `flags`; 1 when all were written.
BOOL InstWriteFontPrinterData(HANDLE printer, StgContext* ctx, uint32_t flags);
// When "DefFontTableNum" cannot be read: the description's table as the
// default tables. 1 when nothing was needed or it was written.
BOOL InstWriteFontDefaultsOnce(HANDLE printer, StgContext* ctx);

// One setting read from / written to printer data under its member name
// instead of its value name; 0 when the row has no member name.
BOOL InstReadItemFromPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry);
BOOL InstSaveItemToMemberValue(HANDLE printer, StgContext* ctx, const StgItemRow* entry);

#endif  // UI64_SETUP_INST_PRINTER_DATA_H_
