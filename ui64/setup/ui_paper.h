// The user-interface module's builds of the shared paper, validation and
// quality steps, and two small services of the custom-size page and the
// capabilities.
//
// The shared library asks the installed module table how to behave; under
// this module's table (UiModuleOps):
//   - a custom paper laid for landscape stays exchanged in the devmode
//     (the table's keep_landscape_swap_in_devmode);
//   - the current paper's extent is exchanged for landscape in every case,
//     the output paper's never (its paper_extent slot);
//   - values are checked with this module's rules: the print macro 160
//     and the colour mode 255 are not taken on trust (the table's kind);
//   - a user quality set 32-39 or 160 is re-applied at merge through the
//     module's settings-file loader (its apply_user_quality_at_merge slot).
//
// Thread safety: each call belongs to the context's thread.
#ifndef UI64_SETUP_UI_PAPER_H_
#define UI64_SETUP_UI_PAPER_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;
struct DscNode;

// Source paper from paper `code` (mapped through setting `setting_id`),
// written to the settings and `devmode` (null: the live one); `rotate` 1
// lays a custom size as the devmode's orientation says. The devmode's new
// dmFields; 0 when the description refuses a standard code, 1 when it has
// no printable area for it (the settings and devmode then as before, but
// for tdmFuncSelectFreeShortOver cleared).
DWORD UiApplyPaperSizeChange(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                             int rotate);

// Width (cx) and length (cy) in 0.1 mm of custom paper `code`: the current
// paper's (`from_devmode` 1: its loaded slot, the cached slot under
// tdmFuncSelectFreeShortOver, or the devmode's own fields), exchanged in
// landscape; or the output paper's (0), never exchanged. Always 1.
int UiGetPaperExtent(StgContext* ctx, SIZEL* out, uint32_t code, int from_devmode);

// The value check under this module's rules: 0 refused, 1 allowed, 4
// disabled by a constraint, 5 greyed.
int UiValidateSettingValue(const StgItemRow* item, uint32_t id, uint64_t value, StgContext* ctx,
                           const DscNode* node);

// Re-applies the user quality set at merge. tdmUseUserMacro (176) other
// than 1: its value. tdmUserPrintMacro (179) outside 32-39 and 160: its
// value. Otherwise the file of "QualityList<179 - 32>" is loaded with the
// quality flags (4112) when it is a bare name or a path inside the
// driver's folders (anything else: one debug line, nothing loaded, 0);
// then, under import flag 0x80000, the set's name is loaded and the answer
// is 1; else 0.
int UiApplyUserQualityAtMerge(StgContext* ctx);

// The tray recorded for a custom paper code's size (256, 384-393, 448):
// mode 0 answers it; mode 1 stores it in dmDefaultSource (13) and answers
// 1; any other mode, or any other code, answers 0.
int UiApplyTrayDefault(StgContext* ctx, uint32_t code, int mode);

#endif  // UI64_SETUP_UI_PAPER_H_
