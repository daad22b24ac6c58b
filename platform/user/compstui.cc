/*
 * Runs one property sheet as a conversation with a callback. Run builds a Session on its stack and
 * enters it in a per-thread list, and the callback reaches it again through ComPropSheet, which
 * accepts only handles in that list. Pages gathered during the callbacks go to PropertySheetW, and
 * DESTROY ends the session whether or not a sheet appeared. Both directions append to one
 * per-thread log.
 */
#include "platform/user/compstui.h"

#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"

namespace platform::user {
namespace {

struct Session {
  PFNPROPSHEETUI callback = nullptr;
  PROPSHEETUI_INFO info{};
  std::vector<HPROPSHEETPAGE> pages;
};

std::vector<Session*>& Sessions() {
  thread_local std::vector<Session*> sessions;
  return sessions;
}

std::vector<std::string>& Calls() {
  thread_local std::vector<std::string> calls;
  return calls;
}

const char* ReasonName(WORD reason) {
  switch (reason) {
    case PROPSHEETUI_REASON_INIT:
      return "INIT";
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      return "GET_INFO_HEADER";
    case PROPSHEETUI_REASON_DESTROY:
      return "DESTROY";
    case PROPSHEETUI_REASON_SET_RESULT:
      return "SET_RESULT";
  }
  return "GET_ICON";
}

// The entry is written after the callback returns, so pages added during INIT are logged before
// the INIT line itself.
LONG CallBack(Session* s, WORD reason, LPARAM lparam) {
  s->info.Reason = reason;
  const LONG r = s->callback(&s->info, lparam);
  Calls().push_back(std::string("callback ") + ReasonName(reason) + " -> " + std::to_string(r));
  return r;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE handle, UINT function, LPARAM lparam1, LPARAM lparam2) {
  auto* s = static_cast<Session*>(handle);
  // The handle is compared, not dereferenced, until it matches: one from a finished session or
  // from another thread is refused here.
  if (std::find(Sessions().begin(), Sessions().end(), s) == Sessions().end()) {
    Calls().push_back("function " + std::to_string(function) + " refused");
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (function == CPSFUNC_ADD_HPROPSHEETPAGE) {
    auto* page = reinterpret_cast<HPROPSHEETPAGE>(lparam1);
    LONG_PTR r = 0;
    // A page already in the session is turned down, since each handle may be destroyed once only.
    // The answer is the page's place counted from 1: the second page added gets 2, a refused one
    // 0.
    if (IsPropSheetPage(page) && s->pages.size() < kMaxSheetPages &&
        std::find(s->pages.begin(), s->pages.end(), page) == s->pages.end()) {
      s->pages.push_back(page);
      r = static_cast<LONG_PTR>(s->pages.size());
    }
    Calls().push_back("function ADD_HPROPSHEETPAGE -> " + std::to_string(r));
    return r;
  }
  if (function == CPSFUNC_SET_RESULT) {
    Calls().push_back("function SET_RESULT -> 1");
    SETRESULT_INFO info{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lparam1), lparam2};
    // The nested call overwrites Reason in the same info the outer callback is still using. Asked
    // during INIT, it goes 0, 3 and back to 0.
    const WORD reason = s->info.Reason;
    CallBack(s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&info));
    s->info.Reason = reason;
    return 1;
  }
  Calls().push_back("function " + std::to_string(function) + " refused");
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

LONG Run(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, DWORD* result) {
  Session s;
  s.callback = callback;
  s.info.cbSize = sizeof(PROPSHEETUI_INFO);
  s.info.Version = PROPSHEETUI_INFO_VERSION;
  s.info.hComPropSheet = &s;
  s.info.pfnComPropSheet = ComPropSheet;
  s.info.lParamInit = lparam;
  Sessions().push_back(&s);

  LONG outcome = ERR_CPSUI_GETLASTERROR;
  bool shown = false;
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof(header);
  header.hWndParent = owner;
  // The order matters: a failed INIT skips GET_INFO_HEADER, and the pages are counted after both
  // calls, so either may add them.
  if (CallBack(&s, PROPSHEETUI_REASON_INIT, lparam) > 0 &&
      CallBack(&s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) > 0 &&
      !s.pages.empty()) {
    PROPSHEETHEADERW sheet{};
    sheet.dwSize = sizeof(sheet);
    sheet.dwFlags = ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
                    ((header.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
    sheet.hwndParent = header.hWndParent != nullptr ? header.hWndParent : owner;
    sheet.hInstance = header.hInst;
    sheet.pszCaption = header.pTitle;
    sheet.nPages = static_cast<UINT>(s.pages.size());
    sheet.phpage = s.pages.data();
    if (std::any_of(s.pages.begin(), s.pages.end(), PageHasHelp)) sheet.dwFlags |= PSH_HASHELP;
    const INT_PTR r = PropertySheetW(&sheet);
    // Left in the list, the handles would be destroyed a second time by the loop below.
    s.pages.clear();  // the sheet destroyed them
    Calls().push_back("sheet -> " + std::to_string(r));
    if (r >= 0) {
      shown = true;
      // 0 means cancelled and 1 or more means OK; a negative answer skips this and leaves the
      // error outcome.
      outcome = r >= 1 ? CPSUI_OK : CPSUI_CANCEL;
    }
  }
  // Pages added but never shown are the host's to destroy.
  for (HPROPSHEETPAGE p : s.pages) DestroyPropertySheetPage(p);
  s.pages.clear();
  CallBack(&s, PROPSHEETUI_REASON_DESTROY, shown && outcome == CPSUI_OK ? 1 : 0);
  // The list holds a pointer to a local, so it must go before Run returns, yet after DESTROY,
  // during which the callback may still use its handle.
  std::erase(Sessions(), &s);
  if (result != nullptr) *result = static_cast<DWORD>(s.info.Result);
  return outcome;
}

// Initialising this constant performs the registration, with no explicit call needed.
const bool g_registered = [] {
  RegisterBuiltinModule(u"compstui.dll", {{"CommonPropertySheetUIW",
                                           reinterpret_cast<FARPROC>(&CommonPropertySheetUIW)}});
  return true;
}();

}  // namespace

std::vector<std::string> CompstuiCalls() { return Calls(); }
void ClearCompstuiCalls() { Calls().clear(); }

}  // namespace platform::user

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, DWORD* result) {
  // Refused before a session exists: nothing is logged and *result stays untouched.
  if (callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  return platform::user::Run(owner, callback, lparam, result);
}
