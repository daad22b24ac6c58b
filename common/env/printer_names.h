// Printer, connection, server and driver names.
//
// Every stored setting of a printer is filed under its name. The names are
// read from the spooler and kept in the context's workspace (the name cache:
// printer name, raw name, connection name, driver name, server-connection
// state and attributes). A field, once filled, keeps its value for the
// context's life, also when the printer is renamed meanwhile.
//
// Connection names are turned into stable forms on Windows Vista and later:
// "\\<shortServerName>\<printerName>" from the printer's "DsSpooler" data,
// and, for cluster connections "\\CSR|node\queue", "\\node\<printerName>".
// A rebuilt name that would not fit the buffer leaves the name as it was.
//
// Texts returned point into the context's workspace (or at an empty text
// when there is no context) and stay valid while the context lives.
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_ENV_PRINTER_NAMES_H_
#define COMMON_ENV_PRINTER_NAMES_H_

#include <cstddef>

#include "platform/spool/spooler.h"
#include "platform/base/win_types.h"

struct StgContext;

// The printer data key and values the connection names are built from.
inline constexpr WCHAR kEnvDsSpoolerKey[] = u"DsSpooler";
inline constexpr WCHAR kEnvShortServerNameValue[] = u"shortServerName";
inline constexpr WCHAR kEnvPrinterNameValue[] = u"printerName";

// The printer's information at `level` (GetPrinterW) or its driver's in the
// current environment (GetPrinterDriverW) as one zero-filled block that the
// caller frees with StgFreeMem; null when the spooler does not give it.
void* EnvGetPrinterInfo(HANDLE printer, DWORD level);
void* EnvGetPrinterDriverInfo(HANDLE printer, DWORD level);

// Fills the empty fields of the name cache from info (null info or ctx: no
// effect): server-connection state, printer name (normalised), driver name,
// attributes, raw printer name.
void EnvCachePrinterInfo(const PRINTER_INFO_2W* info, StgContext* ctx);

// The printer name for section names and keys: pPrinterName after
// connection-name normalisation. Read from info (Ex), else the spooler,
// when still empty; empty when the printer cannot be read.
LPCWSTR EnvGetPrinterName(StgContext* ctx);
LPCWSTR EnvGetPrinterNameEx(StgContext* ctx, const PRINTER_INFO_2W* info);
// pPrinterName exactly as the spooler gives it.
LPCWSTR EnvGetRawPrinterName(StgContext* ctx);
// The cluster connection name when there is one, else the raw printer name;
// empty when the printer cannot be read.
LPCWSTR EnvGetConnectionName(StgContext* ctx);
// Into buffer (cch characters): the cluster connection name built from info
// (null: read from the spooler), else info's pPrinterName. Returns buffer,
// empty when no printer record can be had.
LPWSTR EnvGetConnectionNameOrPrinter(HANDLE printer, LPWSTR buffer, size_t cch,
                                     const PRINTER_INFO_2W* info);
// Builds the cluster connection name into buffer (cch characters) when the
// record is a "\\CSR|" connection and the name fits; otherwise buffer stays
// as it was. Returns buffer, or null when buffer is null or no printer record
// with a name can be had.
LPWSTR EnvBuildConnectionName(HANDLE printer, LPWSTR buffer, size_t cch,
                              const PRINTER_INFO_2W* info);
// Rewrites a "\\..." name in place (cch characters) to
// "\\<shortServerName>\<printerName>" when both DsSpooler values are present,
// non-empty and the result fits; otherwise, and before Vista, leaves it.
void EnvNormalizeConnectionName(HANDLE printer, LPWSTR name, size_t cch);
// PRINTER_INFO_2 pDriverName, else the model's default driver name.
LPCWSTR EnvGetDriverName(StgContext* ctx);

// mask AND the printer's attributes, as BOOL; FALSE when they cannot be read.
BOOL EnvTestPrinterAttributes(DWORD mask, StgContext* ctx);
// PRINTER_ATTRIBUTE_ENABLE_BIDI is set.
BOOL EnvIsBidiEnabled(StgContext* ctx);
// The printer is a connection to a print server (pServerName set). Cached in
// the workspace; a printer that cannot be read counts as "not", for good.
BOOL EnvIsServerConnection(StgContext* ctx);
// The same asked of the spooler every time.
BOOL EnvIsServerConnectionByPrinter(HANDLE printer);
// info exists and its pServerName is set.
BOOL EnvIsServerConnectionInfo(const PRINTER_INFO_2W* info);

#endif  // COMMON_ENV_PRINTER_NAMES_H_
