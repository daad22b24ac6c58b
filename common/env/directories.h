// The driver's folders and the paths built in them.
//
// Three kinds of folder hold the library's files:
//  - the driver directory (the driver package), always ending in "\";
//  - the data directory shared by every user of the machine, without a
//    final "\": printer data "_TAVODirectoryClient" for a connection to a
//    print server, else the registry value "_TAVODirectory", else the drive
//    root of the System directory followed by "_tavo";
//  - the per-user folder (user profile + "\_tavo"), used instead of the data
//    directory on a terminal server.
// Nothing here creates folders.
//
// All paths are Windows-shaped UTF-16. Buffers named "field" are the
// context's 260-character work-record fields; other builders take a capacity
// in characters (terminator included) and empty the buffer, or fail, rather
// than exceed it.
//
// Outside input. Printer data, registry values and file references read
// from INI files are checked before a path is built from them:
//  - "_TAVODirectoryClient" (a print server controls it) is accepted only as
//    an absolute drive path ("X:\...") or behind "%SYSTEMROOT%" or
//    "%USERPROFILE%", never with a ".." component;
//  - a file name or the text behind a macro, appended to a folder (driver,
//    data, Windows or System directory), must hold no drive (":") and no
//    ".." component (EnvIsSafeRelativeName). The "\" that follows a macro
//    is not doubled by the join; any other doubled "\" is harmless and kept.
// A refused input behaves as a missing one.
//
// Thread safety: callers' threads; the work-record fields belong to the
// context, which one thread uses at a time. Each call that returns a field
// overwrites what the previous call on the same field returned.
#ifndef COMMON_ENV_DIRECTORIES_H_
#define COMMON_ENV_DIRECTORIES_H_

#include <cstddef>

#include "platform/spool/spooler.h"
#include "platform/base/win_types.h"

struct StgContext;

// The folder word of the driver's folders.
inline constexpr WCHAR kEnvTavoFolder[] = u"_tavo";
// Printer data naming the data directory of a server connection.
inline constexpr WCHAR kEnvDataFolderClientValue[] = u"_TAVODirectoryClient";
// The machine's data directory, HKLM.
inline constexpr WCHAR kEnvTavoDrvKey[] = u"SOFTWARE\\HALVO\\TavoDrv";
inline constexpr WCHAR kEnvDataFolderValue[] = u"_TAVODirectory";
// Every path buffer of the library: 260 characters with the terminator.
inline constexpr size_t kEnvPathChars = 260;

// --- Driver directory -------------------------------------------------------

// The folder of the driver file (DRIVER_INFO_3 pDriverPath) with its final
// "\". Without driver information: the machine's driver directory for this
// platform, "<DriverDirectory>\3\". `buffer` holds kEnvPathChars characters
// and is emptied when the folder would not fit. Returns buffer.
LPWSTR EnvGetDriverDirectoryByPrinter(HANDLE printer, LPWSTR buffer);
// The same from info3's pDriverPath when it has one, else as ByPrinter.
LPWSTR EnvGetDriverDirectoryEx(HANDLE printer, LPWSTR buffer, const DRIVER_INFO_3W* info3);
// The context's driver directory (its supplied driver record, else its
// printer), computed anew into the work-record field; "" without a context.
LPWSTR EnvGetDriverDirectory(StgContext* ctx);
// Driver directory + name in the driver-directory field; the field is
// emptied when the name is refused or the path would not fit.
LPWSTR EnvGetDriverDirectoryFile(StgContext* ctx, LPCWSTR name);
// Driver directory + name into buffer (capacity characters) only when
// driver information exists (no fallback): otherwise, and when the name is
// refused, the buffer is left as it was; a path that would not fit empties
// it. Returns buffer.
LPWSTR EnvGetDriverFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name, HANDLE printer);
LPWSTR EnvGetDriverFilePathEx(LPWSTR buffer, size_t capacity, LPCWSTR name, HANDLE printer,
                              const DRIVER_INFO_3W* info3);

// The resource library of the context's language: driver directory + the
// description's resource library name (else the model's) with the two characters before its
// last "." replaced by the language code (ini_paths.h). Written into the
// driver-directory field; empty when there is no name with a "." and two
// characters before it.
LPWSTR EnvGetLanguageResourcePath(StgContext* ctx);
// The language resource path names the Japanese library ("JP" in front of
// the "." and a three-letter extension, without case).
BOOL EnvIsJapaneseResource(StgContext* ctx);

// --- System and Windows directories ----------------------------------------

// As GetSystemDirectoryW: the length without terminator when it fits in
// capacity characters, else the size needed with terminator (buffer
// untouched); 0 when the machine has none.
UINT EnvGetSystemDirectory(LPWSTR buffer, UINT capacity);
UINT EnvGetWindowsDirectory(LPWSTR buffer, UINT capacity);
// Folder + "\" + name, or an empty buffer when it would not fit or the name
// is refused. Return buffer.
LPWSTR EnvGetWindowsFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name);
LPWSTR EnvGetSystemFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name);

// --- Data directory --------------------------------------------------------

// The data directory (sources in the order above) into buffer; returns its
// length, 0 on failure (buffer empty). The server-connection test is the
// context's cached one, the given record's (Ex, when not null) or the
// spooler's (ByPrinter).
DWORD EnvGetDataDirectory(LPWSTR buffer, size_t capacity, StgContext* ctx);
DWORD EnvGetDataDirectoryEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                            const PRINTER_INFO_2W* info2);
DWORD EnvGetDataDirectoryByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer);
DWORD EnvGetDataDirectoryByPrinterEx(LPWSTR buffer, size_t capacity, HANDLE printer,
                                     const PRINTER_INFO_2W* info2);
// The common data directory: the data directory on every NT system.
DWORD EnvGetCommonDataDir(LPWSTR buffer, size_t capacity, StgContext* ctx);
DWORD EnvGetCommonDataDirEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                            const PRINTER_INFO_2W* info2);
DWORD EnvGetCommonDataDirByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer);
// Common data directory + "\" + name, or an empty buffer. Returns buffer.
LPWSTR EnvGetDataFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name, StgContext* ctx);
LPWSTR EnvGetDataFilePathEx(LPWSTR buffer, size_t capacity, LPCWSTR name, StgContext* ctx,
                            const PRINTER_INFO_2W* info2);

// Resolves the printer-data text `value_name` to a data folder ending in
// "\_tavo" (the "%USERPROFILE%" form: the per-user folder). Returns 1 and
// fills buffer when resolved; 0 (buffer untouched) when the value is
// missing, empty, refused, too long for its reserve or names no folder.
int EnvResolveDataFolder(HANDLE printer, LPCWSTR value_name, LPWSTR buffer, size_t capacity);
int EnvResolveDataFolderEx(HANDLE printer, LPCWSTR value_name, LPWSTR buffer, size_t capacity,
                           const PRINTER_INFO_2W* info2);

// --- Per-user folder ---------------------------------------------------------

// The calling user's profile folder (the thread's token, else the
// process's). When it cannot be had and no_fallback is 0, the printer's
// data directory instead (TRUE). FALSE leaves buffer empty.
BOOL EnvGetUserProfileDir(LPWSTR buffer, size_t capacity, HANDLE printer, BOOL no_fallback);
BOOL EnvGetUserProfileDirEx(LPWSTR buffer, size_t capacity, HANDLE printer, BOOL no_fallback,
                            const PRINTER_INFO_2W* info2);
// The per-user folder: the folder of the work record's private-INI path
// when that is already a drive path, else profile + "\_tavo". Returns the
// length, 0 on failure (buffer empty). The ByPrinter forms skip the
// private-INI rule.
DWORD EnvGetUserDataDir(LPWSTR buffer, size_t capacity, StgContext* ctx);
DWORD EnvGetUserDataDirEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                          const PRINTER_INFO_2W* info2);
DWORD EnvGetUserDataDirByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer);
DWORD EnvGetUserDataDirByPrinterEx(LPWSTR buffer, size_t capacity, HANDLE printer,
                                   const PRINTER_INFO_2W* info2);

// --- File references ------------------------------------------------------

// Expands a file reference in place. Mode 1 (references from the driver's
// INI files) resolves against the driver directory, the data directory
// ("%sysdir%") and the System directory ("..\"); mode 0 against the Windows
// and System directories. A drive path stays as it is. References of 260
// characters or more, and references refused as outside input, give FALSE
// with the buffer emptied. Without driver information the driver-directory
// forms keep the reference unexpanded (TRUE).
BOOL EnvExpandPathMacros(LPWSTR buffer, size_t capacity, int mode, StgContext* ctx);
// Mode 1 expansion whose result has a name part and an extension of 1 to 3
// characters.
BOOL EnvExpandFileReference(LPWSTR buffer, size_t capacity, StgContext* ctx);
// Every expanded reference is allowed: the references come from the driver
// package, which only an administrator installs.
BOOL EnvIsFileReferenceAllowed(LPCWSTR path, StgContext* ctx);
// Leading "..\" groups of name climb from the System directory, one folder
// per group; the rest follows. Empty buffer when there are not that many
// folders, the rest is refused or the result would not fit. Returns buffer.
LPWSTR EnvResolveUpLevelPath(LPWSTR buffer, size_t capacity, LPCWSTR name);
// "%SYSTEMDRIVE%" and "%SYSTEMROOT%" at the start of the text, in place;
// a drive path stays. FALSE (text unchanged) for any other text; FALSE with
// an empty buffer when the result would not fit or the rest is refused.
BOOL EnvExpandRootMacros(LPWSTR buffer, size_t capacity, StgContext* ctx);

// --- File helpers ------------------------------------------------------------

// "X:\..." or "\\...". Null is not absolute.
BOOL EnvIsAbsolutePath(LPCWSTR path);
// The file opens for reading with read sharing (a folder counts as absent).
BOOL EnvFileExists(LPCWSTR path);
// Clears the attributes, then deletes; TRUE only when the file was deleted.
BOOL EnvDeleteFile(LPCWSTR path);
// CopyFileW, then the target's attributes set to normal and archive; TRUE
// when all three succeed.
BOOL EnvCopyFile(LPCWSTR source, LPCWSTR target, BOOL fail_if_exists);
// Last-write times: mode 0 equal, mode 1 second equal or later than first.
// FALSE when either file cannot be opened and for other modes.
BOOL EnvCompareFileTimes(LPCWSTR first, LPCWSTR second, int mode);
// ReadFile of count bytes: count on success (even when fewer were read),
// -1 on failure.
int EnvReadFileBytes(HANDLE file, LPVOID buffer, DWORD count);

// Copies a file of the driver directory into the System directory: type 1
// when the target is missing (1 when it exists), other types when the
// target is older (0 when it is up to date). `source` null means the
// target's name.
BOOL EnvSyncSystemFileFromDriverDir(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx);
// A target that is not a drive path goes to the System-directory form;
// otherwise the file of the driver directory named `source` (null: the
// target's base name) is copied to the target path. The update types
// compare last-write times with compare_mode (EnvCompareFileTimes).
BOOL EnvSyncFileFromDriverDirEx(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx,
                                int compare_mode);
BOOL EnvSyncFileFromDriverDir(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx);
// The same with the file of the target's base name in `folder` (a drive
// path) as the source.
BOOL EnvSyncFileFromFolder(LPCWSTR target, LPCWSTR folder, int type, int compare_mode);

// --- Name helpers -----------------------------------------------------------

// Behind the last "\" (the whole text without one). Null gives null.
LPCWSTR EnvGetBaseName(LPCWSTR path);
// The extension in the base name (behind its last ".") and its length; the
// base name with length 0 when it has no "."; the path with length 0 for an
// empty base name. length may be null.
LPCWSTR EnvGetExtension(LPCWSTR path, size_t* length);
// The base name and the count of its characters before the first ".".
LPCWSTR EnvGetNamePartLength(LPCWSTR path, size_t* length);
// A non-empty name part and an extension of 1 to 3 characters.
BOOL EnvHasShortExtension(LPCWSTR path);
// target = source with its extension (as EnvGetExtension finds it) replaced
// by extension (given without "."). FALSE for a null argument, an empty
// source, or a result that would not fit target_capacity characters (target
// then emptied).
BOOL EnvReplaceExtension(LPWSTR target, size_t target_capacity, LPCWSTR source, LPCWSTR extension);

// A name that may be appended to a folder without leaving it: not null, no
// ":" and no component made of two or more dots (blanks aside), with "\"
// or "/" as separators. An empty name is safe.
BOOL EnvIsSafeRelativeName(LPCWSTR name);

#endif  // COMMON_ENV_DIRECTORIES_H_
