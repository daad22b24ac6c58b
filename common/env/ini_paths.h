// INI files of the library: the three primitives every INI read and write
// goes through, section-name mapping, the private and model INI paths and
// the two-letter language codes.
//
// Section names are copied into a 261-character buffer (longer names are
// cut) and every "[" and "]" becomes ",", so a printer name with brackets
// still names one section. Every write is flushed at once, so other modules
// and processes see it.
//
// Thread safety: the primitives may be called from any thread (the platform
// serialises INI access in a process; writers in several processes hold the
// global mutex). The path and language builders write the context's
// work-record fields.
#ifndef COMMON_ENV_INI_PATHS_H_
#define COMMON_ENV_INI_PATHS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;

// The INI files of the system.
inline constexpr WCHAR EnvPrivateIni[] = u"ZO3VE170.ini";            // data dir or per-user
inline constexpr WCHAR EnvModelIni[] = u"KV3FE172.ini";              // driver dir, read only
inline constexpr WCHAR EnvPreferencesIni[] = u"KV00C170.ini";        // data dir
inline constexpr WCHAR EnvBidiIni[] = u"KV00C171.ini";               // data dir
inline constexpr WCHAR kEnvPrinterSettingsText[] = u"KV00C172.txt";  // data dir
inline constexpr WCHAR kEnvPluginIni[] = u"TAVOPLUG.ini";            // driver dir
// Extensions of the settings files (data dir or per-user folder).
inline constexpr const WCHAR* kEnvSettingsFileExtensions[] = {u"kst", u"ksd", u"ksq", u"ksr",
                                                              u"ksb"};

// Section-name buffers hold 260 characters and the terminator.
inline constexpr size_t kEnvSectionChars = 261;
// The context mode bit under which the private INI stays in the data
// directory on a terminal server (printer events, devmode conversion).
inline constexpr uint32_t kEnvModeEventBit = 0x40000;

// --- Primitives ----------------------------------------------------------

// GetPrivateProfileIntW of the mapped section; def when memory is short.
INT EnvIniReadInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
// The same into *value, FALSE (and def) when memory is short: a caller that
// must not take a failed read for a missing key (a list's count) asks this.
BOOL EnvIniTryReadInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file, INT* value);
// GetPrivateProfileStringW of the mapped section into buffer (capacity
// characters); returns the characters copied. When memory is short the
// buffer receives def (cut to capacity - 1) and its length.
DWORD EnvIniReadString(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD capacity,
                       LPCWSTR file);
// WritePrivateProfileStringW of the mapped section, then a flush. A null
// key deletes the section, a null value the key. Returns the first call's
// BOOL: FALSE when memory is short, and when the file is past
// kEnvMaxIniFileBytes or the write would grow it past (ini_edit.h), the
// file untouched.
BOOL EnvIniWriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// The key lines of the mapped section whole ("key=value", each ending in
// NUL; empty when the section or file is missing), however long. FALSE,
// body empty, when it cannot be read whole.
BOOL EnvIniReadSection(LPCWSTR section, LPCWSTR file, std::u16string* body);
// Rewrites the mapped section in one write of the file: every key line for
// which drop(key) answers true goes, the others stay in their order, and
// `lines` ("key=value" strings, each ending in NUL) follow them. FALSE, the
// file untouched, when the section cannot be read whole or the write fails
// or would grow the file past kEnvMaxIniFileBytes (the last error tells).
BOOL EnvIniReplaceSectionKeys(LPCWSTR section, bool (*drop)(std::u16string_view key),
                              std::u16string_view lines, LPCWSTR file);
// One line of debug output for a write that failed where the caller has no
// way to answer it: what was not written, the file and the last error,
// which stays as it was.
void EnvLogUnwritten(LPCWSTR what, LPCWSTR file);
// Every "[" and "]" of the terminated text becomes ","; returns it.
LPWSTR EnvMapSectionName(LPWSTR name);

// --- Paths ----------------------------------------------------------------

// The private INI: the path set for the context when there is one; else
// the model's private-INI name when it is a drive path;
// else the per-user folder on a terminal server (unless the context's mode
// carries kEnvModeEventBit, or the folder cannot be had), else the common
// data directory, followed by "\" and the name. Rebuilt into the
// work-record field on every call; the field is emptied when no folder is
// found or the path would not fit. The Ex form uses the given records
// (null: as the plain form).
LPWSTR EnvGetPrivateIniPath(StgContext* ctx);
LPWSTR EnvGetPrivateIniPathEx(StgContext* ctx, const PRINTER_INFO_2W* info2,
                              const DRIVER_INFO_3W* info3);
// Makes `path` the context's private INI until the context is released
// (null or empty: built again). Only an absolute drive path ("X:\...")
// that fits kEnvPathChars with its terminator is taken; FALSE, nothing
// changed, otherwise.
BOOL EnvSetPrivateIniPath(StgContext* ctx, LPCWSTR path);
// Into buffer (kEnvPathChars characters): the per-user folder (per_user
// not 0) or the common data directory of the printer, "\" and the built-in
// model's private-INI name. FALSE, buffer empty, when no folder is had.
BOOL EnvGetPrivateIniPathForPrinter(LPWSTR buffer, BOOL per_user, HANDLE printer);
// The model INI: its name when a drive path, else the driver directory
// followed by it. Rebuilt into the work-record field (empty on failure).
LPWSTR EnvGetModelIniPath(StgContext* ctx);
// The value under the driver name in section "Models" of the model INI, at
// most 33 characters, kept in the work record; null when empty.
LPCWSTR StgGetModelsKey(StgContext* ctx);

// --- Language codes ------------------------------------------------------

// The code of a tdmLanguageID value ("us" for unknown values).
LPCWSTR EnvLanguageCodeForId(uint64_t language_id);
// The code of the context's tdmLanguageID, not stored.
LPCWSTR EnvLookupLanguageCode(StgContext* ctx);
// The same copied into the work record's language field, which is returned
// ("us" without a settings block; an empty text without a context).
LPWSTR EnvStoreUiLanguageCode(StgContext* ctx);
LPWSTR EnvGetLanguageCode(StgContext* ctx);
// Called once at context creation: the code of the user-interface language
// (the two letters before the extension of the printer's help file name,
// printer data "HelpFileName"; "us" when missing or unknown) copied into the
// language field, which is returned (an empty text without a context).
LPWSTR EnvStoreHelpLanguageCode(StgContext* ctx);
LPWSTR EnvGetLanguageSectionName(StgContext* ctx);

// The section of the printer's entries: its name (printer_names.h).
LPCWSTR EnvGetPrinterSectionName(StgContext* ctx);

#endif  // COMMON_ENV_INI_PATHS_H_
