// Property sheets: PropertySheetW (modal only), CreatePropertySheetPageW and
// DestroyPropertySheetPage, with the 64-bit layouts of PROPSHEETHEADERW and
// PROPSHEETPAGEW (up to the version-3 page).
//
// The frame is a dialog of its own: a tab strip (id kSheetTabId) over the
// page area, and a row of push buttons IDOK, IDCANCEL, Apply
// (kSheetApplyId) and IDHELP, right-aligned in that order; a button that is
// not shown (Apply under PSH_NOAPPLYNOW, Help without PSH_HASHELP) leaves
// no gap. In pixels: a margin of kSheetMargin around everything, the tab
// strip (TCS_MULTILINE: tabs past its width make more rows, and the sheet
// grows by their height) sized so that its display area (TCM_ADJUSTRECT)
// holds the largest page template, buttons kSheetButtonWidth x
// kSheetButtonHeight with kSheetButtonGap between them, kSheetMargin under
// the tab strip. IDOK is the default button. The frame has
// WS_EX_CONTEXTHELP unless PSH_NOCONTEXTHELP. Caption: pszCaption (a string id loads from
// hInstance); with PSH_PROPTITLE "CAPTION Properties".
//
// Pages are made when first shown: the template (pszTemplate of the page's
// hInstance, made a child: no caption, frame or pop-up style) is created
// hidden with WM_INITDIALOG lParam = the sheet's copy of the page's
// PROPSHEETPAGEW (all dwSize bytes), then PSN_SETACTIVE, then shown. A tab
// is the page's title (PSP_USETITLE: pszTitle, else the template caption).
// A page never shown is never made and gets no notification.
//
// Notifications (WM_NOTIFY, a PSHNOTIFY from the frame; a page answers in
// DWLP_MSGRESULT):
//  - another tab: PSN_KILLACTIVE to the current page (TRUE keeps it), then
//    the new page made if need be and PSN_SETACTIVE;
//  - OK and Apply: PSN_KILLACTIVE to the current page (TRUE stops), then
//    PSN_APPLY (lParam TRUE for OK) to every made page in page order.
//    PSNRET_INVALID stops and shows the page that said it;
//    PSNRET_INVALID_NOCHANGEPAGE stops and keeps the current page. When
//    every page took it: OK ends the sheet with 1; Apply clears the
//    changed pages and disables Apply;
//  - Cancel, Escape, the close box: PSN_QUERYCANCEL to the current page
//    (TRUE keeps the sheet open), then PSN_RESET to every made page in page
//    order, and the sheet ends with 0;
//  - Help: PSN_HELP to the current page (enabled while it has PSP_HASHELP).
// Any other command that reaches the frame (a button a page added to it) is
// sent on to the current page.
// Messages to the frame: PSM_CHANGED / PSM_UNCHANGED (Apply is enabled
// while any page is changed), PSM_PRESSBUTTON (posts the press),
// PSM_GETCURRENTPAGEHWND, PSM_SETCURSEL (index, or the page handle in
// lParam) and PSM_SETCURSELID (template id) with PSN_KILLACTIVE first.
//
// PropertySheetW returns 1 for OK, 0 for Cancel (also after an Apply) and
// -1 for a header it refuses (null, size, no pages or more than
// kMaxSheetPages, PSH_MODELESS, a page that cannot be made). nStartPage
// out of range starts at the first page. Page handles given to a sheet
// belong to it and are destroyed when it ends. Left out: wizards, page
// callbacks (PSP_USECALLBACK, pfnCallback), templates in memory
// (PSP_DLGINDIRECT), icons and PSN_SETACTIVE's refusal.
#ifndef PLATFORM_USER_PROP_SHEET_H_
#define PLATFORM_USER_PROP_SHEET_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/user/control_types.h"
#include "platform/user/user_types.h"

struct PropSheetPageRecord;  // prop_sheet.cc
using HPROPSHEETPAGE = PropSheetPageRecord*;

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;  // or the template in memory (PSP_DLGINDIRECT, refused)
  HICON hIcon;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  void* pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
static_assert(sizeof(PROPSHEETPAGEW) == 96);
static_assert(offsetof(PROPSHEETPAGEW, pfnDlgProc) == 40);
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 48);
inline constexpr DWORD PROPSHEETPAGEW_V1_SIZE = offsetof(PROPSHEETPAGEW, pszHeaderTitle);

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;  // not used
  };
  union {
    const PROPSHEETPAGEW* ppsp;
    HPROPSHEETPAGE* phpage;
  };
  void* pfnCallback;
  void* hbmWatermark;
  void* hplWatermark;
  void* hbmHeader;
};
static_assert(sizeof(PROPSHEETHEADERW) == 96);
static_assert(offsetof(PROPSHEETHEADERW, nPages) == 40);
static_assert(offsetof(PROPSHEETHEADERW, ppsp) == 56);
inline constexpr DWORD PROPSHEETHEADERW_V1_SIZE = offsetof(PROPSHEETHEADERW, hbmWatermark);

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
static_assert(sizeof(PSHNOTIFY) == 32);

inline constexpr DWORD PSH_PROPTITLE = 0x00000001;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
inline constexpr DWORD PSH_USECALLBACK = 0x00000100;
inline constexpr DWORD PSH_HASHELP = 0x00000200;
inline constexpr DWORD PSH_MODELESS = 0x00000400;
inline constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

inline constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
inline constexpr DWORD PSP_USETITLE = 0x00000008;
inline constexpr DWORD PSP_HASHELP = 0x00000020;
inline constexpr DWORD PSP_USECALLBACK = 0x00000080;

inline constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

inline constexpr LONG_PTR PSNRET_NOERROR = 0;
inline constexpr LONG_PTR PSNRET_INVALID = 1;
inline constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 112;
inline constexpr UINT PSM_SETCURSELID = WM_USER + 114;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;

inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
inline constexpr int PSBTN_HELP = 6;

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

namespace platform::user {

inline constexpr int kSheetTabId = 0x3020;
inline constexpr int kSheetApplyId = 0x3021;
inline constexpr int kSheetMargin = 7;
inline constexpr int kSheetButtonWidth = 75;
inline constexpr int kSheetButtonHeight = 23;
inline constexpr int kSheetButtonGap = 6;
inline constexpr UINT kMaxSheetPages = 100;

// True for a live page handle; true when its page has PSP_HASHELP.
bool IsPropSheetPage(HPROPSHEETPAGE page);
bool PageHasHelp(HPROPSHEETPAGE page);
// The sheet frame a page belongs to, or the frame itself; null for other
// windows.
HWND SheetOf(HWND window);
// True for a page window of a sheet.
bool IsSheetPage(HWND window);
// The made pages of a sheet in page order (null for a page not made yet).
std::vector<HWND> SheetPages(HWND sheet);
// The template id of page `index` (0 when named by text), its tab text.
int SheetPageTemplateId(HWND sheet, int index);
std::u16string SheetPageTitle(HWND sheet, int index);
// The page the tab strip shows, or null.
HWND SheetCurrentPage(HWND sheet);

}  // namespace platform::user

#endif  // PLATFORM_USER_PROP_SHEET_H_
