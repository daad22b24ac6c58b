// The custom paper size ranges by tray and orientation, and the small
// questions the group rows and the companion interface ask the settings core.
//
// A range row (static_tables.h) holds, in 1200-dpi dots, the metric and the
// inch limits of a length and a width for one tray and orientation. The
// rows in force are those of platform kind 2 or 3; the model table would
// take precedence over the default table, but it is empty. Ranges are
// handed out in dots, brought inwards to whole display units (0.1 mm or
// 0.01 inch, units.h): the maximum down, the minimum up.
//
// Thread safety: the tables are read-only; the context functions follow the
// context (one thread at a time).
#ifndef COMMON_STG_FREE_SIZE_RANGES_H_
#define COMMON_STG_FREE_SIZE_RANGES_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgControlDef;

// The custom-size dialogs and their size fields.
inline constexpr uint32_t kStgDialogFreeSize = 1017;       // TVX_IDD_DIALOG_FREESIZE
inline constexpr uint32_t kStgDialogFreeSizeInput = 1041;  // TVX_IDD_DIALOG_FREESIZE_INPUT
// Edit fields of the input dialog (one of each three is shown) and the spin
// control behind each.
inline constexpr uint32_t kStgFreeLengthFields[3] = {2682, 2683, 2684};
inline constexpr uint32_t kStgFreeWidthFields[3] = {2689, 2690, 2691};
inline constexpr uint32_t kStgFreeLengthSpins[3] = {2685, 2686, 2687};
inline constexpr uint32_t kStgFreeWidthSpins[3] = {2692, 2693, 2694};

// The range of a tray and orientation, of the length (`length` non-zero) or
// the width, in the display unit's system (metric or inch limits). 1 with
// `maximum` and `minimum` in dots of whole display units; 0, outputs left
// alone, when no row in force matches or an output is null.
int StgGetFreeSizeRange(StgContext* ctx, int32_t tray, int32_t orientation, int32_t* maximum,
                        int32_t* minimum, int length);

// 1 when the control asks for a length range, 2 for a width range, 0 for
// any other control.
int StgFreeSizeControlKind(uint32_t control_id);

// The range of a custom-size control of the dialog the context shows
// (ctx->dialog_id): page 1017 takes the tray and orientation of the custom
// size being edited (918/919), page 1041 those of the paper size (342/343)
// while wdmInputFreeSizeType (1019) is 1, else of the print size (346/347).
// 1 found; 0 for another dialog, a control that is no size field, or no
// row.
int StgGetControlFreeSizeRange(StgContext* ctx, uint32_t control_id, int32_t* maximum,
                               int32_t* minimum);

// The first length (or width) edit field of the dialog that the dialog holds
// and whose state bits 0-1 (shown state) are clear; null when there is none
// or the context does not have the dialog.
const StgControlDef* StgFindFreeSizeRangeItem(StgContext* ctx, uint32_t dialog_id, int length);

// 1 for the feature kinds 0-5, else 0.
int StgIsFeatureKindSupported(const StgContext* ctx, int32_t kind);
// 1 for the text settings the store reads with an asterisk default:
// tdmCopyProtectChar (524) and wdmAuthenticationUserName (1112).
int StgIsSpecialTextSetting(uint32_t setting_id);

#endif  // COMMON_STG_FREE_SIZE_RANGES_H_
