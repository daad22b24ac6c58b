// Row 9 of the feature module table: print type, authentication and the
// service controls. This is where typed and pasted text becomes job data:
// the user ID, owner, document and file names and the passwords of the
// print-type page (1019), the network key of the advanced page (4019), the
// user name and password of the authentication dialog (4022), with their
// re-entry dialogs (4005, 4020, 4021). The same handler serves the service
// dialogs (hidden functions 1065, disk limit 4029, versions 1025 and 4027,
// the user-code confirmation 1027) and single controls of the printer
// configuration page (1010), the output-tray names page (1015), the
// finishing page (1004) and the paper combos of the basic page (1002; the
// preset page's stay with the page engine).
//
// The library's row 9 keeps command 901 and events 17, 21, 30, 32, 34, 35,
// 54, 66 and 67; this row answers commands 250 and 324 and event 14 first.
//
// Safe forms kept here:
//  - Every filter checks the whole text, pasted or typed; the fields are
//    checked again at OK (1019, 4022) and at the advanced page's apply, so
//    text that came another way is refused there too.
//  - A job-merge name that is a reserved device name (CON, NUL, AUX, PRN,
//    COM1-9, LPT1-9, with or without an extension) is refused like a
//    forbidden character.
//  - The re-entry copies (wdmChkPassword, 1115, 1116) are wiped after each
//    compare; a compare buffer that cannot be had keeps the dialog open
//    with the out-of-memory message.
//  - A printer-data write that is refused (a plain user) shows the
//    system's message and keeps the dialog open.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_PRINT_TYPE_MODULE_H_
#define UI64_DIALOGS_DLG_PRINT_TYPE_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages.
inline constexpr uint16_t kDlgPaperBasicPage = 1002;
inline constexpr uint16_t kDlgFinishPage = 1004;
inline constexpr uint16_t kDlgPrinterInitPage = 1010;
inline constexpr uint16_t kDlgPrintPostPage = 1015;
inline constexpr uint16_t kDlgPrintTypePage = 1019;
inline constexpr uint16_t kDlgVersionPage = 1025;
inline constexpr uint16_t kDlgUserCodeInputPage = 1027;
inline constexpr uint16_t kDlgUserCodeConfirmPage = 1028;
inline constexpr uint16_t kDlgHiddenFunctionPage = 1065;
inline constexpr uint16_t kDlgPasswordInputPage = 4005;
inline constexpr uint16_t kDlgAdvancedPage = 4019;
inline constexpr uint16_t kDlgAuthPasswordInputPage = 4020;
inline constexpr uint16_t kDlgNetworkKeyInputPage = 4021;
inline constexpr uint16_t kDlgAuthenticationPage = 4022;
inline constexpr uint16_t kDlgVersion2Page = 4027;
inline constexpr uint16_t kDlgDiskLimitPage = 4029;

// The print-type page.
inline constexpr uint16_t kDlgPrintTypeCombo = 2447;
inline constexpr uint16_t kDlgUserIdEdit = 2241;
inline constexpr uint16_t kDlgJobPasswordEdit = 2245;
inline constexpr uint16_t kDlgStoredPasswordEdit = 2533;
inline constexpr uint16_t kDlgSavePasswordEdit = 3060;
inline constexpr uint16_t kDlgPrintAndSavePasswordEdit = 3108;
inline constexpr uint16_t kDlgOwnerEdit = 2423;
inline constexpr uint16_t kDlgDocumentEdit = 2532;
inline constexpr uint16_t kDlgMergeNameEdit = 2243;
inline constexpr uint16_t kDlgHoldNameEdit = 3058;
inline constexpr uint16_t kDlgSaveNameEdit = 3059;
inline constexpr uint16_t kDlgPrintAndSaveNameEdit = 3107;
inline constexpr uint16_t kDlgPasswordAgainEdit = 2527;
// The advanced page and the authentication dialogs.
inline constexpr uint16_t kDlgAuthenticationBox = 2985;
inline constexpr uint16_t kDlgSecureModeBox = 2986;
inline constexpr uint16_t kDlgNetworkKeyEdit = 2988;
inline constexpr uint16_t kDlgAuthPasswordAgainEdit = 2996;
inline constexpr uint16_t kDlgNetworkKeyAgainEdit = 2999;
inline constexpr uint16_t kDlgAuthModeBox = 3000;
inline constexpr uint16_t kDlgAuthUserEdit = 3003;
inline constexpr uint16_t kDlgAuthPasswordEdit = 3006;
// The service dialogs and controls.
inline constexpr uint16_t kDlgDiskLimitEdit = 3110;
inline constexpr uint16_t kDlgVersionList = 3086;
inline constexpr uint16_t kDlgInitOptionGroup = 2159;
inline constexpr uint16_t kDlgInitVersionButton = 2112;
inline constexpr uint16_t kDlgInitOptionButton = 2160;
inline constexpr uint16_t kDlgInitPrintAreaCombo = 2152;
inline constexpr uint16_t kDlgInitUserCodeButton = 2570;
inline constexpr uint16_t kDlgInitA4FitBox = 2877;
inline constexpr uint16_t kDlgInitMultiTrayLabel = 2411;
inline constexpr uint16_t kDlgInitManualTrayLabel = 2540;
inline constexpr uint16_t kDlgInitTrayLabels[] = {2410, 2411, 2412, 2413, 2538,
                                                  2566, 2770, 2539, 2540};
inline constexpr uint16_t kDlgFirstTrayNameEdit = 2193;
inline constexpr uint16_t kDlgLastTrayNameEdit = 2209;
// The paper combos of the basic page.
inline constexpr uint16_t kDlgSourceTrayCombo = 2007;
inline constexpr uint16_t kDlgPaperSizeCombo = 2017;
inline constexpr uint16_t kDlgBasicPrintSizeCombo = 2053;
inline constexpr uint16_t kDlgScaleTypeCombo = 2070;
inline constexpr uint16_t kDlgFinishDefaultButton = 2107;
inline constexpr uint16_t kDlgStapleTypeList = 2100;
inline constexpr uint16_t kDlgPunchTypeList = 2102;

// Commands and events of the row.
inline constexpr uint16_t kDlgCommandFetchDevice = 250;
inline constexpr uint16_t kDlgCommandLastControlConflict = 324;
inline constexpr uint32_t kDlgEventHiddenFunction = 14;
// The model with the one-tray label layout.
inline constexpr uint32_t kDlgOneTrayModel = 140;

// Pending-word flags.
inline constexpr uint32_t kDlgPendingPasswordEdited = 0x8000000;
inline constexpr uint32_t kDlgPendingNetworkKeyFocus = 0x400000;

// Messages.
inline constexpr uint16_t kDlgStringPasswordMismatch = 10034;
inline constexpr uint16_t kDlgStringMergeFileExists = 10050;
inline constexpr uint16_t kDlgStringMergeNameRefused = 10051;
inline constexpr uint16_t kDlgStringPrintAreaChanged = 10056;
inline constexpr uint16_t kDlgStringFitA4 = 10100;
inline constexpr uint16_t kDlgStringFitLetter = 10101;
inline constexpr uint16_t kDlgStringAuthPasswordMismatch = 12013;
inline constexpr uint16_t kDlgStringNetworkKeyMismatch = 12014;
inline constexpr uint16_t kDlgStringFocusAuthUser = 12015;
inline constexpr uint16_t kDlgStringFocusAuthPassword = 12016;

// Printer data values of the service dialogs.
inline constexpr WCHAR kDlgKmfSaveValue[] = u"KMFSave";
inline constexpr WCHAR kDlgKdfSaveValue[] = u"KDFSave";
inline constexpr WCHAR kDlgDiskLimitValue[] = u"DiskLimit";

// --- Entries ------------------------------------------------------------------------

// 250: the device configuration fetched with the wait window over the
// active page, then job-control item 1 loaded; 324: the conflict handling
// of the control the page's last command named, when it has a node. Both
// answer 1; every other code goes on to the library's row 9 (901).
int DlgPrintTypeModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row);
// DlgPrintTypeControl's answer.
int DlgPrintTypeModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              UINT message, WPARAM wparam, LPARAM lparam, void* data);
// 14 ({page, control}): with tdmCallSrc 1 the hidden-function dialog over
// the page, then, when the sheet was applied already, its current page
// marked changed; 1. Every other event goes on to the library's row 9.
int DlgPrintTypeModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The control-event handler of the row's pages: 1 when the event is
// handled or a character or paste is refused, else 0.
int DlgPrintTypeControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam);

// --- Filters --------------------------------------------------------------------------

// The character filter of a field of a page: 1 when `character` (a UTF-16
// unit, a backspace included) may be typed into it. A field without a
// filter takes every character.
//   1019 owner, document and file names: anything but a double quote;
//   4019 network key 2988, 4021 re-entry 2999: 32-126 and backspace;
//   4020 re-entry 2996, 4022 password 3006: the text test of kind 2;
//   4022 user name 3003: the text test of kind 1.
int DlgIsCharAllowed(uint16_t page_id, uint16_t control_id, char16_t character);
// 1 when the whole ANSI text (a double-byte pair one character) may go
// into the field. `pasted` 1, a paste: a password or key field takes none;
// the user ID (2241 of 1019 and 1010) only ASCII letters and digits; the
// name fields of 1019 no double quote; the user name of 4022 no double-byte
// character and nothing the kind-1 test refuses. `pasted` 0, the check at
// OK or apply: every character passes the field's character filter
// (control characters, backspace included, never do).
int DlgIsTextAllowed(uint16_t page_id, uint16_t control_id, std::string_view ansi, int pasted);

// A job-merge file name: 0 when it holds \ / : ; , * ? " < > | or is a
// reserved device name (CON, NUL, AUX, PRN, COM1-9, LPT1-9, with or without
// an extension, any case, trailing blanks and dots ignored).
int DlgIsJobMergeNameAllowed(std::u16string_view name);
// "DrvDefJobMergePath" expanded: a leading "<OSDRIVE>" becomes the Windows
// drive (its first two characters), a leading "<OS>" the Windows directory;
// any other folder unchanged.
std::u16string DlgExpandJobMergeFolder(std::u16string_view folder);

// Compares the texts of two settings and wipes the second (the re-entry
// copy): 1 equal, 0 different, -1 when the compare buffers cannot be had
// (the copy is wiped all the same).
int DlgCompareReentry(StgContext* ctx, uint32_t first_id, uint32_t again_id);

#endif  // UI64_DIALOGS_DLG_PRINT_TYPE_MODULE_H_
