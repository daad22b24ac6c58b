// Menus loaded from RT_MENU resources (menu_template.h), and pop-up menus
// answered from the input script. A pop-up is recorded as one event:
//   menu ID "TEXT" [grayed], ... -> ID|cancel
// listing every command it offers (a cascade's too), without the '&' marks.
// The script's `menu` step names the command; without an answer (or
// without a run) the menu is dismissed and a run fails at that point.
//
// Handles are checked: a destroyed or made-up HMENU is refused with
// ERROR_INVALID_MENU_HANDLE. A pop-up taken with GetSubMenu belongs to its
// menu and goes with it.
#ifndef PLATFORM_USER_MENU_H_
#define PLATFORM_USER_MENU_H_

#include "platform/system/module.h"
#include "platform/user/user_types.h"

inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyMenu(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The command id at `position`; (UINT)-1 for a pop-up, a separator or none.
UINT GetMenuItemID(HMENU menu, int position);
// MF_GRAYED/MF_DISABLED/MF_POPUP/MF_SEPARATOR bits of an item; (UINT)-1 when
// there is none. MF_BYCOMMAND looks through the pop-ups too.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's earlier MF_GRAYED|MF_DISABLED bits, or (UINT)-1 when there is
// no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// With TPM_RETURNCMD the chosen command id (0 when dismissed); otherwise a
// chosen command is posted to `owner` as WM_COMMAND and the answer is TRUE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);

#endif  // PLATFORM_USER_MENU_H_
