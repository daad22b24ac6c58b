/*
 * Carries messages from a control to its parent and returns what the parent answers. Each sender
 * looks up the window record and does nothing, or gives back a default, when the window is gone or
 * has no parent. The sends are synchronous, so structures can live on the stack and the parent's
 * edits can be read afterwards. As the parent may destroy the control meanwhile, the record is not
 * touched after a send. The scroll helpers build on the same sending, while ApplyFixture goes the
 * other way and fills a control by messages.
 */
#include "platform/user/control_common.h"

#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"

namespace platform::user {

// The id is cut to 16 bits for the low word: id 5 with code 1 travels as 0x00010005.
void NotifyCommand(HWND control, WORD code) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return;
  SendMessageW(w->parent, WM_COMMAND, MAKELONG(static_cast<WORD>(w->id), code),
               reinterpret_cast<LPARAM>(control));
}

// The parent gets the caller's own structure, so fields it changes there are visible to the caller
// on return.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return 0;
  hdr->hwndFrom = control;
  hdr->idFrom = static_cast<UINT_PTR>(w->id);
  hdr->code = code;
  return SendMessageW(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                      reinterpret_cast<LPARAM>(hdr));
}

LRESULT CtlColor(HWND control, UINT message) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return 0;
  return SendMessageW(w->parent, message, 0, reinterpret_cast<LPARAM>(control));
}

UINT MeasureItem(HWND control, UINT type, UINT id, ULONG_PTR data, UINT height) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return height;
  RECT r{};
  GetClientRect(control, &r);
  // The default height is filled in first, so a parent that ignores the message leaves it
  // standing. An answer of 0 becomes 1, which keeps rows from having no height.
  MEASUREITEMSTRUCT m{type, static_cast<UINT>(w->id), id, static_cast<UINT>(r.right), height, data};
  SendMessageW(w->parent, WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&m));
  return m.itemHeight == 0 ? 1 : m.itemHeight;
}

void DrawItem(HWND control, UINT type, UINT id, UINT action, UINT state, const RECT& rect,
              ULONG_PTR data, const RECT* popup) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return;
  // A hidden control sends nothing, and no context is fetched for it.
  if (!(w->style & WS_VISIBLE)) return;
  if (w->style & WS_DISABLED) state |= ODS_DISABLED;
  // The drawing layer hands the parent a context of the control; without it
  // the context is null.
  const PaintProvider* provider = CurrentPaintProvider();
  HDC dc = provider == nullptr ? nullptr
           : popup != nullptr  ? provider->get_popup_dc(control, *popup)
                               : provider->get_dc(control, false);
  // The control's own font, as a list hands its parent: its rows are
  // measured for that font, not the context's default.
  void* old = dc != nullptr && w->font != nullptr ? provider->select_font(dc, w->font) : nullptr;
  DRAWITEMSTRUCT d{type, static_cast<UINT>(w->id), id, action, state, control, dc, rect, data};
  SendMessageW(w->parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&d));
  // The earlier font goes back before the context is released. From here on only locals are used,
  // because the parent may have destroyed the control while drawing.
  if (old != nullptr) provider->select_font(dc, static_cast<HFONT>(old));
  if (dc != nullptr) provider->release_dc(control, dc);
}

void DeleteItem(HWND control, UINT type, UINT id, ULONG_PTR data) {
  WindowRecord* w = LookupAny(control);
  if (w == nullptr || w->parent == nullptr) return;
  DELETEITEMSTRUCT d{type, static_cast<UINT>(w->id), id, control, data};
  SendMessageW(w->parent, WM_DELETEITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&d));
}

// The position is cut to 16 bits: 70000 arrives as 4464.
void TellScroll(HWND bar, bool vertical, WORD code, int pos) {
  WindowRecord* w = LookupAny(bar);
  if (w == nullptr || w->parent == nullptr) return;
  SendMessageW(w->parent, vertical ? WM_VSCROLL : WM_HSCROLL,
               MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(bar));
}

void ReleaseBar(HWND bar, bool vertical, BarPress* press, int pos) {
  if (!press->button_down) return;
  // Cleared before the capture is released, so a nested call caused by losing the capture returns
  // at the first check instead of telling the parent twice.
  press->button_down = false;
  const bool tracked = press->tracking;
  if (GetCapture() == bar) ReleaseCapture();
  // The track position stays readable (SIF_TRACKPOS) while the parent
  // takes SB_THUMBPOSITION: its 16-bit copy cannot carry a wide range.
  if (tracked) {
    TellScroll(bar, vertical, SB_THUMBPOSITION, pos);
    // The press may have gone with the window, so it must not be written once the control is
    // destroyed.
    if (!Alive(bar)) return;
  }
  press->tracking = false;
  InvalidateRect(bar, nullptr, FALSE);
  TellScroll(bar, vertical, SB_ENDSCROLL, 0);
}

// A vertical bar 17 pixels wide with `at` 40 gives the point (8, 40).
POINT AlongBar(HWND bar, bool vertical, int at) {
  RECT r{};
  GetClientRect(bar, &r);
  return vertical ? POINT{r.right / 2, at} : POINT{at, r.bottom / 2};
}

// Class names are matched exactly, and items for a class not listed are passed over.
void ApplyFixture(HWND control, const std::vector<std::u16string>& items,
                  const std::optional<std::pair<int32_t, int32_t>>& range) {
  const std::string cls = ClassNameOf(control);
  for (const std::u16string& item : items) {
    const auto text = reinterpret_cast<LPARAM>(item.c_str());
    if (cls == "LISTBOX") {
      SendMessageW(control, LB_ADDSTRING, 0, text);
    } else if (cls == "COMBOBOX") {
      SendMessageW(control, CB_ADDSTRING, 0, text);
    } else if (cls == "SysTabControl32") {
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = const_cast<LPWSTR>(item.c_str());
      // The current count serves as the index, so each tab is appended: with two tabs present the
      // new one goes in at 2.
      SendMessageW(control, TCM_INSERTITEMW,
                   static_cast<WPARAM>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0)),
                   reinterpret_cast<LPARAM>(&tab));
    } else if (cls == "SysTreeView32") {
      TVINSERTSTRUCTW in{};
      in.hParent = TVI_ROOT;
      in.hInsertAfter = TVI_LAST;
      in.item.mask = TVIF_TEXT;
      in.item.pszText = const_cast<LPWSTR>(item.c_str());
      SendMessageW(control, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in));
    }
    // Adding an item can run code that destroys the control, so this is checked after every item,
    // before the next send.
    if (!Alive(control)) return;
  }
  if (!range) return;
  if (cls == "SCROLLBAR") {
    SendMessageW(control, SBM_SETRANGE, static_cast<WPARAM>(range->first),
                 static_cast<LPARAM>(range->second));
  } else if (cls == "msctls_trackbar32") {
    // A trackbar takes its two ends in separate messages, and FALSE asks for no redraw; a scroll
    // bar takes both ends in one.
    SendMessageW(control, TBM_SETRANGEMIN, FALSE, range->first);
    SendMessageW(control, TBM_SETRANGEMAX, FALSE, range->second);
  }
}

}  // namespace platform::user
