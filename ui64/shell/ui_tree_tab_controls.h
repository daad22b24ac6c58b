// The tab control type, which shows one group of a page's controls at a
// time, and the settings tree, which lists every page of the context with
// each control's setting name and current value.
//
// Thread safety: the thread that owns the page windows.
#ifndef UI64_SHELL_UI_TREE_TAB_CONTROLS_H_
#define UI64_SHELL_UI_TREE_TAB_CONTROLS_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// The tab groups (extra data of tag 6), as words: tag 6; group count; then
// per group its caption string id, its control count and that many
// control ids.
inline constexpr uint16_t kUiExtraTabGroups = 6;

// One tab per group, captioned with its string and carrying the context,
// then group 0 shown. 0.
int UiInitTabControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// TCN_SELCHANGE shows the selected tab's group. 0.
int UiOnTabMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                   WPARAM wparam, LPARAM lparam);
// Hides the controls of every other group, then shows those of `group`.
// The group's control count; 0 without tab groups or for a group the
// control does not have; the tag of extra data of another kind.
int UiShowTabGroup(const StgDialogDef* page, const StgControlDef* control, int group);
// 1 when a tab control of the page (type 0x68 with tab groups) lists
// `control_id` on a tab other than its selected one and not on the
// selected one, else 0; the selection is asked of the tab's window (found
// by id when the record has none yet).
int UiIsOnUnselectedTab(const StgDialogDef* page, uint16_t control_id);

// Rebuilds the tree: one root item per page (its name), under it one item
// per control, "NAME：VALUE" with the setting's name and current value, or
// "none" for a control without a name entry. 0.
int UiFillSettingsTree(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Nothing to handle. 0.
int UiOnSettingsTreeMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM lparam);

#endif  // UI64_SHELL_UI_TREE_TAB_CONTROLS_H_
