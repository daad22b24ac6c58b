// Settings packages: when the user stores a settings file, a bundle with
// the current settings and the printer's lists, one file per preset and
// per quality set, kept in a time-stamped folder of the data directory,
// and a list file beside the stored file that names them. Another printer
// set up from the bundle (named in "TAVO.ini") gets the same settings.
//
// Layout (C the bundle code of the export's local time, C+1 the next code,
// i the index character of an entry: "0"-"9", then "A", "B", ...):
//   <data dir>\tavo\<yyyymmddhhmmss><name>\KC1.ksb      the bundle
//   <data dir>\tavo\<yyyymmddhhmmss><name>\KCi.ksd      preset i
//   <data dir>\tavo\<yyyymmddhhmmss><name>\K(C+1)i.ksq  quality set i
//   <folder of the stored file>\<name>.lst              the package list
// where <name> is the stored file's name without its extension. Each file
// carries the identity keys in [ScenarioInstallData].
//
// Safe forms kept here:
//  - An export never reuses a folder: a backup folder that exists already
//    refuses the export (two exports in one second must not mix).
//  - A package is deleted only when its list names a bundle
//    "K??????1.ksb" directly inside a folder "<data dir>\tavo\<14
//    digits><name>" that is no link; a crafted list deletes nothing else.
//  - Sections are copied whole, however long, and no exported file holds a
//    secret setting (passwords, keys), whatever the source files hold.
//  - A path that does not fit in 259 characters fails the export before it
//    is written, never cut.
//
// Thread safety: runs on the sheet's thread; the settings-file engine
// takes the machine-wide mutex for its own writes.
#ifndef UI64_SETUP_INST_PACKAGE_H_
#define UI64_SETUP_INST_PACKAGE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/system/sysinfo.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// A bundle code: six characters "0"-"9", "A"-"Z" (base 36).
inline constexpr size_t kInstBundleCodeChars = 6;
// The group events sent with the package path after the preset files and
// after the quality files (the limitation module strips lock entries).
inline constexpr uint32_t kInstEventPackagePresets = 63;
inline constexpr uint32_t kInstEventPackageQualities = 64;
inline constexpr WCHAR kInstPackageSection[] = u"ScenarioInstallData";

// The code of a local time: the seconds since 1 January 1970 in a calendar
// of 31-day months, as an unsigned 32-bit number (it wraps), its six
// lowest base-36 digits, most significant first. `code` holds six
// characters (no terminator is written).
void InstMakeBundleCode(const SYSTEMTIME& time, LPWSTR code);
// InstNextBundleCode (a code stepped in place): inst_services.h. The
// previous step borrows the same way as it carries.
void InstPrevBundleCode(LPWSTR code);

// Makes the data directory (secured), "tavo" in it and the backup folder
// of `saved_file`, and writes the bundle path into `bundle_path` (260
// characters). FALSE with the buffer empty when there is no data
// directory, when the path would not fit or when the backup folder exists
// already; FALSE with the buffer filled when a folder cannot be made.
BOOL InstMakeBackupBundlePath(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx);

// Writes the package of `saved_file` whose bundle (already holding the
// current settings) is `bundle_path`: the identity keys into the stored
// file, the bundle's lists, the preset files, the quality files and the
// package list, with events 63 and 64 when feature kind 2 is supported and
// an administrator lock is set. FALSE at the first step that fails (what
// was written stays; the caller removes the backup folder). The buffer
// keeps code C; its index character and extension are those of the last
// preset file.
BOOL InstExportSettingsPackage(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx);
// The steps of the export, each FALSE at the first failure: the bundle's
// lists in its language section (counts, "%sysdir%" references, header,
// printer-wide settings, custom sizes and stamps, identity keys and
// "DefaultKstName", the stored file); the
// preset and quality files (the path buffer turned into each file's path;
// the quality step leaves code C in it); the package list beside the
// stored file.
BOOL InstWriteBundleLists(LPCWSTR saved_file, LPCWSTR bundle_path, StgContext* ctx);
BOOL InstExportPresetFiles(LPWSTR bundle_path, StgContext* ctx);
BOOL InstExportQualityFiles(LPWSTR bundle_path, StgContext* ctx);
BOOL InstWritePackageList(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx);
// "DriverType", "KstFileOSVersion", "DriverVersion" and "DrvInst" in
// [ScenarioInstallData] of `file`.
BOOL InstWritePackageIdentity(LPCWSTR file, StgContext* ctx);

// The whole store road of the settings-file dialog but the stored file
// itself: the backup path, the current settings into the bundle, the
// export; on failure the backup folder is removed. TRUE when the package
// was written.
BOOL InstSettingsPackage(LPCWSTR saved_file, StgContext* ctx);

// Deletes every file of the folder that holds `path` (attributes made
// normal first), then the folder. FALSE when the path has no "\", when
// no file could be made deletable, for a link, or when the folder stays.
BOOL InstDeleteFolderFiles(LPCWSTR path);
// Deletes the package of `saved_file`: its list's bundle folder when the
// list names one of the package shape, then the list. A settings file
// without a list deletes nothing. TRUE unless `saved_file` is missing or
// its list path does not fit.
BOOL InstDeleteSettingsPackage(LPCWSTR saved_file, StgContext* ctx);
// InstIsPackageBundlePath (the package shape): inst_services.h.
// The package list path of a stored file: its extension replaced by "lst"
// (added when it has none). FALSE, buffer empty, when it does not fit.
BOOL InstGetPackageListPath(LPCWSTR saved_file, LPWSTR list_path, size_t chars);

#endif  // UI64_SETUP_INST_PACKAGE_H_
