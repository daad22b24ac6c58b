// Row 8 of the feature module table: setting locks. An administrator fixes
// the paper source, media type, N-up kind, duplex, print type, colour and
// resolution (and, with the master lock, the stamps) for every user of a
// printer. The row runs the limitation dialog (4031) and its status dialog
// (4032), loads and stores the locked copies of the stamps, and takes the
// lock entries out of the preset and quality files of an exported settings
// package. The library's row 8 keeps command 312, the resets 10000-11976
// and events 59 and 60 (common/stg/lock_keys.h, lock_propagation.h); this
// row answers its own codes first and hands every other code on to it.
//
// Lock sections and entries: stamp n's lock section is "Stamp<n><language
// code>Lock" in the private INI; a file's lock entry of a setting is its
// member name followed by "Lock".
//
// Safe forms kept here:
//  - The printer-name slot a stamp transfer borrows for its section name is
//    put back by a scope guard on every return.
//  - A package path is used only when it has the shape of a package file
//    ("K", a six-character code, an index character, "." and "ksb", "ksd"
//    or "ksq") inside a package folder of the data directory; any other is
//    passed over with one debug line. The caller's path is never changed.
//  - A path buffer that cannot be allocated is logged; the event still
//    answers 1 and nothing is changed.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_LOCK_MODULE_H_
#define UI64_DIALOGS_DLG_LOCK_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// The two pages and the controls the row handles.
inline constexpr uint16_t kDlgLimitationPage = 4031;
inline constexpr uint16_t kDlgLimitationStatusPage = 4032;
inline constexpr uint16_t kDlgLimitSourceTrayEdit = 3142;
inline constexpr uint16_t kDlgLimitPrintTypeEdit = 3144;
inline constexpr uint16_t kDlgLimitMediaTypeEdit = 3146;
inline constexpr uint16_t kDlgLimitResolutionBox = 3147;
inline constexpr uint16_t kDlgLimitNupEdit = 3150;
inline constexpr uint16_t kDlgLimitNupAllBox = 3151;
inline constexpr uint16_t kDlgLimitColorEdit = 3154;
inline constexpr uint16_t kDlgLimitDefaultButton = 3158;
inline constexpr uint16_t kDlgLimitStatusList = 3164;
// The N-up kind list whose enabled options the N-up text lists.
inline constexpr uint16_t kDlgNupKindPage = 1003;
inline constexpr uint16_t kDlgNupKindList = 2083;

// Commands of the row.
inline constexpr uint16_t kDlgCommandFirstLockedStamp = 318;  // 318-322: stamps 0-4
inline constexpr uint16_t kDlgCommandLastLockedStamp = 322;
inline constexpr uint16_t kDlgCommandReloadDefaults = 323;
inline constexpr uint16_t kDlgCommandLockPrintMethod = 326;
// Events of the row (59 and 60 are the library's).
inline constexpr uint32_t kDlgEventWriteStampLocks = 61;
inline constexpr uint32_t kDlgEventDeleteStampLocks = 62;
inline constexpr uint32_t kDlgEventPackagePresetLocks = 63;   // argument: the package path
inline constexpr uint32_t kDlgEventPackageQualityLocks = 64;  // argument: the package path
// The confirmation of the limitation dialog's OK.
inline constexpr uint16_t kDlgStringConfirmLimitation = 12034;

// The row's command entry: 318-322 with the master lock on load the locked
// copy of stamp 0-4 and answer 1 (0 without the master lock); 323 reloads
// the printer's defaults, 326 remembers the print type for the lock, both
// answering 1. Every other code goes on to the library's row 8.
int DlgLockModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row);
// The row's control-event entry: page 4031 goes to DlgLimitationControl;
// on page 4032 WM_PAINT of the status edit (3164) rebuilds its text
// through the settings summary. Everything else answers 0.
int DlgLockModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam, void* data);
// The row's notification entry: 61 writes and 62 deletes the stamps' lock
// sections; 63 and 64 (argument: a package path, LPCWSTR) take the lock
// entries out of the package's preset and quality files. Each answers 1;
// every other event goes on to the library's row 8.
int DlgLockModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The limitation dialog (page 4031):
//   page WM_INITDIALOG: the value texts, and the current preset's name and
//     comment into settings 925 and 926; 0.
//   page WM_COMMAND IDOK: confirmation 12034 (warning, OK and Cancel, the
//     printer name as caption). Not confirmed: 1, the dialog stays open and
//     nothing changes. Confirmed: wdmLock007Info = tdmLockDstResolutionBoth,
//     the limitation-confirmed flag set, 0 (the engine closes the dialog).
//   3147 WM_COMMAND: the engine's own command handling, then the lock bit
//     of the resolution = the box's check; 1.
//   3151 WM_COMMAND: only when the box's check differs from
//     tdmLock000InfoBitNupKindAll: the engine's handling, the setting
//     flipped, the N-up text and the page refreshed; 1. Otherwise 0.
//   3158 WM_COMMAND: the engine's handling, the N-up text and the page
//     refreshed; 1.
// Anything else 0.
int DlgLimitationControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam);

// The display string of `value` of setting `setting_id` (its option code
// through the setting's entry); empty when it has no string.
std::u16string DlgLockValueText(StgContext* ctx, uint32_t setting_id, uint64_t value);
// The N-up text: with tdmLock000InfoBitNupKindAll set, the display strings
// of every option of the N-up kind list that the rules do not disable,
// CR LF between them in list order; otherwise the locked N-up kind's.
std::u16string DlgFillNupLockText(StgContext* ctx);
// Sets the five value texts of the dialog in `page`'s window (nothing
// without one).
void DlgFillLimitationTexts(StgContext* ctx, StgDialogDef* page);

// "Stamp<n><language code>Lock" into buffer; FALSE (buffer empty) when it
// does not fit.
BOOL DlgFormatStampLockSection(LPWSTR buffer, size_t capacity, uint32_t n, StgContext* ctx);
// Loads stamp n's lock section through the module's loader with the stamp
// flag and sets tdmWmID to n. The loader's answer.
BOOL DlgLoadLockedStamp(StgContext* ctx, uint32_t n);
// The printer's default devmode into the settings (the two bidirectional
// state bytes kept), the printer-wide settings read again, the printer
// flag set and the module's merge with no devmode.
void DlgReloadPrinterDefaults(StgContext* ctx);
// Event 61: inside a change that is rolled back, each stamp below
// "StampCount" is loaded and saved into its lock section.
void DlgWriteStampLockSections(StgContext* ctx);
// Event 62: each stamp's lock section below "StampCount" deleted.
void DlgDeleteStampLockSections(StgContext* ctx);
// Event 63: for each preset below "Count", the package file with that
// index and "ksd" loses, in its language section, the lock entries of the
// groups locked now.
void DlgStripPresetFileLocks(StgContext* ctx, LPCWSTR package_path);
// Event 64: with the code stepped to the quality files' one, each quality
// file below "QualityCount" ("ksq") loses the resolution lock entries
// (152, 38, 39) while the resolution is locked.
void DlgStripQualityFileLocks(StgContext* ctx, LPCWSTR package_path);

#endif  // UI64_DIALOGS_DLG_LOCK_MODULE_H_
