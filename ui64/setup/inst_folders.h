// The file-system helpers of setup: the data folder made, hidden and
// opened to every user, the default data folder removed, files copied,
// deleted and written by fixed policies, and the paths and names the setup
// steps use. The folder rules themselves are common/env/directories.h's.
//
// The data folder's access list: Everyone and Users may modify
// (0x1301BF), Administrators and SYSTEM have full control, every entry
// inherited by files and folders made inside later; the owner is
// Administrators. A tree delete never follows a link (a reparse point) out
// of the tree: the link is removed, what it points at stays.
//
// Paths are Windows-shaped UTF-16 of at most 259 characters unless said.
// Results are BOOL or an output left empty; nothing shows a message.
//
// Thread safety: no locks of their own; setup holds the machine-wide mutex
// around the data-folder helpers. A context belongs to one thread.
#ifndef UI64_SETUP_INST_FOLDERS_H_
#define UI64_SETUP_INST_FOLDERS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/system/file_security.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// The data folder's rights for Everyone and Users.
inline constexpr DWORD kInstModifyAccess = 0x1301BF;
// Walk flags of InstApplySecurityToEntries.
inline constexpr DWORD kInstWalkFolderAlone = 1;
inline constexpr DWORD kInstWalkSubFolders = 2;
inline constexpr DWORD kInstWalkDescend = 4;
// The printer-data name of the batch-install marker.
inline constexpr WCHAR kInstBatchInstallDoneValue[] = u"BatchInstallDone";
// The section and key InstCopyPrinterInformationKey copies.
inline constexpr WCHAR kInstPrinterInformationSection[] = u"PrinterInformation";
inline constexpr WCHAR kInstPrinterInformationKey[] = u"HALVOINFO";

// --- Data folder and access rights --------------------------------------------------

// Creates the printer's data folder (an existing one counts), sets its
// attribute word to exactly hidden, gives the folder alone the
// Administrators owner and the open access list. The result is the
// creation's; FALSE when there is no data folder.
BOOL InstEnsureDataFolders(HANDLE printer);
BOOL InstEnsureContextDataFolders(StgContext* ctx);
// The data folder and the files directly in it get the owner, then the
// access list; sub-folders keep theirs. Before Windows 2000 the context's
// form secures only the bidi INI (inst_bidi.h). TRUE when the
// access list could be built.
BOOL InstSecureDataFolderByPrinter(HANDLE printer);
// (InstSecureDataDirectory is declared in inst_services.h: the devmode
// conversion secures the folder.)
// The access list / owner on `path`, then, unless kInstWalkFolderAlone, on
// its entries by the walk flags. TRUE when the descriptor could be built.
BOOL InstApplyOpenDacl(LPCWSTR path, DWORD walk_flags);
BOOL InstApplyAdminOwner(LPCWSTR path, DWORD walk_flags);
void InstApplySecurityToEntries(LPCWSTR folder, PSECURITY_DESCRIPTOR sd, DWORD walk_flags,
                                SECURITY_INFORMATION info);
// The first three characters of the System directory and "_tavo" into
// buffer; FALSE (buffer empty) when the System directory cannot be read.
BOOL InstGetDefaultDataFolder(LPWSTR buffer, size_t chars);
// Empties and removes the default data folder. FALSE when the System
// directory cannot be read, the folder cannot be listed or the removal
// fails.
BOOL InstRemoveDefaultDataFolder();
// Deletes everything in `folder` (read-only files stay); a link inside is
// removed, never followed. TRUE when the folder could be listed.
BOOL InstDeleteTree(LPCWSTR folder);

// --- Files -------------------------------------------------------------------------

BOOL InstCreateDirectory(LPCWSTR path);
// Every match of the pattern gets normal attributes, then is deleted; TRUE
// when at least one match's attributes could be set.
BOOL InstDeleteMatchingFiles(LPCWSTR pattern);
// Clears the read-only attribute when set. TRUE.
BOOL InstClearReadOnly(LPCWSTR path);
// Both paths drive-absolute, else FALSE; the same path TRUE. Mode 1: copy
// only when the target is missing (TRUE when it exists). Other modes: copy
// over the target unless both have the same last-write time (FALSE then).
// FALSE when the source is missing; otherwise the copy's result.
BOOL InstCopyFileIfNeeded(LPCWSTR target, LPCWSTR source, int mode);
BOOL InstSyncFileFromDriverDirEx(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx,
                                 int compare_mode);
// Writes (value null: deletes) one key without changing the file's
// last-write time; a missing file is created. Mode 1 writes only when the
// time could be read. The write's result.
BOOL InstWriteIniKeepTime(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file, int mode);
// The key's integer is neither 0 nor missing (32767 counts as missing).
BOOL InstIniKeyIsSet(LPCWSTR file, LPCWSTR section, LPCWSTR key);
// A path that is not drive-absolute becomes the driver directory followed
// by it (buffer of 260 characters); an absolute path stays.
void InstExpandToDriverDir(LPWSTR path, int ignored, StgContext* ctx);
void InstExpandToDriverDirEx(LPWSTR path, int ignored, StgContext* ctx,
                             const DRIVER_INFO_3W* info3);
BOOL InstExpandPathMacrosPlain(LPWSTR path, size_t chars, StgContext* ctx);
// [PrinterInformation] "HALVOINFO" from source to target. TRUE.
BOOL InstCopyPrinterInformationKey(LPCWSTR section, LPCWSTR target, LPCWSTR source);

// --- Names and paths --------------------------------------------------------------------

// The printer's name as per-printer INI sections name it (connection names
// normalised); left unchanged when it does not fit `chars`.
void InstGetPrinterNameForSection(HANDLE printer, LPWSTR name, size_t chars);
void InstGetPrinterSectionName(HANDLE printer, LPWSTR name, size_t chars,
                               const PRINTER_INFO_2W* info2);
// The printer's driver name, else the model's default driver name.
void InstGetDriverNameByPrinter(HANDLE printer, LPWSTR name, size_t chars);
// The model INI (held in the context's work record): an absolute name
// unchanged, else the driver directory followed by it.
LPCWSTR InstGetModelIniPathEx(StgContext* ctx, const DRIVER_INFO_3W* info3);
// The folder of the driver file with its "\" (held in the work record);
// without driver information the platform's driver directory.
LPCWSTR InstGetDriverDirectoryEx(StgContext* ctx, const DRIVER_INFO_3W* info3);
// InstGetPrinterDriverName and InstGetSetupIniPath are declared in
// inst_services.h (the device-capabilities entry reads them).
// The printer's driver directory followed by name (kEnvPathChars).
void InstGetDriverFilePathByPrinter(HANDLE printer, LPWSTR path, LPCWSTR name);
// FOLDERID_LocalAppDataLow through "shell32.dll"; TRUE only when it
// answers and the path fits (buffer untouched otherwise).
BOOL InstGetLocalLowFolder(LPWSTR path, size_t chars);
BOOL InstGetUserProfileDirNoFallback(LPWSTR path, size_t chars, HANDLE printer,
                                     const PRINTER_INFO_2W* info2);
// The system's Windows directory. TRUE.
BOOL InstGetWindowsDir(LPWSTR path, UINT chars);
// The context's two-letter language code, kept in its work record.
LPCWSTR InstStoreLanguageCode(StgContext* ctx);
LPCWSTR InstGetBatchInstallDoneKey();

#endif  // UI64_SETUP_INST_FOLDERS_H_
