// Types, records and constants of the window system, with their Win32 names,
// values and 64-bit layouts. Only what the driver's user interface uses.
#ifndef PLATFORM_USER_USER_TYPES_H_
#define PLATFORM_USER_USER_TYPES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/sync/process.h"     // SW_HIDE
#include "platform/system/module.h"    // MAKEINTRESOURCEW, RT_DIALOG
#include "platform/user/desktop_dc.h"  // HDC, LPARAM, CALLBACK

using WPARAM = uintptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;

// These tag structs have no body here: a handle is an opaque pointer, and separate tags make the
// compiler refuse an HBRUSH where an HMENU is wanted. HCURSOR is an alias of HICON, so those two
// do mix without a cast.
struct HICON__;
struct HBRUSH__;
struct HMENU__;
struct HFONT__;
using HICON = HICON__*;
using HCURSOR = HICON;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HFONT = HFONT__*;

struct POINT {
  LONG x;
  LONG y;
};
static_assert(sizeof(POINT) == 8);

// The right and bottom edges lie just outside the area, so width is right - left. CreateWindowExW
// fills a window's rectangle that way: x = 10 and width = 100 give left = 10 and right = 110.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECT) == 16);

// WM_HELP's record: what asked for help and where the pointer was.
struct HELPINFO {
  UINT cbSize;
  int iContextType;  // HELPINFO_WINDOW
  int iCtrlId;
  // The three 4-byte fields before this one end at offset 12, and the 8-byte handle needs
  // alignment, so four bytes of padding put it at 16. The size is then 16 + 8 + 8 + 8 = 40, as
  // asserted below.
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
static_assert(sizeof(HELPINFO) == 40);
static_assert(offsetof(HELPINFO, hItemHandle) == 16);
inline constexpr int HELPINFO_WINDOW = 1;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);

// One queued message. DestroyWindow drops a thread's posted entries by comparing hwnd, so a
// message for a window must carry that window's handle here to be cleaned up with it.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};
// The layout is 8 bytes of hwnd, 4 of message, 4 of padding, two 8-byte parameters ending at 32,
// then time, pt and lPrivate: 32 + 4 + 8 + 4 = 48. Adding or reordering a field breaks one of
// these checks.
static_assert(sizeof(MSG) == 48);
static_assert(offsetof(MSG, wParam) == 16);
static_assert(offsetof(MSG, time) == 32);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Bytes of per-window storage reached through the non-negative indexes of GetWindowLongPtrW.
  // RegisterClassW accepts 0 to 40, and CreateWindowExW zero-fills the block.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  // Either a string or a small integer carried in the pointer, so test it with IS_INTRESOURCE
  // before reading characters. RegisterClassW copies the name and clears this pointer in its
  // stored record.
  LPCWSTR lpszClassName;
};
static_assert(sizeof(WNDCLASSW) == 72);
static_assert(offsetof(WNDCLASSW, lpszClassName) == 64);

// What lParam of WM_NCCREATE and WM_CREATE points to. CreateWindowExW keeps it on its stack, so a
// window procedure must copy what it needs before returning.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  // For a child window this carries the control id, not a menu, just as the matching argument of
  // CreateWindowExW does.
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, the reverse of the CreateWindowExW arguments. The
  // record is filled by position there, so swapping these fields would swap the values without a
  // compile error.
  int cy;
  int cx;
  int y;
  int x;
  // The style as the caller asked for it, WS_VISIBLE included, although the window's own record
  // does not have that bit yet while the creation messages run.
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
static_assert(sizeof(CREATESTRUCTW) == 80);
static_assert(offsetof(CREATESTRUCTW, style) == 48);

// Bits above the low 32 are ignored by this pair: for 0x00010005 LOWORD gives 5 and HIWORD gives
// 1. Both results are unsigned, so use GET_X_LPARAM and GET_Y_LPARAM for coordinates.
inline constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
inline constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }
// The high word is widened to DWORD before the shift; left as a WORD it would be promoted to
// signed int, and a value of 0x8000 or more would run into the sign bit. MAKELONG(5, 1) is
// 0x00010005, with the upper 32 bits zero.
inline constexpr uintptr_t MAKELONG(WORD lo, WORD hi) {
  return static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16;
}
// Both values are cut to 16 bits, so a pair survives the round trip only within -32768 to 32767.
// MAKELPARAM(-1, 2) is 0x0002FFFF, from which GET_X_LPARAM reads -1 and GET_Y_LPARAM reads 2.
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
// The cast to SHORT restores the sign: 0xFFFF becomes -1 instead of 65535. Captured mouse input
// can lie left of or above the window, where coordinates are negative.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(lp)); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(lp)); }

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
// A result of -1 makes CreateWindowExW destroy the window and return null; other results let
// creation go on.
inline constexpr UINT WM_CREATE = 0x0001;
// DestroyWindow sends this from the parent down, while the children still exist. WM_NCDESTROY
// follows from the deepest windows up and is the last message it sends to a window.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
// wParam is the room in the buffer in characters, terminator included; GetWindowTextW passes its
// count through unchanged.
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
// Sent before WM_CREATE, and with the opposite sense of result: zero refuses the window. A
// procedure that answers 0 by default would make CreateWindowExW fail.
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
// The RDW_ values are flags for redrawing, not messages, although they stand among them. Their
// numbers overlap: RDW_INVALIDATE equals WM_CREATE.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_CANCELMODE = 0x001F;
// Numbers from here up to WM_APP belong to the window class, so the same number can mean different
// things to different classes. DM_GETDEFID is this very value and makes sense only to a dialog.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Dialog messages.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
// Goes in the high word of the DM_GETDEFID result with the id in the low word, so a default id can
// be told from a plain 0. For id 1 the result is 0x534B0001.
inline constexpr WORD DC_HASDEFID = 0x534B;

// Button messages and notifications.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_GETIMAGE = 0x00F6;
inline constexpr UINT BM_SETIMAGE = 0x00F7;
// Notification codes travel in the high word of WM_COMMAND's wParam, with the control id in the
// low word. This one is 0, the same as STN_CLICKED, so the code alone does not tell a button from
// a static.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DBLCLK = 5;
inline constexpr WORD BN_SETFOCUS = 6;
inline constexpr WORD BN_KILLFOCUS = 7;
// The first three are values of a two-bit field, while BST_PUSHED and BST_FOCUS are separate bits.
// A state of 5 is checked and pushed; mask with 3 before comparing the check state.
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr UINT BST_INDETERMINATE = 2;
inline constexpr UINT BST_PUSHED = 4;
inline constexpr UINT BST_FOCUS = 8;

// Static messages and notifications.
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WORD STN_CLICKED = 0;
inline constexpr WORD STN_DBLCLK = 1;
inline constexpr WPARAM IMAGE_BITMAP = 0;
inline constexpr WPARAM IMAGE_ICON = 1;

// WM_GETDLGCODE results.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
// The DLGC_ values are bits that a control combines in one answer, so test them with & and not
// with ==.
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// This is the sign bit of a 32-bit LONG. GetWindowLongPtrW returns styles through LONG, so a
// popup's style comes back negative and sign-extended; cast it to DWORD before comparing.
inline constexpr DWORD WS_POPUP = 0x80000000;
// Decides in CreateWindowExW whether the parent argument is a true parent or an owner, and whether
// the menu argument is an id. SetWindowLongPtrW keeps the existing bit, so the kind of window does
// not change later.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. A nonzero & is not proof of a caption, since a
// window with just a border also gives one; compare the masked value with WS_CAPTION.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
// Comes to 0x48. Both bits must be present, so compare the masked style with this value;
// DS_SETFONT alone would pass a nonzero test.
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
// Button types are numbers in the low four bits, not flags: BS_AUTOCHECKBOX (3) contains the bits
// of types 1 and 2. Mask first, then compare: 0x4003 & 0xF is 3, with BS_NOTIFY left out.
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_ICON = 0x40;
inline constexpr DWORD BS_BITMAP = 0x80;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_NOTIFY = 0x4000;
inline constexpr DWORD BS_FLAT = 0x8000;

// Static styles.
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_BLACKRECT = 0x4;
inline constexpr DWORD SS_WHITERECT = 0x6;
inline constexpr DWORD SS_ETCHEDFRAME = 0x12;
inline constexpr DWORD SS_OWNERDRAW = 0xD;
inline constexpr DWORD SS_BITMAP = 0xE;
inline constexpr DWORD SS_ETCHEDHORZ = 0x10;
// Five bits, unlike the button mask, because the etched types use bit 4: 0x112 & 0x1F is 0x12,
// SS_ETCHEDFRAME with SS_NOTIFY removed.
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x800;
inline constexpr DWORD SS_SUNKEN = 0x1000;

// Window longs.
inline constexpr int GWLP_WNDPROC = -4;
// Negative indexes name fields of the window record; zero and above are byte offsets into the
// window's extra bytes.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// The three dialog slots are 8 bytes wide at offsets 0, 8 and 16, so they fill bytes 0 to 23. They
// mean this only for a window whose class reserves the dialog bytes.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
// The extra bytes a dialog window carries for the three above.
inline constexpr int DLGWINDOWEXTRA = 30;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// GetAncestor tests for this value alone and climbs to the root for other flags.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;

// ShowWindow commands (SW_HIDE is the program starter's, sync/process.h).
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags switch parts of the call off, so passing none of them asks for move, size and
// z-order together.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
// HWND_TOP and HWND_BOTTOM are positions in the z-order, not windows. They cannot clash with a
// real handle, because the window table numbers from 0x10010.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);

// PeekMessage flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Mouse-key flags of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// Hit-test codes.
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTERROR = -2;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key; the name has nothing to do with the WM_COMMAND menus.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// Standard dialog results and button ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;

// Message-box styles.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
// A style packs several fields: the low four bits choose the buttons and the next four the icon.
// 0x34 splits into 0x4, MB_YESNO, and 0x30, MB_ICONEXCLAMATION.
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
// Zero, so it is the absence of the other two modal flags and cannot be found with &.
inline constexpr UINT MB_APPLMODAL = 0x0;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

// Help commands.
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
inline constexpr UINT HELP_FINDER = 0x000B;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_WM_HELP = 0x000C;

// An icon resource: one image with its mask (platform/gdi/dib_check.h).
inline LPCWSTR const RT_CURSOR = MAKEINTRESOURCEW(1);
// A small integer in a pointer's clothes: compare or pass it on, but do not read through it.
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);

// Standard icons (LoadIconW with no module).
inline constexpr UINT IDI_APPLICATION = 32512;
inline constexpr UINT IDI_HAND = 32513;
inline constexpr UINT IDI_QUESTION = 32514;
inline constexpr UINT IDI_EXCLAMATION = 32515;
inline constexpr UINT IDI_ASTERISK = 32516;

// Standard cursors (LoadCursorW with no module).
inline constexpr UINT IDC_ARROW = 32512;
// Cursor and icon numbers overlap: 32513 is the I-beam here and IDI_HAND above, so the loader that
// is called decides which is meant. These are plain integers and need MAKEINTRESOURCEW where a
// name is expected.
inline constexpr UINT IDC_IBEAM = 32513;
inline constexpr UINT IDC_WAIT = 32514;
inline constexpr UINT IDC_HAND = 32649;

#endif  // PLATFORM_USER_USER_TYPES_H_
