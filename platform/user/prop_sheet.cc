/*
 * Runs modal property sheets: a frame dialog with a tab strip, a row of buttons and one child
 * dialog per page, made when first shown. PropertySheetW gathers the page handles into a Sheet on
 * its own stack and runs the frame; FrameProc picks that Sheet up in WM_INITDIALOG and drives
 * tabs, buttons and PSM messages from it. Notifications to pages are sent synchronously and a page
 * may close the sheet meanwhile, which is why SheetState is asked again after some of them. Page
 * handles live in a process-wide set under a mutex, running sheets in a map per thread.
 */
#include "platform/user/prop_sheet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "platform/user/dialog.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

// What a page handle stands for: the caller's PROPSHEETPAGEW copied whole
// (a caller may keep data of its own behind it) and the template read when
// the handle was made.
struct PropSheetPageRecord {
  // Sized once in CreatePropertySheetPageW and not resized after, because page dialogs are given a
  // pointer into it as their WM_INITDIALOG lParam.
  std::vector<uint8_t> bytes;  // dwSize bytes, aligned as PROPSHEETPAGEW
  platform::user::DialogTemplate tmpl;
  int template_id = 0;
  std::u16string title;
  // A copy may be as short as PROPSHEETPAGEW_V1_SIZE (72 bytes), so pszHeaderTitle and the fields
  // after it may lie past its end; check dwSize before reading them here.
  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

namespace platform::user {
namespace {

// A page copy larger than this is no page but a slip.
constexpr DWORD kMaxPageBytes = 0x10000;

// Allocated once and not freed, as is the set below, so both stay usable while static objects are
// destroyed at exit.
std::mutex& HandlesMutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

std::set<PropSheetPageRecord*>& Handles() {
  static auto* handles = new std::set<PropSheetPageRecord*>();
  return *handles;
}

// Looks up the pointer's value only, so a handle already destroyed can be asked about without
// being read.
bool LiveHandle(PropSheetPageRecord* page) {
  std::lock_guard<std::mutex> lock(HandlesMutex());
  return page != nullptr && Handles().count(page) != 0;
}

// State of one running sheet. windows[i] is the dialog of pages[i], so the two vectors must keep
// the same length and order.
struct Sheet {
  HWND frame = nullptr;
  HWND tab = nullptr;
  DWORD flags = 0;
  std::u16string caption;
  UINT start = 0;
  std::vector<PropSheetPageRecord*> pages;
  std::vector<HWND> windows;  // null until made
  // -1 until Activate has made a first page; after that an index into pages whose window was made.
  int current = -1;
  // Kept by window, so a page that sends PSM_CHANGED twice counts once and a single PSM_UNCHANGED
  // clears it.
  std::set<HWND> changed;
  RECT page_rect{};
};

// One map per thread: a frame is found only on the thread that runs its sheet, and the lookups at
// the end of this namespace answer as for a strange window elsewhere.
std::map<HWND, Sheet*>& Sheets() {
  thread_local std::map<HWND, Sheet*> sheets;
  return sheets;
}

Sheet* SheetState(HWND frame) {
  auto it = Sheets().find(frame);
  return it == Sheets().end() ? nullptr : it->second;
}

// The sheet being made: its frame's WM_INITDIALOG takes it from here.
thread_local Sheet* g_making = nullptr;

// Copies the text, so the caller's string need not outlive the call. A string id is loaded from
// the instance, and a failed load gives an empty text.
std::u16string TextOf(HINSTANCE instance, LPCWSTR text) {
  if (text == nullptr) return {};
  if (IS_INTRESOURCE(text)) {
    WCHAR buf[512];
    const int n = LoadStringW(instance, LOWORD(reinterpret_cast<uintptr_t>(text)), buf, 512);
    return std::u16string(buf, static_cast<size_t>(std::max(n, 0)));
  }
  return std::u16string(text, WStrNLen(text, 4096));
}

// Returns 0 for a page that is not made or whose window is gone, which callers read as consent:
// let go, changes taken, may cancel. `index` must be in range. The structure can live on the stack
// because SendMessageW returns only after the page has handled it.
LRESULT Notify(Sheet* s, int index, UINT code, LPARAM lparam) {
  HWND page = s->windows[static_cast<size_t>(index)];
  if (page == nullptr || !IsWindow(page)) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->frame;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lparam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes page `index` (hidden) when it is not made yet; false when its
// dialog cannot be made.
bool MakePage(Sheet* s, int index) {
  if (s->windows[static_cast<size_t>(index)] != nullptr) return true;
  PropSheetPageRecord* rec = s->pages[static_cast<size_t>(index)];
  // Works on a copy, so the record keeps the template as loaded. WS_VISIBLE is dropped to keep the
  // page hidden until Activate has sent PSN_SETACTIVE.
  DialogTemplate t = rec->tmpl;
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                         WS_VISIBLE | WS_BORDER)) |
            WS_CHILD | DS_CONTROL;
  t.ex_style |= WS_EX_CONTROLPARENT;
  HWND page =
      CreateDialogFromTemplate(t, rec->template_id, rec->psp()->hInstance, s->frame,
                               rec->psp()->pfnDlgProc, reinterpret_cast<LPARAM>(rec->psp()));
  // The page's WM_INITDIALOG has run by now and may have closed the sheet; then there is nothing
  // left to put the page in.
  if (page == nullptr || SheetState(s->frame) != s) return false;
  // Stored only after creation, so during its own WM_INITDIALOG the page is not yet known to
  // IsSheetPage and a PSM_CHANGED for it is answered FALSE.
  s->windows[static_cast<size_t>(index)] = page;
  // Over the tab strip, whose body lies under the page area.
  SetWindowPos(page, HWND_TOP, s->page_rect.left, s->page_rect.top, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

void UpdateButtons(Sheet* s) {
  if (HWND apply = GetDlgItem(s->frame, kSheetApplyId)) EnableWindow(apply, !s->changed.empty());
  if (HWND help = GetDlgItem(s->frame, IDHELP)) {
    const bool has = s->current >= 0 &&
                     (s->pages[static_cast<size_t>(s->current)]->psp()->dwFlags & PSP_HASHELP);
    EnableWindow(help, has);
  }
}

// Shows page `index` as the current one: made if need be, PSN_SETACTIVE,
// shown, the former page hidden. The caller has asked PSN_KILLACTIVE.
bool Activate(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (!MakePage(s, index)) return false;
  const int old = s->current;
  // Set after MakePage, so a page that cannot be made leaves the old one current, and before
  // PSN_SETACTIVE, so a page asking PSM_GETCURRENTPAGEHWND from there gets itself.
  s->current = index;
  SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  Notify(s, index, PSN_SETACTIVE, 0);
  if (SheetState(s->frame) != s) return false;
  // The new page is shown before the old one is hidden, so the page area is not left empty in
  // between.
  if (HWND page = s->windows[static_cast<size_t>(index)]) ShowWindow(page, SW_SHOW);
  if (old >= 0 && old != index && s->windows[static_cast<size_t>(old)] != nullptr)
    ShowWindow(s->windows[static_cast<size_t>(old)], SW_HIDE);
  UpdateButtons(s);
  return true;
}

// PSN_KILLACTIVE to the current page; true when it lets go.
bool LetGo(Sheet* s) {
  if (s->current < 0) return true;
  return Notify(s, s->current, PSN_KILLACTIVE, 0) == 0;
}

bool SelectPage(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  // Choosing the current page again succeeds without any notification. The range check comes
  // first, so a bad index does not disturb the current page either.
  if (index == s->current) return true;
  if (!LetGo(s)) return false;
  return Activate(s, index);
}

// OK (ok = true) and Apply; true when every made page took the changes.
bool Apply(Sheet* s, bool ok) {
  if (!LetGo(s)) return false;
  // Pages are asked in order and nothing is taken back: with three made pages and page 1 answering
  // PSNRET_INVALID, page 0 has already applied, page 1 is shown and page 2 is not asked.
  for (size_t i = 0; i < s->pages.size(); ++i) {
    if (s->windows[i] == nullptr) continue;
    const LRESULT r = Notify(s, static_cast<int>(i), PSN_APPLY, ok ? TRUE : FALSE);
    if (SheetState(s->frame) != s) return false;
    if (r == PSNRET_INVALID_NOCHANGEPAGE) {
      // The current page was told PSN_KILLACTIVE by LetGo above; since it stays, it is told that
      // it is active again.
      if (s->current >= 0) Notify(s, s->current, PSN_SETACTIVE, 0);
      return false;
    }
    if (r == PSNRET_INVALID) {
      if (static_cast<int>(i) != s->current) {
        Activate(s, static_cast<int>(i));
      } else {
        Notify(s, s->current, PSN_SETACTIVE, 0);
      }
      return false;
    }
  }
  s->changed.clear();
  UpdateButtons(s);
  return true;
}

void Cancel(Sheet* s) {
  if (s->current >= 0 && Notify(s, s->current, PSN_QUERYCANCEL, 0) != 0) return;
  if (SheetState(s->frame) != s) return;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    if (s->windows[i] != nullptr) Notify(s, static_cast<int>(i), PSN_RESET, 0);
    // A page may close the sheet from its PSN_RESET, so this is checked before the next page is
    // notified and before EndDialog.
    if (SheetState(s->frame) != s) return;
  }
  EndDialog(s->frame, 0);
}

HWND Button(HWND frame, int id, const char16_t* text, DWORD style, int x, int y) {
  return CreateWindowExW(0, u"BUTTON", text, WS_CHILD | WS_TABSTOP | style, x, y, kSheetButtonWidth,
                         kSheetButtonHeight, frame,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

// Lays the frame out (see the header) and shows the start page.
bool BuildFrame(Sheet* s) {
  HWND frame = s->frame;
  int page_w = 0, page_h = 0;
  for (PropSheetPageRecord* p : s->pages) {
    page_w = std::max(page_w, DluToPixelsX(p->tmpl.cx));
    page_h = std::max(page_h, DluToPixelsY(p->tmpl.cy));
  }
  // Rows of tabs, as a desktop's sheet has: a tab too many for one row
  // starts another instead of being cut.
  s->tab = CreateWindowExW(
      0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE, 0, 0, 0, 0,
      frame, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kSheetTabId)), nullptr, nullptr);
  if (s->tab == nullptr) return false;
  // The tabs go in before the strip is measured, so that the rows they need can count in the
  // rectangles of TCM_ADJUSTRECT.
  for (size_t i = 0; i < s->pages.size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = s->pages[i]->title.data();
    SendMessageW(s->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  // TRUE turns the wanted display area into the strip's outer rectangle, whose left and top may be
  // negative; the shift below moves its corner to the margin. If 200 x 150 grew to {-4, -24, 204,
  // 154}, dx is 11, dy is 31 and the strip lies at {7, 7, 215, 185}.
  RECT tab{0, 0, page_w, page_h};
  SendMessageW(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
  const int dx = kSheetMargin - tab.left, dy = kSheetMargin - tab.top;
  tab = {tab.left + dx, tab.top + dy, tab.right + dx, tab.bottom + dy};
  MoveWindow(s->tab, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, FALSE);
  s->page_rect = tab;
  SendMessageW(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&s->page_rect));

  const bool apply = !(s->flags & PSH_NOAPPLYNOW);
  const bool help = (s->flags & PSH_HASHELP) != 0;
  // OK and Cancel are counted as the fixed two. With Apply and no Help, row_w is 3 * 75 + 2 * 6 =
  // 237; a strip ending at 400 gives width 407 and x 163, so the last button ends at 400, level
  // with the strip. A narrower strip widens the sheet to the row instead.
  const int shown = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
  const int row_w = shown * kSheetButtonWidth + (shown - 1) * kSheetButtonGap;
  const int width = std::max(tab.right, kSheetMargin + row_w) + kSheetMargin;
  const int y = tab.bottom + kSheetMargin;
  const int height = y + kSheetButtonHeight + kSheetMargin;
  int x = width - kSheetMargin - row_w;
  const int step = kSheetButtonWidth + kSheetButtonGap;
  Button(frame, IDOK, u"OK", WS_VISIBLE | BS_DEFPUSHBUTTON, x, y);
  x += step;
  Button(frame, IDCANCEL, u"Cancel", WS_VISIBLE, x, y);
  x += step;
  // A button that is not wanted is still created, only hidden, so GetDlgItem finds it; x advances
  // only for a shown one.
  Button(frame, kSheetApplyId, u"&Apply", apply ? WS_VISIBLE : 0, apply ? x : 0, y);
  if (apply) x += step;
  Button(frame, IDHELP, u"Help", help ? WS_VISIBLE : 0, help ? x : 0, y);
  SendMessageW(frame, DM_SETDEFID, IDOK, 0);
  SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateButtons(s);
  const int start =
      s->start < s->pages.size() ? static_cast<int>(s->start) : 0;  // out of range: the first
  return Activate(s, start);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
  Sheet* s = SheetState(frame);
  // A dialog procedure hands a message's result back through DWLP_MSGRESULT and returns TRUE to
  // say that it did.
  auto answer = [frame](LRESULT r) {
    SetWindowLongPtrW(frame, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (message) {
    case WM_INITDIALOG: {
      s = g_making;
      // Taken at once, so a page that opens a sheet of its own while this one is being built can
      // use g_making again.
      g_making = nullptr;
      if (s == nullptr) return FALSE;
      s->frame = frame;
      // Must come before BuildFrame: MakePage and Activate treat a frame missing from the map as a
      // closed sheet and fail.
      Sheets()[frame] = s;
      if (!BuildFrame(s) && SheetState(frame) == s) EndDialog(frame, -1);
      return FALSE;  // the start page has the focus it chose
    }
    case WM_DESTROY:
      Sheets().erase(frame);
      return FALSE;
  }
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no sheet.
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (hdr == nullptr || hdr->hwndFrom != s->tab) return FALSE;
      // TRUE keeps the strip on its tab. PSN_KILLACTIVE is asked here, so the TCN_SELCHANGE that
      // follows calls Activate directly and not SelectPage, which would ask twice.
      if (hdr->code == TCN_SELCHANGING) return answer(LetGo(s) ? FALSE : TRUE);
      if (hdr->code == TCN_SELCHANGE) {
        const int sel = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
        // The strip has already moved to the new tab; when that page cannot be made, it is set
        // back to the page still shown.
        if (!Activate(s, sel) && SheetState(frame) == s && s->current >= 0)
          SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
      }
      return answer(0);
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDOK) {
        if (Apply(s, true) && SheetState(frame) == s) EndDialog(frame, 1);
      } else if (id == kSheetApplyId) {
        HWND button = GetDlgItem(frame, kSheetApplyId);
        // PSM_PRESSBUTTON can name an Apply button that is hidden or disabled, so the press is
        // checked here.
        if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button))
          Apply(s, false);
      } else if (id == IDCANCEL) {
        Cancel(s);
      } else if (id == IDHELP) {
        HWND button = GetDlgItem(frame, IDHELP);
        if (button != nullptr && IsWindowEnabled(button) && s->current >= 0)
          Notify(s, s->current, PSN_HELP, 0);
      } else if (s->current >= 0 && s->windows[static_cast<size_t>(s->current)] != nullptr) {
        // A button a page put on the frame (a save button) is the page's:
        // its command goes to the current page.
        SendMessageW(s->windows[static_cast<size_t>(s->current)], WM_COMMAND, wparam, lparam);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      HWND page = reinterpret_cast<HWND>(wparam);
      // The windows vector holds null for pages not made yet, so a null page would be found there
      // and has to be refused separately.
      if (std::find(s->windows.begin(), s->windows.end(), page) == s->windows.end() ||
          page == nullptr)
        return answer(FALSE);
      if (message == PSM_CHANGED) {
        s->changed.insert(page);
      } else {
        s->changed.erase(page);
      }
      UpdateButtons(s);
      return answer(TRUE);
    }
    case PSM_PRESSBUTTON: {
      static const std::pair<int, int> kPress[] = {{PSBTN_OK, IDOK},
                                                   {PSBTN_APPLYNOW, kSheetApplyId},
                                                   {PSBTN_CANCEL, IDCANCEL},
                                                   {PSBTN_HELP, IDHELP}};
      for (const auto& [button, id] : kPress)
        if (static_cast<int>(wparam) == button) {
          // Posted, not sent: the page that asks gets its answer before the press is handled,
          // which may end the sheet.
          PostMessageW(frame, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(frame, id)));
          return answer(TRUE);
        }
      return answer(FALSE);
    }
    case PSM_GETCURRENTPAGEHWND:
      return answer(s->current < 0
                        ? 0
                        : reinterpret_cast<LRESULT>(s->windows[static_cast<size_t>(s->current)]));
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wparam);
      if (lparam != 0) {
        auto* page = reinterpret_cast<PropSheetPageRecord*>(lparam);
        // The handle is only compared with the sheet's own and not read, so one of another sheet
        // or one already destroyed is simply not found. It wins over the index in wparam.
        auto it = std::find(s->pages.begin(), s->pages.end(), page);
        if (it == s->pages.end()) return answer(FALSE);
        index = static_cast<int>(it - s->pages.begin());
      }
      return answer(SelectPage(s, index) ? TRUE : FALSE);
    }
    case PSM_SETCURSELID: {
      // Pages whose template is named by text have id 0 and are skipped, so an lparam of 0 selects
      // nothing. The first match wins.
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i]->template_id != 0 && s->pages[i]->template_id == static_cast<int>(lparam))
          return answer(SelectPage(s, static_cast<int>(i)) ? TRUE : FALSE);
      return answer(FALSE);
    }
  }
  return FALSE;
}

// A handle listed twice is deleted once: the second DestroyPropertySheetPage no longer finds it in
// the set and fails.
void DestroyAll(std::vector<PropSheetPageRecord*>& pages) {
  for (PropSheetPageRecord* p : pages) DestroyPropertySheetPage(p);
  pages.clear();
}

}  // namespace

bool IsPropSheetPage(HPROPSHEETPAGE page) { return LiveHandle(page); }

bool PageHasHelp(HPROPSHEETPAGE page) {
  return LiveHandle(page) && (page->psp()->dwFlags & PSP_HASHELP) != 0;
}

HWND SheetOf(HWND window) {
  if (window == nullptr) return nullptr;
  if (SheetState(window) != nullptr) return window;
  HWND parent = GetParent(window);
  // Only the frame and the page dialogs themselves count; a control inside a page gives null.
  if (parent != nullptr && SheetState(parent) != nullptr && IsSheetPage(window)) return parent;
  return nullptr;
}

bool IsSheetPage(HWND window) {
  HWND parent = window == nullptr ? nullptr : GetParent(window);
  Sheet* s = parent == nullptr ? nullptr : SheetState(parent);
  return s != nullptr &&
         std::find(s->windows.begin(), s->windows.end(), window) != s->windows.end();
}

std::vector<HWND> SheetPages(HWND sheet) {
  Sheet* s = SheetState(sheet);
  return s == nullptr ? std::vector<HWND>{} : s->windows;
}

int SheetPageTemplateId(HWND sheet, int index) {
  Sheet* s = SheetState(sheet);
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->pages.size())) return 0;
  return s->pages[static_cast<size_t>(index)]->template_id;
}

std::u16string SheetPageTitle(HWND sheet, int index) {
  Sheet* s = SheetState(sheet);
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->pages.size())) return {};
  return s->pages[static_cast<size_t>(index)]->title;
}

HWND SheetCurrentPage(HWND sheet) {
  Sheet* s = SheetState(sheet);
  return s == nullptr || s->current < 0 ? nullptr : s->windows[static_cast<size_t>(s->current)];
}

}  // namespace platform::user

using platform::user::kMaxPageBytes;

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  // Sizes from 72 bytes up to kMaxPageBytes are taken, also those above sizeof(PROPSHEETPAGEW),
  // since a caller may append its own data.
  if (page == nullptr || page->dwSize < PROPSHEETPAGEW_V1_SIZE || page->dwSize > kMaxPageBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (page->dwFlags & (PSP_DLGINDIRECT | PSP_USECALLBACK)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto t = platform::user::LoadDialogTemplate(page->hInstance, page->pszTemplate);
  if (!t) return nullptr;
  auto* rec = new PropSheetPageRecord();
  // Bytes in 8-byte steps keep the copy aligned as the structure.
  rec->bytes.resize(page->dwSize);
  std::memcpy(rec->bytes.data(), page, page->dwSize);
  rec->tmpl = std::move(*t);
  rec->template_id = IS_INTRESOURCE(page->pszTemplate)
                         ? LOWORD(reinterpret_cast<uintptr_t>(page->pszTemplate))
                         : 0;
  // The text is copied now, while pszTitle is known to be valid; the record's bytes keep only the
  // pointer.
  rec->title = (page->dwFlags & PSP_USETITLE)
                   ? platform::user::TextOf(page->hInstance, page->pszTitle)
                   : rec->tmpl.caption;
  std::lock_guard<std::mutex> lock(platform::user::HandlesMutex());
  platform::user::Handles().insert(rec);
  return rec;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  {
    std::lock_guard<std::mutex> lock(platform::user::HandlesMutex());
    // Erasing under the lock decides who deletes: of two threads destroying the same handle, only
    // the one that removed it goes on.
    if (page == nullptr || platform::user::Handles().erase(page) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete page;
  return TRUE;
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  using platform::user::Sheet;
  // A header refused here leaves its page handles with the caller. Testing ppsp covers phpage too,
  // as both share the union.
  if (header == nullptr || header->dwSize < PROPSHEETHEADERW_V1_SIZE ||
      header->dwSize > sizeof(PROPSHEETHEADERW) || (header->dwFlags & PSH_MODELESS) ||
      header->nPages == 0 || header->nPages > platform::user::kMaxSheetPages ||
      header->ppsp == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Sheet s;
  s.flags = header->dwFlags;
  s.start = header->nStartPage;
  // Handles given to the sheet are its own from here, whatever happens.
  std::vector<PropSheetPageRecord*> given;
  bool ok = true;
  if (header->dwFlags & PSH_PROPSHEETPAGE) {
    const auto* at = reinterpret_cast<const uint8_t*>(header->ppsp);
    for (UINT i = 0; i < header->nPages && ok; ++i) {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      HPROPSHEETPAGE h = CreatePropertySheetPageW(psp);
      if (h == nullptr) {
        ok = false;
        break;
      }
      s.pages.push_back(h);
      // The step is each element's own dwSize, so pages with appended data can stand in one array:
      // sizes 96 and 104 put the third page at byte 200. CreatePropertySheetPageW has checked
      // dwSize by then.
      at += psp->dwSize;
    }
  } else {
    for (UINT i = 0; i < header->nPages; ++i) {
      HPROPSHEETPAGE h = header->phpage[i];
      if (!platform::user::LiveHandle(h)) {
        ok = false;
        // Goes on after a bad handle so that the live ones behind it are gathered too and
        // destroyed below.
        continue;
      }
      given.push_back(h);
    }
    if (ok) s.pages = given;
  }
  if (!ok) {
    platform::user::DestroyAll(s.pages);
    if (!(header->dwFlags & PSH_PROPSHEETPAGE)) platform::user::DestroyAll(given);
    // Set last, because creating or destroying pages may have left another error.
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  s.windows.assign(s.pages.size(), nullptr);
  s.caption = platform::user::TextOf(header->hInstance, header->pszCaption);
  if (header->dwFlags & PSH_PROPTITLE) s.caption += u" Properties";

  platform::user::DialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  frame.ex_style =
      WS_EX_CONTROLPARENT | ((header->dwFlags & PSH_NOCONTEXTHELP) ? 0 : WS_EX_CONTEXTHELP);
  frame.caption = s.caption;
  platform::user::g_making = &s;
  const INT_PTR result = platform::user::RunModal(frame, 0, header->hInstance, header->hwndParent,
                                                  platform::user::FrameProc, 0);
  // Clears both links to the local `s` in case the frame never reached WM_INITDIALOG or
  // WM_DESTROY.
  platform::user::g_making = nullptr;
  platform::user::Sheets().erase(s.frame);
  // Only after RunModal has returned, since the page dialogs work with the copies held in these
  // records.
  platform::user::DestroyAll(s.pages);
  return result == -1 ? -1 : result == 1 ? 1 : 0;
}
