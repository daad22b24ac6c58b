// Settings files: one engine moves a selection of settings between a
// context and one section of an INI-format file, by member name.
//
// The same engine serves the users' files ("kst" default settings, "ksd"
// user settings, "ksq" quality sets, "ksr" per-user restore copies), the
// sections of the private INI (stamps, custom sizes, the printer default
// section) and the printer-wide text "KV00C172.txt" of the data directory.
// One flag word chooses the direction, the section and the selection.
//
// Sections: [<printer name>] (the default; the name in the context's
// printer-name slot), [<driver name>] (plain saves), [<language code>]
// (settings-text and copy transfers), [TAVORsdSection] (flag 0x800),
// [TAVOPrnSection] (the printer-wide text), [<printer>.DefaultSection].
// A settings section starts with the header keys "KstVersion" (major * 100
// + minor), "KstMachine", "KstLanguage" and "KstOSKind", then one key per
// setting in table order.
//
// Safe forms kept here:
//  - Secret settings (passwords and keys, kStgCategorySecret) are left out
//    of every transfer in both directions, whatever the flag word.
//  - A file is outside input (settings_file_text.h): a file that is missing,
//    unreadable or damaged gives transfer result 2 and leaves the context
//    exactly as it was; a restore never creates a file.
//  - A section is built in a growable buffer, so a long one is never cut.
//  - Every file a save writes is replaced whole (temporary and rename), so
//    a failed write leaves it as it was and the save reports failure.
//  - The context's printer-name slot, replaced by a section key for a call,
//    is put back on every return.
//
// The transfer result (StgGetTransferResult) is set by every transfer:
// 0 transferred, 1 header refused, 2 file unreadable, 3 refused by an
// administrator lock.
//
// Thread safety: a context belongs to one thread; restore and save hold the
// machine-wide mutex for their whole run (it nests).
#ifndef COMMON_ENV_SETTINGS_FILE_H_
#define COMMON_ENV_SETTINGS_FILE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;

// Transfer flags.
inline constexpr uint32_t kEnvFileRead = 0x1;
inline constexpr uint32_t kEnvFileWrite = 0x2;
inline constexpr uint32_t kEnvFilePreset = 0x4;
inline constexpr uint32_t kEnvFileText = 0x8;  // language section, lock settings
inline constexpr uint32_t kEnvFileQuality = 0x10;
inline constexpr uint32_t kEnvFileStamp = 0x20;
inline constexpr uint32_t kEnvFileCustomSize = 0x80;
inline constexpr uint32_t kEnvFileAllEntries = 0x100;  // printer-wide members only
inline constexpr uint32_t kEnvFileSourceCustomSize = 0x200;
inline constexpr uint32_t kEnvFileRsdSection = 0x800;
inline constexpr uint32_t kEnvFileArea3 = 0x1000;
inline constexpr uint32_t kEnvFileCopy = 0x2000;
inline constexpr uint32_t kEnvFileWhole = 0x8000;
inline constexpr uint32_t kEnvFileLanguageSection = 0x10000;  // save only
inline constexpr uint32_t kEnvFileDriverSection = 0x20000;

// Transfer results.
inline constexpr uint32_t kEnvTransferDone = 0;
inline constexpr uint32_t kEnvTransferHeaderRefused = 1;
inline constexpr uint32_t kEnvTransferUnreadable = 2;
inline constexpr uint32_t kEnvTransferLocked = 3;

// Section and file names.
inline constexpr WCHAR kEnvRsdSection[] = u"TAVORsdSection";
inline constexpr WCHAR kEnvPrnSection[] = u"TAVOPrnSection";
inline constexpr WCHAR kEnvDefaultSectionSuffix[] = u".DefaultSection";
inline constexpr WCHAR kEnvConditionSection[] = u"condition";
inline constexpr WCHAR kEnvDisableSection[] = u"disable";
inline constexpr WCHAR kEnvReadonlyKey[] = u"Readonly";
inline constexpr WCHAR kEnvVersionKey[] = u"KstVersion";
inline constexpr WCHAR kEnvMachineKey[] = u"KstMachine";
inline constexpr WCHAR kEnvLanguageKey[] = u"KstLanguage";
inline constexpr WCHAR kEnvOsKindKey[] = u"KstOSKind";

// The argument of group event 6, per entry: a handler that sets `answer`
// to 1 keeps the entry out of the transfer.
struct EnvFileEntryEvent {
  const StgItemRow* entry;
  uint32_t answer;
};
// The argument of group event 24, after a transfer.
struct EnvFileTransferEvent {
  uint32_t flags;
  LPCWSTR file;
};

// --- Transfers ---------------------------------------------------------------

// Restore: the file into the context (flag 1 is added). 1 on success, 0 on
// failure (the transfer result says why). A full restore (flags 1 and
// 0x8000 only) also runs the fix-ups that follow a whole file.
BOOL EnvRestoreSettingsFromFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx);
// Save: the context into the file (flag 2 is added). 1 on success.
BOOL EnvSaveSettingsFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx);
// The stamp selection: a stamp transfer first adds the marks of the
// watermark line and pattern settings (1022-1032), except in the
// user-interface module; then every row with a stamp mark moves.
void EnvMarkStampEntries(StgContext* ctx);
bool EnvIsStampEntry(const StgItemRow* row);
// The engine: flag 1 reads, flag 2 writes. 1 on success and on a refused
// header, 0 on failure; a file that is not a drive path gives 0.
BOOL EnvTransferSettingsFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx);

// The authentication modes (10354, 10355) and, with flag 8 or the exact
// word 2, the lock settings (10386, 10418-10434) inside first..last, in the
// transfer's section. Only the exact words 1 and 2 move anything.
BOOL EnvTransferPrinterWideSection(LPCWSTR file, uint32_t flags, StgContext* ctx, uint32_t first,
                                   uint32_t last);
// The settings first..last by member name in `section`: read without flag 2,
// written with it (one write of the whole section). The font tables
// (10004-10009) are written as 0; flag 8 leaves out 10001-10003.
BOOL EnvTransferSettingRange(LPCWSTR file, uint32_t flags, StgContext* ctx, LPCWSTR section,
                             uint32_t first, uint32_t last);
// The printer-wide ranges 10001-10434 and 1453-1543 in [TAVOPrnSection] (the
// language section when reading with flag 8).
BOOL EnvTransferPrinterWide(LPCWSTR file, uint32_t flags, StgContext* ctx);
// The same; with flag 8 into "KV00C172.txt" of the data directory.
BOOL EnvSavePrinterWideToFile(LPCWSTR file, uint32_t flags, StgContext* ctx);
// Converts a file from the language-section layout (source) into the
// printer-section layout (target), with its "condition", "disable" and
// "Readonly"; the context is unchanged. FALSE when the source is missing.
BOOL EnvCopySettingsFile(LPCWSTR target, LPCWSTR source, uint32_t flags, StgContext* ctx);

// --- Header and locks -----------------------------------------------------------

// The setting never travels through a file: a row marked secret, or one of
// the passwords and authentication items whatever its mark.
bool EnvIsSecretSetting(const StgItemRow* row);

// a / 100 == b / 100 over 16-bit values.
BOOL EnvSameMajorVersion(uint32_t a, uint32_t b);
// The file has "KstVersion" in its printer section.
BOOL EnvHasPrinterSectionHeader(LPCWSTR file, StgContext* ctx);
// "KstOSKind" of the printer section; 0xFFFF when missing.
uint32_t EnvGetFileOsKind(LPCWSTR file, StgContext* ctx);
// The first administrator-locked setting whose value the file's `section`
// lacks or would change (0: none; kEnvLockCheckUnreadable: the file cannot
// be read), and the lock check as BOOL.
inline constexpr uint32_t kEnvLockCheckUnreadable = 0xffffffffu;
uint32_t EnvFindLockedValueInFile(StgContext* ctx, LPCWSTR file, LPCWSTR section, uint32_t flags);
BOOL EnvCheckLockedValuesInFile(StgContext* ctx, LPCWSTR file, LPCWSTR section, uint32_t flags);

// --- Printer default section -------------------------------------------------------

// [<printer>.DefaultSection] of the private INI: loaded (TRUE) only when it
// holds a non-empty tdmMachineID; saved with the printer-wide ranges
// (FALSE with the first failure's error as the last error).
BOOL EnvLoadPrinterDefaultSection(StgContext* ctx);
BOOL EnvSavePrinterDefaultSection(StgContext* ctx);

// --- Entries -----------------------------------------------------------------------

// 1 for 10001-10434 outside setting-ID group 5.
BOOL EnvIsPrinterWideSetting(const StgItemRow* entry);
// 1 for 1495-1543 while custom-media mode is in force (never in this
// system's builds).
BOOL EnvIsCustomMediaSetting(const StgContext* ctx, const StgItemRow* entry);

// --- Paths ---------------------------------------------------------------------------

// The data directory, "\" and the base name of `file` with extension "ksd"
// (flag 4) or "ksq" (flag 0x10; otherwise kept). FALSE, target empty, when
// no folder or the result does not fit `size` characters.
BOOL EnvBuildDataSettingsPath(LPWSTR target, LPCWSTR file, size_t size, uint32_t flags,
                              StgContext* ctx);
BOOL EnvGetDataKsqPath(LPWSTR target, LPCWSTR file, size_t size, StgContext* ctx);
// The per-user folder on a terminal server (unless the context's mode has
// 0x40000), else the data directory; "\" and the base name with "ksr".
BOOL EnvBuildUserKsrPath(LPWSTR target, LPCWSTR file, size_t size, StgContext* ctx);
// `target` = `file` with its extension replaced.
BOOL EnvSetExtensionKsd(LPWSTR target, LPCWSTR file, size_t size);
BOOL EnvSetExtensionKsq(LPWSTR target, LPCWSTR file, size_t size);

#endif  // COMMON_ENV_SETTINGS_FILE_H_
