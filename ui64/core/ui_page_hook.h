// The first link of the page-module message chain: fills three texts of
// two pages when they open, before any page module sees the message.
//
// Thread safety: the page's thread.
#ifndef UI64_CORE_UI_PAGE_HOOK_H_
#define UI64_CORE_UI_PAGE_HOOK_H_

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;

// Pages and controls the hook fills, and the strings it loads.
inline constexpr uint32_t kUiPageEdit = 1003;          // TVX_IDD_EDIT
inline constexpr uint32_t kUiPageDialogOption = 1011;  // TVX_IDD_DIALOG_OPTION
inline constexpr int kUiEditGateControl = 2407;
inline constexpr int kUiEditTextControl = 2088;
inline constexpr int kUiOptionFeedFirst = 2173;
inline constexpr int kUiOptionFeedSecond = 2175;
inline constexpr uint32_t kUiEditTextString = 563;
inline constexpr uint32_t kUiFeedFirstString = 13724;
inline constexpr uint32_t kUiFeedSecondString = 13725;

// On WM_INITDIALOG of a page window (`page`, made from its page template)
// with no control given: page 1003 gets string 563 as the text of control
// 2088 when its table has control 2407 and the description does not hide
// it; page 1011 gets strings 13724 and 13725 for controls 2173 and 2175
// (each when its table has the control), swapped while
// tdmMachineTypeFeed is 0. Anything else, or no context, does nothing.
// Always 0, so the page modules see the message afterwards.
int UiPageInitPreHook(StgContext* ctx, HWND page, const StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam);

#endif  // UI64_CORE_UI_PAGE_HOOK_H_
