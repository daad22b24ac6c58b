// How the page engine, the control-type handlers and the feature dialogs
// reach settings: the value and text of the setting bound to a control,
// the display text of a setting for the settings summary, the description
// queries that hide, grey or lock a control and tell when that answer must
// be asked again, the control-event fan-out to the page modules, and a few
// fixed switches.
//
// Description records are read from the context's image by copy; every
// program scan and list walk stops at the end of the image, so a damaged
// cache file can neither loop nor read past it.
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_SHELL_UI_SETTING_ACCESS_H_
#define UI64_SHELL_UI_SETTING_ACCESS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/core/ui_control_queries.h"

struct StgContext;
struct DscNode;
struct DscRule;
struct DscItemEntry;
struct DscProgramOp;

// --- Control-bound values ----------------------------------------------------

// The context's own item row of a control's bound setting (the row whose
// description key is the control's key), or null when the control is not
// bound to a setting.
const StgItemRow* UiGetControlItem(const StgContext* ctx, const StgControlDef* control);

// The bound setting's current option code; 0 for an unbound control.
uint64_t UiGetControlValue(const StgContext* ctx, const StgControlDef* control);
// Writes the option code (no constraint check, no refresh). FALSE for an
// unbound control or a refused write.
BOOL UiSetControlValue(StgContext* ctx, const StgControlDef* control, uint64_t value);
// The text of the setting bound to the control with `control_id` on any page
// of the context, into `buffer` of `capacity` characters. 0 (buffer
// untouched) when there is no such control, it is unbound or its setting
// holds no text; else 1.
int UiGetControlText(StgContext* ctx, uint32_t control_id, LPWSTR buffer, size_t capacity);
// Stores `text` into the setting bound to that control; nothing when there
// is no such control.
void UiSetControlText(StgContext* ctx, uint32_t control_id, LPCWSTR text);

// --- Display text ------------------------------------------------------------

// One row of the value-to-text remap: an option code shown as a string id.
struct UiTextRemap {
  uint16_t code = 0;
  uint16_t string_id = 0;
};
inline constexpr size_t kUiTextRemapCount = 48;
// The table, ended by a row with code 0.
const UiTextRemap* UiGetTextRemapTable();
// A code through the table: every row whose code equals the running code
// replaces it, in table order.
uint32_t UiRemapDisplayCode(uint32_t code);

// The setting's current value as the settings summary shows it, by the kind
// of its description node: a list option's string (or "N is not
// string-ID"), the on/off strings 370/371 by the stored value, a number (a length in display
// units with its decimal point or comma) followed by the node's unit string,
// a text setting's text, and the stamp kind and name texts of 117 and 118.
// Always terminated within `capacity`; the text is cut to fit. 0 without a
// buffer, or without a node for a setting that is not a text, else 1.
int UiValueToDisplayText(StgContext* ctx, uint32_t setting_id, LPWSTR buffer, size_t capacity);
// What UiWriteDisplayText wrote: nothing (no buffer, or no node and no
// text), a text that names the value, or "N is not string-ID" for a list
// option whose code N loads no string (the control then shows the value
// its own way: a check box's mark, a label's text).
enum class UiDisplayText { kNone, kNamed, kUnnamed };
// UiValueToDisplayText, answering which of these it wrote.
UiDisplayText UiWriteDisplayText(StgContext* ctx, uint32_t setting_id, LPWSTR buffer,
                                 size_t capacity);

// --- Description queries ------------------------------------------------------

// The id of an option record of `node`: the value code for list nodes, the
// first word for text nodes, else 0. `out_list` (when given) receives the
// head of the node's per-option constraint list, null when the node has no
// constraint record or list, or the id is 0.
uint32_t UiGetNodeOptionId(const StgContext* ctx, const DscNode* node, const void* option,
                           const DscItemEntry** out_list);

// UiQueryControlHidden: ui64/core/ui_control_queries.h.
// The control's availability (state bits 2-3): a page module answering
// group event 3 decides, as does a control without node; else the node-wide
// grey answer, then for a list node the one for the control id. The
// control's state bits 2-3 are as before the call afterwards.
int UiQueryControlGrey(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// 1 when the program pushes a setting whose item carries the change mark
// (state bits 0-1 = 1). The scan stops at the return operator (a constant
// of 10 does not end it), at the end of the image or at the largest program
// size. 0 for a null program.
int UiProgramUsesChangedSetting(StgContext* ctx, const DscProgramOp* program);
// 1 when the control's availability bits differ from UiQueryControlGrey, or
// a grey program of the node's constraint record (node-wide or per option)
// uses a changed setting.
int UiGreyStateNeedsRefresh(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// The same with the shown bits against UiQueryControlHidden and the disable
// programs.
int UiHiddenStateNeedsRefresh(StgContext* ctx, StgControlDef* control);
// 1 when a control with a lock message is locked: by the lock program of the
// node's option for the control id, else the node-wide one, else by its
// lock setting reading non-zero.
int UiIsControlLocked(StgContext* ctx, const StgControlDef* control);

// --- Control events -----------------------------------------------------------

// A page module's control-event handler: the control-event slot of its
// row (group_handlers.h). Non-zero answers the event and the page engine
// skips its own handling; `data` is the row's private data in the context.
using UiControlEventFn = StgGroupControlFn;

// The module's pre-hook (UiPageInitPreHook with the page's window), then,
// when it answers 0 and the context has its module rows, each row's
// control-event handler with that row's private data until one answers
// non-zero. The first non-zero answer, else 0.
int UiRunControlHooks(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam);
// The name the feature dialogs and the setup group call the same fan-out by.
int UiModuleControlEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam);

// --- Other services -------------------------------------------------------------

// Called when every control of a page is bound: nothing to do.
void UiAfterPageBound(StgContext* ctx);
// 1 when the display is metric and dmPaperSize is DMPAPER_USER (256).
int UiIsUserSizeInMm(const StgContext* ctx);
// The fixed switches: switch 1 is on, 2-8 and any other number off.
int UiIsFeatureSwitchOn(uint32_t number);
int UiGetStaticFeatureSwitch();

// --- Custom paper sizes -----------------------------------------------------------

// The custom-size pages.
inline constexpr uint16_t kDlgFreeSizePage = 1017;
inline constexpr uint16_t kDlgFreeSizeInputPage = 1041;

// The range of a custom-size length or width control (page 1017 or 1041,
// the page the context shows) in 1200-dpi dots, rounded inwards to whole
// display units: 1 found, 0 (outputs untouched) for any other control.
int DlgGetFreeSizeRange(StgContext* ctx, const StgControlDef* control, int32_t* minimum,
                        int32_t* maximum);
// The same with the outputs the other way round, as the spin controls ask.
inline int DlgGetFreeSizeRangeMaxMin(StgContext* ctx, const StgControlDef* control,
                                     int32_t* maximum, int32_t* minimum) {
  return DlgGetFreeSizeRange(ctx, control, minimum, maximum);
}
// The same for the page `page_id`.
int DlgGetFreeSizeRangeOnPage(StgContext* ctx, uint32_t page_id, const StgControlDef* control,
                              int32_t* minimum, int32_t* maximum);

#endif  // UI64_SHELL_UI_SETTING_ACCESS_H_
