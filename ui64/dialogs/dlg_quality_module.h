// Row 2 of the feature module table: print quality, the user quality sets,
// colour adjustment and the user's colour profiles. The row answers its own
// commands and control events, then hands every other code on to the
// library's row 2 (common/devmode/color_matching_list.h), which keeps the
// list in the private INI and answers events 15, 16, 36, 56 and 58.
//
// Colour adjustment exists four times: for every object (general) and for
// text, lines and images. The binding table (ui64/data/quality_bindings.txt)
// names, per control, the setting of each family; a rebinding points each
// control record at its family's setting and marks it changed, so the next
// refresh of the page reads it. The sample picture 2249 carries nine words
// of extra data; words 3 to 8 name the six settings it shows, taken from
// one constant buffer per family.
//
// Safe forms and mends kept here:
//  - The family buffers are constant tables: no module-wide state.
//  - The user button stores a set only for a save-dialog slot v with
//    0 <= v - 6137 <= 7; only then does the list take option v - 6002
//    (135-142, the sets' options).
//  - A colour profile is opened by its wide path, never through a copy in
//    the ANSI code page; a path the file dialog's parts do not fit into is
//    refused with message 10077, never cut.
//  - A built-in colour-matching entry (below "CmmDefault") is never
//    deleted, whatever the description's rules offer.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_QUALITY_MODULE_H_
#define UI64_DIALOGS_DLG_QUALITY_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/user/control_types.h"
#include "platform/user/user_types.h"
#include "ui64/shell/ui_file_dialog.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages of the row.
inline constexpr uint16_t kDlgPrintQualityPage = 1006;
inline constexpr uint16_t kDlgUserQualityPage = 1021;
inline constexpr uint16_t kDlgSaveUserPage = 1033;
inline constexpr uint16_t kDlgUserBalancePage = 1038;
inline constexpr uint16_t kDlgColorMatchingPage = 4010;
inline constexpr uint16_t kDlgAddProfilePage = 4011;
inline constexpr uint16_t kDlgModifyProfilePage = 4012;
inline constexpr uint16_t kDlgDensityPage = 4024;
inline constexpr uint16_t kDlgFileReferPage = 4003;

// Controls.
inline constexpr uint16_t kDlgUserCheck = 2133;
inline constexpr uint16_t kDlgUserList = 2134;
inline constexpr uint16_t kDlgUserButton = 2136;
inline constexpr uint16_t kDlgQualityRadios[] = {2126, 2127, 2128};
inline constexpr uint16_t kDlgUserNameEdit = 2281;
inline constexpr uint16_t kDlgModeChoice = 2632;
inline constexpr uint16_t kDlgIntentChoice = 2574;
inline constexpr uint16_t kDlgSampleControl = 2249;
inline constexpr uint16_t kDlgSaveUserNameEdit = 2455;
inline constexpr uint16_t kDlgSaveTypeChoice = 2457;
inline constexpr uint16_t kDlgDensityTypeChoice = 3029;
inline constexpr uint16_t kDlgColorMatchingChoice = 2256;
inline constexpr uint16_t kDlgProfileNameEdit = 2823;
inline constexpr uint16_t kDlgProfileFileEdit = 2825;
inline constexpr uint16_t kDlgProfileBrowse = 2826;

// Settings of the row without a generated name.
inline constexpr uint32_t kDlgModeChoiceSetting = 1554;

// Bitmaps of the user-set list and the resource strings.
inline constexpr uint16_t kDlgUserSetBitmap = 6137;
inline constexpr uint16_t kDlgUserSetGreyBitmap = 6152;
inline constexpr uint16_t kDlgSaveSlotBase = 6137;  // save dialog slot v: set v - 6137
inline constexpr uint16_t kDlgSaveListBase = 6002;  // and list item v - 6002
inline constexpr int kDlgUserSetCount = 8;
inline constexpr uint16_t kDlgStringListFull = 10079;
inline constexpr uint16_t kDlgStringProfileTitle = 917;
// The cue of a choice the dialog clears on opening: none chosen (the
// demo's own string).
inline constexpr uint16_t kDlgStringNoneChosen = 64090;
// The user set values 32-39 name sets 0-7.
inline constexpr uint64_t kDlgUserSetValueBase = 32;

// The refocus message of the page engine.
inline constexpr UINT kDlgMessageRefocusPage = 32775;
// The pending word's flag that empties the profile dialog's texts.
inline constexpr uint32_t kDlgPendingEmptyProfile = 0x10000000u;
// Kind words of page 4003: file reference, and with the profile variant.
inline constexpr uint32_t kDlgFileKindReference = 0x400;
inline constexpr uint32_t kDlgFileKindProfile = 0x4400;

// --- The binding table -------------------------------------------------------

// Families of a colour-adjustment setting, in the order of the columns.
enum DlgFamily : int { kDlgFamilyGeneral = 0, kDlgFamilyText, kDlgFamilyLine, kDlgFamilyImage };
inline constexpr int kDlgFamilyCount = 4;

// One row: the page and control, then the setting of each family (general,
// text, line, image); general 0 is the sample picture's row.
struct DlgQualityBinding {
  uint16_t page = 0;
  uint16_t control = 0;
  uint32_t settings[kDlgFamilyCount] = {};
};
// The table from ui64/data/quality_bindings.txt, in its order.
const DlgQualityBinding* DlgGetQualityBindings(size_t* count);

// The sample picture's nine words for a family: the tag and two words as
// the page table gives them, then the family's six settings.
inline constexpr size_t kDlgSampleWords = 9;
const uint16_t* DlgGetSampleWords(DlgFamily family);

// Points every control of the table in the context at `family`'s setting
// and marks that setting changed; the sample picture gets the family's
// words.
void DlgRebindQualityControls(StgContext* ctx, DlgFamily family);

// --- Entries -----------------------------------------------------------------

// Commands 100-110, 308, 310, 311 and 325, and the colour-profile list's
// 111, 112, 122 and 123 (answer 1); every other code goes on to the
// library's row 2 (113-121 and 124 among them).
int DlgQualityModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row);
// Control events: page 1006 goes to DlgPrintQualityControl; 1021, 1033,
// 4010, 4011, 4012 and 4024 are handled here; everything else 0.
int DlgQualityModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM lparam, void* data);
// The print-quality page 1006: the user check box, the owner-drawn user-set
// list and the user button.
int DlgPrintQualityControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam);

// After a confirmed user button: the save dialog's slot v (6137-6144)
// becomes the list's option v - 6002 and the current settings are stored
// as set v - 6137. FALSE, and nothing changes, for any other v; else the
// store's answer.
BOOL DlgStoreChosenUserSet(StgContext* ctx, int64_t slot);
// Draws one item of the user-set list (WM_DRAWITEM's record); 1.
int DlgDrawUserSetItem(StgContext* ctx, const StgControlDef* control, const DRAWITEMSTRUCT* item);

// --- Colour profiles ---------------------------------------------------------

// Sets choice 2256's setting to 200 + n for 0 <= n < "CmmCount", else to
// the option of the choice's first item (nothing when the choice has no
// window or no item).
void DlgSetColorMatchingSelection(StgContext* ctx, int n);
// The colour-profile commands 111, 112, 122 and 123 (1); 0 for others.
int DlgColorProfileCommand(StgContext* ctx, uint16_t code);
// Control events of pages 4010, 4011 and 4012.
int DlgColorProfileControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam);

#endif  // UI64_DIALOGS_DLG_QUALITY_MODULE_H_
