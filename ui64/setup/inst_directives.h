// Install directives: the per-printer sections of "TAVO.ini" in the System
// directory (and of the model INI) that an administrator prepares to set
// folders, the user code, identity and authentication values and a default
// bundle. Each directive is applied once and then deleted with the file's
// last-write time kept; the markers "BatchInstallDone" and "DrvInstSet"
// record what happened.
//
// Outside input: every directive is read whole; a value longer than its
// limit is refused (logged, deleted), never cut. A folder that does not
// exist is ignored and deleted.
//
// Thread safety: the context's thread; the folder directives take the
// machine-wide mutex themselves.
#ifndef UI64_SETUP_INST_DIRECTIVES_H_
#define UI64_SETUP_INST_DIRECTIVES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr WCHAR kInstBundleIniName[] = u"TAVO.ini";
inline constexpr WCHAR kInstDrvInstSetKey[] = u"DrvInstSet";
inline constexpr WCHAR kInstDefaultKstNameKey[] = u"DefaultKstName";
inline constexpr WCHAR kInstDataFolderValue[] = u"_TAVODirectory";
inline constexpr WCHAR kInstClientFolderValue[] = u"_TAVODirectoryClient";
inline constexpr WCHAR kInstSpoolFolderValue[] = u"SpoolDirectory";

// The identity directive bits of the context's state block.
inline constexpr uint8_t kInstIdentityAuthMode = 0x1;
inline constexpr uint8_t kInstIdentitySecureMode = 0x2;
inline constexpr uint8_t kInstIdentityKeySet = 0x4;
inline constexpr uint8_t kInstIdentityKeyCleared = 0x8;
inline constexpr uint8_t kInstIdentityUserSet = 0x10;
inline constexpr uint8_t kInstIdentityUserCleared = 0x20;

// The removal modes of a directive: 0 "TAVO.ini" (always deleted), 1 the
// model INI (deleted only when the file exists).
inline constexpr int kInstRemoveAlways = 0;
inline constexpr int kInstRemoveWhenPresent = 1;

// What a directive read gave.
enum class InstDirective { kAbsent, kEmpty, kValue, kTooLong };

// Reads `key` whole: absent when missing or equal to `absence`; too long
// (logged) when longer than `limit` characters.
InstDirective InstReadDirective(LPCWSTR ini, LPCWSTR section, LPCWSTR key, LPCWSTR absence,
                                size_t limit, std::u16string* value);
// Deletes `key` keeping the file's last-write time (mode above).
void InstRemoveDirective(LPCWSTR ini, LPCWSTR section, LPCWSTR key, int mode);

// "TAVO.ini".
LPCWSTR InstGetBundleIniName();
// The System directory + "\TAVO.ini" into `buffer` of at least 260
// characters (a smaller buffer is left alone: FALSE).
BOOL InstGetSystemBundleIniPathEx(LPWSTR buffer, size_t chars);
// 1 when the section holds none of the install directives ("SpoolDirectory"
// does not count); 0 otherwise and for a missing path or section name.
BOOL InstSectionLacksDirectives(LPCWSTR ini, LPCWSTR section);

// "SetUserCode": `applied` (may be null) is 1 when the directive was there
// (valid or not). 1.
BOOL InstApplyBundleUserCode(LPCWSTR ini, LPCWSTR section, BOOL* applied, StgContext* ctx);
// The user ID, owner name and authentication directives; 1 when any was
// present.
BOOL InstApplyBundleIdentity(LPCWSTR ini, LPCWSTR section, StgContext* ctx);
// "TAVODirectory" (HKLM "_TAVODirectory") and, for a local printer,
// "TAVODirectoryClient" (printer data); `mode` as above. 1; 0 without a
// path or section.
BOOL InstApplyDataFolderDirectives(HANDLE printer, LPCWSTR section, LPCWSTR ini,
                                   const PRINTER_INFO_2W* info2, int mode);
// "SpoolDirectory" with "SpoolDirectoryAll": printer data or, with "ON",
// HKLM. 1; 0 without a path, section or context.
BOOL InstApplySpoolDirectory(LPCWSTR ini, LPCWSTR section, StgContext* ctx, int mode);

#endif  // UI64_SETUP_INST_DIRECTIVES_H_
