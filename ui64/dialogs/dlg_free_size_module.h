// Row 3 of the feature module table: custom paper sizes. The row runs the
// page of the ten saved sizes (1017), the entry dialog of the paper or the
// print size (1041) and the display-unit dialog (1013); it keeps the sides
// typed in millimetres or inches in step with the stored 1200-dpi sides,
// inside the ranges the model gives the tray and orientation, and the
// length never below the width. The library's row 3 keeps events 38-45,
// 47, 51 and 55 (common/devmode/group_rows.h); this row answers its own
// codes first and hands every other code on to it.
//
// The slot shown on page 1017 is kept in the context's state block; the
// ten slots themselves in the context's work area (common/env/free_sizes.h).
//
// Mend kept here: a tray and orientation pair the range table does not
// list is limited by the model's custom-size limits (StgGetFreeSizeLimits),
// never left unlimited.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_FREE_SIZE_MODULE_H_
#define UI64_DIALOGS_DLG_FREE_SIZE_MODULE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/shell/ui_setting_access.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages of the row.
inline constexpr uint16_t kDlgUnitPage = 1013;

// Page 1017.
inline constexpr uint16_t kDlgFreeSizeSlotList = 2364;
inline constexpr uint16_t kDlgFreeSizeNameEdit = 2365;
inline constexpr uint16_t kDlgFreeSizeLengthMm = 2220;
inline constexpr uint16_t kDlgFreeSizeLengthInch = 2392;
inline constexpr uint16_t kDlgFreeSizeLengthMisc = 2400;
inline constexpr uint16_t kDlgFreeSizeWidthMm = 2224;
inline constexpr uint16_t kDlgFreeSizeWidthInch = 2394;
inline constexpr uint16_t kDlgFreeSizeWidthMisc = 2398;
inline constexpr uint16_t kDlgFreeSizeSpins[6] = {2221, 2225, 2393, 2395, 2399, 2401};
inline constexpr uint16_t kDlgFreeSizeTrayChoice = 2217;
inline constexpr uint16_t kDlgFreeSizeDefaultButton = 2227;
// Page 1041 (one edit of each three is shown).
inline constexpr uint16_t kDlgFreeInputLengths[3] = {2682, 2683, 2684};
inline constexpr uint16_t kDlgFreeInputLengthSpins[3] = {2685, 2686, 2687};
inline constexpr uint16_t kDlgFreeInputWidths[3] = {2689, 2690, 2691};
inline constexpr uint16_t kDlgFreeInputWidthSpins[3] = {2692, 2693, 2694};
inline constexpr uint16_t kDlgFreeInputTray = 2697;
inline constexpr uint16_t kDlgFreeInputOrientation[2] = {2701, 2702};
inline constexpr uint16_t kDlgFreeInputOrientation2[2] = {3073, 3074};
inline constexpr uint16_t kDlgFreeInputDefault = 2704;
// The labels after the width and length fields of pages 1017 and 1041
// that name the display unit (the templates' own controls).
inline constexpr uint16_t kDlgFreeSizeWidthUnit = 3260;
inline constexpr uint16_t kDlgFreeSizeLengthUnit = 3261;

// The slot names: string 109 + n, also the slot list's item data.
inline constexpr uint32_t kDlgFreeSizeFirstName = 109;

// Commands of the row.
inline constexpr uint16_t kDlgCommandBindPaperSize = 200;
inline constexpr uint16_t kDlgCommandBindPrintSize = 201;
inline constexpr uint16_t kDlgCommandOrderSides = 202;
inline constexpr uint16_t kDlgCommandPaperTray = 203;
inline constexpr uint16_t kDlgCommandOutputPaperTray = 204;
inline constexpr uint16_t kDlgCommandStoreSlot = 205;

// The row's command entry: 200-205 answer 1; every other code goes on to
// the library's row 3.
int DlgFreeSizeModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row);
// The row's control-event entry: 1013, 1017 and 1041 (below); everything
// else answers 0.
int DlgFreeSizeModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             UINT message, WPARAM wparam, LPARAM lparam, void* data);
// The row's notification entry: 46 (spin initialisation) takes the range of
// DlgGetFreeSizeRange; every event goes on to the library's row 3 when this
// row does not answer it.
int DlgFreeSizeModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The range in display units (the ranges themselves are the shell's,
// ui64/shell/ui_setting_access.h).
int DlgGetFreeSizeRangeInUnits(StgContext* ctx, const StgControlDef* control, int32_t* minimum,
                               int32_t* maximum);
// 1 when `value` (1200-dpi dots) equals the base value of the first shown
// length (`length` non-zero) or width edit of page 1041: the current value
// of its description node's numeric statement. 0 without such an edit or
// node.
int DlgIsFreeSizeBaseValue(StgContext* ctx, int32_t value, int length);

// Commands 200 and 201: the controls of page 1041 bound to the paper-size
// (`paper` true) or the print-size settings. A page opened without either
// binds the size wdmInputFreeSizeType names (1 the paper size).
void DlgBindFreeSizeInput(StgContext* ctx, bool paper);
// Page 1017's name, size and tray controls bound to the edit settings
// 915-918 where the page table leaves them unbound (the list does it when
// it is initialised).
void DlgBindFreeSizePage(StgContext* ctx);
// Command 202: length and width put in order.
void DlgOrderFreeSizeSides(StgContext* ctx);
// The unit dialog's OK: when tdmDspUnit differs from wdmDspUnit, the inch
// entry or the dot sides follow the new unit (the description's base value
// kept exactly) and wdmDspUnit takes it.
void DlgApplyDisplayUnit(StgContext* ctx);

// The slot page 1017 shows (0-9), and showing one: it becomes the edit
// settings (915-919).
int DlgGetShownFreeSizeSlot(StgContext* ctx);
void DlgShowFreeSizeSlot(StgContext* ctx, int n);
// The edit settings stored into the slot shown.
void DlgStoreShownFreeSizeSlot(StgContext* ctx);

#endif  // UI64_DIALOGS_DLG_FREE_SIZE_MODULE_H_
