// What the feature dialogs call in the settings library and the shell, by
// the names the dialogs use.
//
// Most operations are the landed ones under the same name; their homes:
//   settings core       common/stg/typed_access.h (values, texts, option
//                       codes), item_table.h (entries, pages, controls),
//                       group_handlers.h (the fan-outs), units.h (units,
//                       lock bits StgIsDefaultLocked ... StgIsColorLocked),
//                       devmode_state.h (state bytes: StgGetAdminFlag,
//                       StgGetCallerMode, StgGetRemotePrinterFlag ...),
//                       snapshots.h (StgBeginChange, StgEndChange),
//                       memory.h (StgAllocZero, StgFreeMem), chapter_list.h
//   description         common/dsc/queries.h, evaluator.h, capabilities.h
//   stores, companions  common/env/ (printer_store.h, presets.h, stamps.h,
//                       settings_file.h, resource_strings.h, job_control.h,
//                       lock_propagation.h, free_sizes.h ...)
//   the shell           ui64/shell/ui_setting_access.h (control values and
//                       texts, UiValueToDisplayText, UiModuleControlEvent,
//                       UiGetLockInfo), ui_lookups.h, ui_rule_actions.h,
//                       ui_draw.h, ui_picture.h (UiDrawThemedItem),
//                       ui_preview.h (the page picture's previews),
//                       ui_list_controls.h (UiSelectComboBySetting);
//                       ui64/entry/ (contexts, paper)
//
// Where the dialogs' name differs from the landed one, a thin alias below
// reaches the landed function (checked at compile time by the tests).
//
// Thread safety: as the landed functions.
#ifndef UI64_DIALOGS_DLG_NEIGHBOURS_H_
#define UI64_DIALOGS_DLG_NEIGHBOURS_H_

#include <cstdint>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/group_rows.h"
#include "common/dsc/capabilities.h"
#include "common/stg/group_rows.h"
#include "common/stg/units.h"
#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_preview.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;
struct DscNode;

// --- Aliases ------------------------------------------------------------------

// The colour group's notifications (15, 16, 36, 56, 58).
inline constexpr auto& StgColorModuleEvent = StgColorMatchingNotify;
// The custom-size group's notifications (38-47, 51, 55).
inline constexpr auto& StgFreeSizeModuleEvent = StgCustomSizeNotify;
// The font-substitution group's availability answer (event 3, control 2384).
inline constexpr auto& StgFontSubstModuleEvent = StgFontSubstNotify;
// The stamp group's command 327 (the current stamp stored back).
inline constexpr auto& StgStampModuleCommand = StgStampsCommand;
// The resolution code of a (horizontal, vertical) dpi pair; 0 when none.
inline constexpr auto& DscFindResolutionCode = DscMapResolutionPair;

#endif  // UI64_DIALOGS_DLG_NEIGHBOURS_H_
