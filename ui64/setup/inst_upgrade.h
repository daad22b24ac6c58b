// The upgrade check every entry of the module runs first, and the install
// stamps every setup road leaves.
//
// On a terminal server each user has a per-user copy of the printer's
// private INI beside the machine's common copy; the stamps in both tell
// whether the user's copy is older than the last setup. Stamps are local
// times "YYYYMMDDhhmmss": only the first 14 characters count, and a stamp
// that is not 14 digits there compares as missing.
//
// Keys (printer section of the copy): "DrvInstTime", "DrvFirstInstTime"
// (variant 2), "DrvInstType", "DrvInstVersion", "BatchInstallDone",
// "KstVersion".
//
// Thread safety: the machine-wide mutex is held around every read and
// write of the stamp keys, the clean-up and the per-user corrections, and
// released before setup and the refresh roads run.
#ifndef UI64_SETUP_INST_UPGRADE_H_
#define UI64_SETUP_INST_UPGRADE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

inline constexpr WCHAR kInstDrvInstTimeKey[] = u"DrvInstTime";
inline constexpr WCHAR kInstDrvFirstInstTimeKey[] = u"DrvFirstInstTime";
inline constexpr WCHAR kInstDrvInstTypeKey[] = u"DrvInstType";
inline constexpr WCHAR kInstDrvInstVersionKey[] = u"DrvInstVersion";
inline constexpr WCHAR kInstTsIniDoneKey[] = u"TSIniCorrectDone";
inline constexpr WCHAR kInstLocalLowDoneKey[] = u"LocalLowCorrectDone";

// Stamp variants: the common copy, the per-user copy, the common copy with
// "DrvFirstInstTime".
inline constexpr DWORD kInstStampCommon = 0;
inline constexpr DWORD kInstStampPerUser = 1;
inline constexpr DWORD kInstStampFirst = 2;

// Comparison results.
inline constexpr uint16_t kInstStampsCurrent = 0;
inline constexpr uint16_t kInstStampsUserMissing = 1;
inline constexpr uint16_t kInstStampsNewerSetup = 2;
inline constexpr uint16_t kInstStampsAdminChange = 3;

// The 14 digits of a stamp, or nothing when its first 14 characters are
// not all digits.
std::optional<std::u16string> InstParseStamp(std::u16string_view text);

// The driver version text of the model ("7.70").
std::u16string InstDriverVersionText();

// 1 when both copies could be located (`result` meaningful), else 0 with
// result 0.
BOOL InstCompareInstallStamps(HANDLE printer, uint16_t* result, const PRINTER_INFO_2W* info2);
// 0 without info2 or when the per-user copy holds "TSIniCorrectDone"; 3
// when the copy is missing or holds neither marker nor "Count"; 2 when it
// holds "Count" without the marker; 1 when its path cannot be built.
int InstCheckTsIniState(HANDLE printer, const PRINTER_INFO_2W* info2);
// A connection's client folder: on NT 5 or later, printer data
// "_TAVODirectoryClient" that resolves refreshes the connection's setup
// there; an unresolved value (or another printer) answers 1 untouched.
BOOL InstCheckClientFolder(HANDLE printer, const PRINTER_INFO_2W* info2,
                           const DRIVER_INFO_3W* info3);
// Refreshes a connection's setup by its "KstVersion" (path null: the
// common copy; section null: the printer's normalised name). 1 on success.
BOOL InstRefreshClientFolderSetup(HANDLE printer, LPCWSTR path, LPCWSTR section,
                                  const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3);
// InstCheckUpgrade, InstWriteInstallStamp and InstRefreshConnectionSetup
// are declared in inst_services.h.

#endif  // UI64_SETUP_INST_UPGRADE_H_
