// The common property-sheet host, the built-in module "compstui.dll"
// (registered when the window system is loaded; a bare name reaches only
// it). Its one export, CommonPropertySheetUIW, runs a sheet for a callback
// in this order:
//   1. INIT (lParam: the caller's lParam, also in lParamInit): the callback
//      adds its pages with pfnComPropSheet(CPSFUNC_ADD_HPROPSHEETPAGE);
//   2. GET_INFO_HEADER (lParam: a PROPSHEETUI_INFO_HEADER): flags, title,
//      parent, instance and icon of the sheet;
//   3. the sheet (PropertySheetW) of the pages in the order added, with
//      PSH_NOAPPLYNOW for PSUIHDRF_NOAPPLYNOW, PSH_PROPTITLE for
//      PSUIHDRF_PROPTITLE and PSH_HASHELP when a page has PSP_HASHELP;
//   4. DESTROY (lParam: 1 when the sheet ended with OK, else 0).
// A callback answers 1 for success and -1 (any value < 1) for failure.
// An INIT or GET_INFO_HEADER that fails, or no page at all, shows nothing:
// DESTROY (lParam 0) is still called so the callback can clean up, and the
// function returns ERR_CPSUI_GETLASTERROR. CPSFUNC_SET_RESULT calls the
// callback at once with SET_RESULT and a SETRESULT_INFO whose Result is
// lParam2. Every other function is refused (0). *pResult gets the Result
// field as DESTROY left it; the function returns CPSUI_OK or CPSUI_CANCEL.
//
// Every call of the host and of the callback is recorded (CompstuiCalls):
//   callback INIT|GET_INFO_HEADER|DESTROY|SET_RESULT -> N
//   function ADD_HPROPSHEETPAGE|SET_RESULT -> N
//   function N refused
//   sheet -> N
#ifndef PLATFORM_USER_COMPSTUI_H_
#define PLATFORM_USER_COMPSTUI_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/user/prop_sheet.h"

using PFNCOMPROPSHEET = LONG_PTR(CALLBACK*)(HANDLE, UINT, LPARAM, LPARAM);

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};
static_assert(sizeof(PROPSHEETUI_INFO) == 48);
static_assert(offsetof(PROPSHEETUI_INFO, hComPropSheet) == 8);
static_assert(offsetof(PROPSHEETUI_INFO, Result) == 40);

using PFNPROPSHEETUI = LONG(CALLBACK*)(PROPSHEETUI_INFO*, LPARAM);

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  ULONG_PTR IconID;  // or an HICON with PSUIHDRF_USEHICON
};
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40);
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, pTitle) == 8);

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};
static_assert(sizeof(SETRESULT_INFO) == 24);

inline constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;
inline constexpr WORD PROPSHEETUI_REASON_INIT = 0;
inline constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
inline constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;

inline constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
inline constexpr UINT CPSFUNC_SET_RESULT = 9;

inline constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
inline constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;

inline constexpr LONG CPSUI_CANCEL = 0;
inline constexpr LONG CPSUI_OK = 1;
inline constexpr LONG ERR_CPSUI_GETLASTERROR = -1;

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, DWORD* result);

namespace platform::user {
// The calls recorded on this thread, oldest first; Clear empties the list.
std::vector<std::string> CompstuiCalls();
void ClearCompstuiCalls();
}  // namespace platform::user

#endif  // PLATFORM_USER_COMPSTUI_H_
