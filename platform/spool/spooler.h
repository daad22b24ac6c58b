// The print spooler in the Windows shapes the driver and the set-up tool use:
// printers and their connections, printer drivers, printer data, forms and
// jobs, kept on disk under the machine root.
//
// On-disk layout under <root>/spooler/ (all text is UTF-8):
//   .lock                        flock()ed around every read and change
//   printers/<key>/printer.ini   the printer's description, "Name=Value"
//                                lines: Id (hex), Name, Share, Port, Driver,
//                                Comment, Location, SepFile, PrintProcessor,
//                                Datatype, Parameters (texts) and Attributes,
//                                Priority, DefaultPriority, StartTime,
//                                UntilTime, Status (decimal)
//   printers/<key>/devmode.bin   the default devmode, dmSize + dmDriverExtra
//                                bytes as given (absent: no default devmode)
//   printers/<key>/data.txt      printer data, one value a line:
//                                key TAB name TAB type (decimal) TAB bytes
//                                (hex); lines that do not parse are kept as
//                                they are and otherwise ignored
//   drivers/<key>.ini            an installed driver, "Name=Value" lines:
//                                Name, Version, Environment, DriverPath,
//                                DataFile, ConfigFile, HelpFile,
//                                DependentFiles ("|"-separated), MonitorName,
//                                DefaultDataType
//   forms.txt                    forms added with AddFormW, one a line:
//                                name TAB cx TAB cy TAB left TAB top TAB
//                                right TAB bottom
//   jobs/next_id                 the next job id (decimal)
//   jobs/<id>.job                a job, "Name=Value" lines: Id, PrinterId,
//                                Document, User, Machine, Datatype, Status,
//                                Pages, Priority, SubmittedMs (Unix time)
//   jobs/<id>.devmode            the job's devmode
//   jobs/<id>.spl                the bytes written with WritePrinter
// Texts in the files escape '%', control characters and DEL as "%XX".
// <key> is the printer's (driver's) name folded to lower case, in UTF-8,
// with every byte other than A-Z, a-z, 0-9, '-' and '_' written as "%XX";
// a key longer than 200 bytes is cut and ends in "~" and a 64-bit hash of
// the whole name. So a name is never used as a path: "..", "/" and "\" stay
// inside their folder, and names differing only in case share one key.
//
// Every file is replaced as a whole (written to a temporary name, flushed
// and renamed), except the spool file of a job, which is appended to.
// A process keeps the printers' and drivers' records and data it read in
// memory and reads their files again only when they changed, so several
// processes (or several copies of this layer in one process) see one
// spooler. A data value set to what it holds already is not written.
//
// Names. A local printer's name holds no "\" or "," and no control
// character, at most 220 characters. A connection's name is
// "\\server\printer". This machine stands in for every print server: a
// connection is served by the local printer whose share name (or else
// name) is the printer part of the connection's name, and takes that
// printer's driver, devmode and settings when it is added. Printer, driver,
// key, value and form names are compared without case.
//
// Results follow Windows: BOOL calls set the last error, the printer-data
// calls return their error code. Size probes: a buffer that is too small
// (or none, with size 0) fails with ERROR_INSUFFICIENT_BUFFER (printer data:
// ERROR_MORE_DATA) and reports the size needed; a buffer of that size then
// receives one block that holds the records, their texts and devmode
// copies, every pointer pointing inside the caller's buffer. Buffers must be
// aligned for the records (as any GlobalAlloc block is).
//
// Devmodes handed in are taken as dmSize + dmDriverExtra bytes; dmSize must
// cover at least dmFields. A stored devmode is checked against its file's
// length before it is handed out and left out when it does not fit.
//
// Thread safety: calls may come from any thread; one printer handle must
// not be used by two threads at once.
#ifndef PLATFORM_SPOOL_SPOOLER_H_
#define PLATFORM_SPOOL_SPOOLER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

// Printer attributes.
inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;
inline constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
inline constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
inline constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
inline constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
inline constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

// EnumPrintersW flags (PRINTER_INFO_1W Flags uses PRINTER_ENUM_ICON8).
inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
inline constexpr DWORD PRINTER_ENUM_ICON8 = 0x00040000;

// Access rights (recorded with a handle; this spooler grants every request).
inline constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
inline constexpr DWORD SERVER_ACCESS_ENUMERATE = 0x00000002;
inline constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
inline constexpr DWORD PRINTER_READ = 0x00020008;
inline constexpr DWORD SERVER_ALL_ACCESS = 0x000F0003;

// Forms.
inline constexpr DWORD FORM_USER = 0x00000000;
inline constexpr DWORD FORM_BUILTIN = 0x00000001;
inline constexpr DWORD FORM_PRINTER = 0x00000002;

// Job status bits.
inline constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;

// Directory publication actions of PRINTER_INFO_7W.
inline constexpr DWORD DSPRINT_PUBLISH = 0x00000001;
inline constexpr DWORD DSPRINT_UPDATE = 0x00000002;
inline constexpr DWORD DSPRINT_UNPUBLISH = 0x00000004;

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;  // "name,driver,location"
  LPWSTR pName;
  LPWSTR pComment;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;  // "\\server" for a connection, null for a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;  // null when the printer has no default devmode
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  LPVOID pSecurityDescriptor;  // always null here
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
static_assert(sizeof(PRINTER_INFO_2W) == 136);

struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};

struct PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
};

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  DWORD DesiredAccess;
};

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // texts one after another, ended by an empty one
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};
static_assert(sizeof(DRIVER_INFO_3W) == 80);

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // thousandths of a millimetre
  RECTL ImageableArea;  // thousandths of a millimetre
};
static_assert(sizeof(FORM_INFO_1W) == 40);

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // not supported: the job always goes to its spool file
  LPWSTR pDatatype;
};

struct JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  LPVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};

// --- Administration (machine set-up) -------------------------------------

// The administration calls refuse a caller who is not an administrator
// (platform/files/identity.h) with ERROR_ACCESS_DENIED; adding and removing
// a connection is anyone's. Under the fact SpoolerCallsDriver they call the
// printer's driver (platform/spool/driver_calls.h).
//
// Registers (or replaces) a driver, levels 2 and 3. server must be null or
// empty; cVersion 3; environment null or "Windows x64". The driver, data
// and configuration files (and help and dependent files at level 3) are
// recorded by file name in "<DriverDirectory>\3\"; any folder part given is
// dropped and nothing is copied (AddPrinterDriverExW copies). Over an
// installed driver of the same name (an upgrade) the old files found are
// first kept under "Old\<n>".
BOOL AddPrinterDriverW(LPCWSTR server, DWORD level, LPBYTE info);
// "<DriverDirectory>" (machine fact), level 1, with a size probe in bytes.
BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD cb, LPDWORD needed);
// Installs a local printer from a PRINTER_INFO_2W (level 2; server null or
// empty) and opens it with PRINTER_ALL_ACCESS; null on failure
// (ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PRINTER_DRIVER,
// ERROR_INVALID_PRINTER_NAME). Empty datatype and print processor become
// "RAW" and "winprint"; Attributes gain PRINTER_ATTRIBUTE_LOCAL. The printer
// data key "DsSpooler" starts with "shortServerName" (the computer name)
// and "printerName".
HANDLE AddPrinterW(LPCWSTR server, DWORD level, LPBYTE info);
// Removes the printer, its data and its jobs; the handle must still be
// closed, and every other call on it fails with ERROR_INVALID_HANDLE.
BOOL DeletePrinter(HANDLE printer);
// Adds the connection "\\server\printer" (see Names above); TRUE when it
// exists already. Its "DsSpooler" values are the server name and the
// served printer's name.
BOOL AddPrinterConnectionW(LPCWSTR name);
BOOL DeletePrinterConnectionW(LPCWSTR name);
// Lists local printers (PRINTER_ENUM_LOCAL or PRINTER_ENUM_NAME) and
// connections (PRINTER_ENUM_CONNECTIONS) by name, levels 1, 2 and 4; name
// must be null or empty.
BOOL EnumPrintersW(DWORD flags, LPCWSTR name, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                   LPDWORD returned);

// --- Printer handles ------------------------------------------------------

// Opens a printer by name (ERROR_INVALID_PRINTER_NAME when there is none).
// The defaults' devmode and datatype become the handle's, used by the jobs
// it starts.
BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
// Ends a document still open on the handle, then closes it.
BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2 and 4 with the size probe.
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed);
// Level 2 (command 0, administrators only): every non-null text, the devmode when not null, and
// the numbers replace the stored ones (a new name renames the printer;
// PRINTER_ATTRIBUTE_LOCAL and _NETWORK stay as they are). Level 7 is
// accepted and changes nothing: there is no directory to publish in.
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
// The printer's driver, levels 1, 2 and 3 with the size probe; environment
// null or "Windows x64".
BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD cb,
                       LPDWORD needed);

// --- Devmodes -------------------------------------------------------------

// DocumentPropertiesW modes.
inline constexpr DWORD DM_OUT_BUFFER = 0x2;
inline constexpr DWORD DM_IN_PROMPT = 0x4;
inline constexpr DWORD DM_IN_BUFFER = 0x8;

// Answers from the printer's stored default devmode (the one SetPrinterW
// level 2 stores). Mode 0: its size in bytes. DM_OUT_BUFFER: copies it
// into `out`, which must hold that size, and returns IDOK (1). -1 with
// ERROR_FILE_NOT_FOUND when the printer has none stored. DM_IN_BUFFER and
// DM_IN_PROMPT are refused with ERROR_NOT_SUPPORTED: merging a devmode
// belongs to the printer's user-interface module, which this spooler does
// not call; any other mode bit, or DM_OUT_BUFFER without `out`, is
// ERROR_INVALID_PARAMETER. `window`, `device_name` and `in` are not read.
LONG DocumentPropertiesW(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* out,
                         DEVMODEW* in, DWORD mode);

// --- Printer data ---------------------------------------------------------
// Values are typed and found by key and name; the plain calls use the key
// "PrinterDriverData". Results: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such
// value), ERROR_MORE_DATA (buffer too small; *needed and *type are set),
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED,
// ERROR_INVALID_DATA (the stored data cannot be read; nothing is changed),
// ERROR_WRITE_FAULT. A value holds at most 1 MiB. Writes persist at once.
DWORD GetPrinterDataW(HANDLE printer, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed);
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data,
                        DWORD size, LPDWORD needed);
DWORD SetPrinterDataW(HANDLE printer, LPCWSTR value, DWORD type, const BYTE* data, DWORD size);
DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                        DWORD size);
DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR value);
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value);
// The index-th value of "PrinterDriverData" in the order they were first
// written; ERROR_NO_MORE_ITEMS past the end. With both sizes 0 it reports
// the largest name (bytes, terminator included) and data sizes instead.
DWORD EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR value, DWORD value_cb,
                       LPDWORD value_needed, LPDWORD type, LPBYTE data, DWORD data_cb,
                       LPDWORD data_needed);

// --- Forms ----------------------------------------------------------------
// The built-in forms come first, in paper-code order (form i has paper code
// i + 1: Letter, Letter Small, Tabloid, Ledger, Legal, Statement,
// Executive, A3, A4, A4 Small, A5, B4 (JIS), B5 (JIS), Folio, Quarto, 10x14,
// 11x17, Note, Envelope #9, #10, #11, #12, #14, C, D and E size sheets,
// Envelope DL), then the added forms. Level 1 only.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                LPDWORD returned);
BOOL GetFormW(HANDLE printer, LPCWSTR form, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed);
// Adds a user form for the machine: a new name of 1 to 31 characters
// (ERROR_FILE_EXISTS when taken), a positive size and an imageable area
// inside it (ERROR_INVALID_FORM_SIZE).
BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE info);

// --- Jobs -----------------------------------------------------------------
// Starts a job (level 1) with the handle's devmode (else the printer's) and
// returns its id, 0 on failure. One document at a time per handle.
DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE doc_info);
BOOL StartPagePrinter(HANDLE printer);
// Counts the page started by StartPagePrinter.
BOOL EndPagePrinter(HANDLE printer);
// Appends to the job's spool file (ERROR_SPL_NO_STARTDOC without a job),
// which the handle keeps open until the document ends; a job removed with
// its printer meanwhile gives ERROR_INVALID_HANDLE.
BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
// Ends the job; after a write of the document that failed (ERROR_DISK_FULL,
// ...) the job is ended all the same and the call fails with that write's
// error.
BOOL EndDocPrinter(HANDLE printer);
// A job of this printer, levels 1 and 2 with the size probe
// (ERROR_INVALID_PARAMETER for an unknown job).
BOOL GetJobW(HANDLE printer, DWORD job_id, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed);

namespace platform {

// A printer record the spooler cannot read, so the printer is not listed:
// the host file, the line at fault (0: the file as a whole), the reason, and
// the printer name the record gives (empty when it gives none).
struct DamagedPrinterRecord {
  std::string file;
  int line;
  std::string reason;
  std::u16string name;
};
// Every damaged printer record of the machine root, by folder.
std::vector<DamagedPrinterRecord> DamagedPrinterRecords();

// The host file holding the printer data of the handle's printer, for
// messages about it; empty when the handle is not an open printer's.
std::string PrinterDataFile(HANDLE printer);

// The bytes of a job's spool file (empty before its first write), for a job
// of the handle's printer: what a port monitor would send to the printer.
// False with the last error set (ERROR_INVALID_PARAMETER: no such job of
// this printer).
bool ReadJobSpoolFile(HANDLE printer, DWORD job_id, std::vector<uint8_t>* bytes);
// The same bytes copied to the host file host_path as CopyFileAtomic copies
// (whole or not at all; a target that is not a regular file is refused),
// without passing through this process where the host can; *size gets
// their count. False with the last error set, as ReadJobSpoolFile's, or
// as CopyFileAtomic's when the copy fails.
bool CopyJobSpoolFile(HANDLE printer, DWORD job_id, const std::string& host_path, uint64_t* size);
// The job's bytes made the host file host_path, as a spooler sends a job
// and forgets it: the spool file is renamed there (copied as
// CopyJobSpoolFile copies when the two are on different file systems) and
// the job's files are removed. A job still being written is refused
// (ERROR_INVALID_PRINTER_STATE), a target that is not a regular file too
// (ERROR_ACCESS_DENIED); on failure the job is left as it was.
bool TakeJobSpoolFile(HANDLE printer, DWORD job_id, const std::string& host_path, uint64_t* size);
// The host folder of the jobs' files (record, devmode, spool file), for
// messages about them; empty when the handle is not an open printer's.
std::string JobsFolder(HANDLE printer);
// Removes a finished job of the handle's printer and its files (a job that
// failed, whose bytes nobody takes). False with the last error set, as
// TakeJobSpoolFile's.
bool DeleteJob(HANDLE printer, DWORD job_id);

// A job of the machine whose writer is gone (a process killed outright
// while it printed): nobody holds its spool file, whether it is still
// spooling or ended with its bytes never taken, or its files are what a
// killed removal left (a record without its spool file, a spool file or
// devmode without its record).
struct AbandonedJob {
  DWORD id;
  std::string spool_file;  // host path; the record's (else the devmode's) when it has none
  uint64_t bytes;          // of the spool file
  int remove_error = 0;    // with `remove`: errno of a file that could not be removed
};
// The abandoned jobs of the machine root, by id; with `remove`, each is
// removed with its files as it is listed. *error (optional) receives why
// the spooler's folder could not be looked at (0 when it was).
std::vector<AbandonedJob> AbandonedJobs(bool remove, DWORD* error = nullptr);

// The hidden folder a printer's removal moves the printer and its jobs
// into, left when the removal could not finish (a kill, or a disk that
// refused the deletion after the renames). A removal holds the spooler's
// lock from its first rename to its last deletion, so one listed under
// that lock is nobody's.
struct LeftRemoval {
  std::string folder;    // host path
  uint64_t bytes;        // of the files in it
  int remove_error = 0;  // with `remove`: errno of what could not be removed
};
// The left removals of the machine root, by name; `remove` and `error` as
// AbandonedJobs's.
std::vector<LeftRemoval> LeftRemovals(bool remove, DWORD* error = nullptr);

}  // namespace platform

namespace platform::test {

// While on, OpenPrinterW fails with ERROR_INVALID_PRINTER_NAME and every
// call on an open printer handle (ClosePrinter excepted) fails with
// ERROR_INVALID_HANDLE.
void SetPrinterGone(bool on);
// While on, SetPrinterData(Ex)W and DeletePrinterData(Ex)W fail with
// ERROR_ACCESS_DENIED (as they do for a caller who is not an administrator).
void SetPrinterDataWriteDenied(bool on);
// The next count spooler calls (any call of this header but ClosePrinter)
// fail with error before doing anything.
void FailNextSpoolerCalls(size_t count, DWORD error);
// The n-th SetPrinterData(Ex)W from now (1: the next) fails with
// ERROR_ACCESS_DENIED; the writes before and after it are untouched. 0
// cancels.
void FailPrinterDataWriteAt(size_t n);
// The n-th rename a printer's removal makes from now (1: the printer's
// folder, then each of its jobs' files: record, devmode, spool file) fails
// with ERROR_ACCESS_DENIED, as on a folder the host will not change; 0
// cancels.
void FailPrinterRemovalRenameAt(size_t n);
// A printer's removal calls hook (nullptr: none) once its files are moved
// into the hidden folder and before that folder is removed, holding the
// spooler's lock as the removal does throughout.
void OnPrinterRemovalMoved(void (*hook)());
// A spooler call that finds the spooler's lock held (by another call of
// this process or another process) calls hook (nullptr: none) on its own
// thread, then waits for the lock.
void OnSpoolerLockWait(void (*hook)());
// Cancels all the switches and hooks.
void ResetSpoolerFaults();
// While on, the printer records and data a process keeps are trusted as
// soon as they are read, even from files changed within the last moments
// (whose times a change in place may not move); switching forgets what
// was kept.
void TrustFreshSpoolerFiles(bool on);

}  // namespace platform::test

#endif  // PLATFORM_SPOOL_SPOOLER_H_
