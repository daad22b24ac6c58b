// What the dialogs' owner-drawn lists share: the DRAWITEMSTRUCT of a
// control's WM_DRAWITEM, the item colours set for one drawing and put back
// after it, the entry test and the focus rectangle.
//
// Thread safety: per call, on the page's thread.
#ifndef UI64_DIALOGS_DLG_ITEM_DRAW_H_
#define UI64_DIALOGS_DLG_ITEM_DRAW_H_

#include "common/stg/item_table.h"
#include "platform/gdi/dc.h"
#include "platform/user/control_types.h"

// The item a WM_DRAWITEM's lParam describes when it is the control's and
// has a DC; null otherwise.
inline const DRAWITEMSTRUCT* DlgDrawItemFor(const StgControlDef* control, LPARAM lparam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (control == nullptr || item == nullptr || item->CtlID != control->control_id ||
      item->hDC == nullptr)
    return nullptr;
  return item;
}

// The item's entry is drawn (ODA_DRAWENTIRE or ODA_SELECT).
inline bool DlgDrawsEntry(const DRAWITEMSTRUCT& item) {
  return (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
}

// The focus rectangle for ODA_FOCUS or ODS_FOCUS.
inline void DlgDrawItemFocus(const DRAWITEMSTRUCT& item) {
  if ((item.itemAction & ODA_FOCUS) != 0 || (item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(item.hDC, &item.rcItem);
}

// The DC's background and text colours for one item, put back at the end.
class DlgItemColours {
 public:
  DlgItemColours(HDC dc, COLORREF background, COLORREF text)
      : dc_(dc), background_(SetBkColor(dc, background)), text_(SetTextColor(dc, text)) {}
  ~DlgItemColours() {
    SetTextColor(dc_, text_);
    SetBkColor(dc_, background_);
  }
  DlgItemColours(const DlgItemColours&) = delete;
  DlgItemColours& operator=(const DlgItemColours&) = delete;

 private:
  HDC dc_;
  COLORREF background_;
  COLORREF text_;
};

#endif  // UI64_DIALOGS_DLG_ITEM_DRAW_H_
