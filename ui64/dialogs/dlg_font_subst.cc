/*
 * Runs two list boxes on a settings page, one of screen font faces with their substitutes and one
 * of printer fonts, so that a user can pick the printer font that replaces a face. The text of a
 * substitution row is the working data: a padded face, a separator and the font name at a fixed
 * column, which the selection, drawing and storing code all cut apart again. Picking a printer
 * font rewrites the selected row, rebuilds the whole table from the list and hands it to the
 * context. The default button clears the table and fills the list again.
 */
#include "ui64/dialogs/dlg_font_subst.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/env/font_tables.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_stamp_module.h"
#include "ui64/setup/ui_fonts.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

constexpr UINT kSetRedraw = 0x000B;  // WM_SETREDRAW
// Its length is part of the row layout: DlgSubstRowFont reads the font at the fixed
// kDlgSubstFontColumn, so the padding, this text and that column have to change together.
constexpr WCHAR kSeparator[] = u" > ";

HWND Item(const StgDialogDef* page, int id) {
  return page != nullptr && page->window != nullptr ? GetDlgItem(page->window, id) : nullptr;
}

int Selection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }
int Count(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }
// Returns an empty string for an index the list does not have, including the -1 that Selection
// gives when nothing is selected. The buffer has one unit more than the reported length for the
// terminator that LB_GETTEXT writes, and the final resize drops it again.
std::u16string Row(HWND list, int i) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length == LB_ERR) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(WStrLen(text.c_str()));
  return text;
}

bool OwnCommand(const StgControlDef* control, UINT message, WPARAM wparam) {
  return message == WM_COMMAND && LOWORD(wparam) == control->control_id;
}

// PSM_CHANGED marks the page as modified, which lets the property sheet enable its Apply button. A
// page without a window or parent has nobody to tell.
void TellSheet(const StgDialogDef* page) {
  if (page->window == nullptr) return;
  if (HWND sheet = GetParent(page->window))
    SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

void ShowFace(const StgDialogDef* page, const std::u16string& face) {
  if (page->window == nullptr) return;
  SetDlgItemTextW(page->window, kDlgTtfFaceText, face.c_str());
  SetDlgItemTextW(page->window, kDlgUserTtfFaceText, face.c_str());
}

void FillSubstList(StgContext* ctx, StgDialogDef* page, HWND list) {
  // Redraw stays off while the rows are replaced, to avoid flicker and a repaint for each row.
  // Turning it on again does not repaint what changed meanwhile, hence the InvalidateRect at the
  // end.
  SendMessageW(list, kSetRedraw, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  DlgFontListTarget target{ctx, list, DlgFontListKind::kSubstitution};
  DlgEnumScreenFonts(&target);
  SendMessageW(list, kSetRedraw, TRUE, 0);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  ShowFace(page, DlgSubstRowFace(Row(list, 0)));
  if (HWND fonts = Item(page, kDlgPrinterFontList)) {
    SendMessageW(fonts, LB_SETTOPINDEX, 0, 0);
    // An index of -1 removes the selection, so no printer font stays highlighted from an earlier
    // row.
    SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    InvalidateRect(fonts, nullptr, TRUE);
  }
  InvalidateRect(list, nullptr, TRUE);
}

void FillPrinterFonts(StgContext* ctx, HWND list) {
  SendMessageW(list, kSetRedraw, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int count = UiGetPrinterFontCount(ctx);
  for (int i = 0; i < count; ++i) {
    WCHAR name[kDlgFontNameChars + 1] = {};
    UiGetPrinterFontName(ctx, i, name, std::size(name));
    // Names starting with @ are the vertical-writing variants of a font and are left out. A list
    // row can therefore differ from the printer font's index, which is why OnSubstSelected looks a
    // font up by its text.
    if (name[0] == u'@') continue;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendMessageW(list, kSetRedraw, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void OnSubstSelected(const StgDialogDef* page, HWND list) {
  const std::u16string row = Row(list, Selection(list));
  ShowFace(page, DlgSubstRowFace(row));
  HWND fonts = Item(page, kDlgPrinterFontList);
  if (fonts == nullptr) return;
  const std::u16string font = DlgSubstRowFont(row);
  // Stays -1 when the row's font is not in the list, and LB_SETCURSEL then clears the selection.
  // With equal names the first one wins.
  int found = -1;
  for (int i = 0, n = Count(fonts); i < n && found < 0; ++i)
    if (Row(fonts, i) == font) found = i;
  SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  if (found >= 0 && IsWindowEnabled(fonts) == FALSE)
    SendMessageW(fonts, LB_SETTOPINDEX, static_cast<WPARAM>(found), 0);
}

void OnPrinterFontSelected(StgContext* ctx, const StgDialogDef* page, HWND fonts) {
  HWND list = Item(page, kDlgSubstList);
  const int p = list != nullptr ? Selection(list) : -1;
  const int chosen = Selection(fonts);
  // Both lists need a selection, since p names the row to rewrite and chosen the font to put in
  // it.
  if (p < 0 || chosen < 0) return;
  // Keeps the face column of the old row and replaces what follows. The padding is applied again
  // so that a short row still puts the font at its column.
  std::u16string row = Row(list, p).substr(0, kDlgSubstFaceChars);
  row.resize(kDlgSubstFaceChars, u' ');
  row += kSeparator;
  row += Row(fonts, chosen).substr(0, kDlgFontNameChars);
  // A list box cannot change a row's text in place. Inserting at p pushes the old row to p + 1,
  // where it is deleted: with p = 4 the new row is 4 and the old one goes from 5. LB_INSERTSTRING
  // does not sort, so the order holds, and the selection is then set again.
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(p),
               reinterpret_cast<LPARAM>(row.c_str()));
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(p + 1), 0);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(p), 0);
  // Must follow the row change, because the table is built from the list's text.
  DlgStoreFontSubstTable(ctx, list);
  TellSheet(page);
}

// One text of an owner-drawn row: vertically centred, clipped, opaque.
void DrawColumn(HDC dc, const RECT& box, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // A box 16 high with text 12 high starts the text 2 below the top. Taller text gives a negative
  // offset and is clipped to the box.
  const int y = box.top + ((box.bottom - box.top) - size.cy) / 2;
  ExtTextOutW(dc, box.left + 2, y, ETO_CLIPPED | ETO_OPAQUE, &box, text.c_str(),
              static_cast<UINT>(text.size()), nullptr);
}

int DrawRow(const StgControlDef* control, LPARAM lparam, bool two_columns) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (item == nullptr || item->CtlID != control->control_id) return 0;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  const bool focus = (item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0;
  // An empty list reports item -1 and gets no text, only the focus rectangle.
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0 &&
      static_cast<int>(item->itemID) >= 0) {
    const bool greyed = item->hwndItem != nullptr && IsWindowEnabled(item->hwndItem) == FALSE;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // Greyed is tested before selected, so a disabled list shows no highlight.
    const int back = greyed ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    const int fore = greyed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    SetBkColor(dc, GetSysColor(back));
    SetTextColor(dc, GetSysColor(fore));
    const std::u16string row = Row(item->hwndItem, static_cast<int>(item->itemID));
    if (two_columns) {
      // For a row from 0 to 200, middle is 100: the left box ends before 99, the dividing line is
      // at 99 and the right box starts at 100.
      const LONG middle = r.left + (r.right - r.left) / 2;
      DrawColumn(dc, RECT{r.left, r.top, middle - 1, r.bottom}, row.substr(0, kDlgFontNameChars));
      DrawColumn(dc, RECT{middle, r.top, r.right, r.bottom}, DlgSubstRowFont(row));
      MoveToEx(dc, middle - 1, r.top, nullptr);
      LineTo(dc, middle - 1, r.bottom);
    } else {
      DrawColumn(dc, r, row.substr(0, kDlgFontNameChars));
    }
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.right, r.bottom - 1);
  }
  // DrawFocusRect works by XOR, so a second call on the same rectangle erases it. That is why a
  // bare focus change draws too, even when the row has just lost the focus.
  if (focus) DrawFocusRect(dc, &r);
  return 1;
}

// A name into a table half: 32 units, terminated only when shorter.
void CopyName(WCHAR (&half)[kEnvFontNameChars], const std::u16string& name) {
  // No terminator is written; a shorter name ends properly only because the table block comes
  // zeroed from StgAllocZero.
  std::copy_n(name.begin(), std::min(name.size(), kEnvFontNameChars), half);
}

}  // namespace

int DlgFontSubstModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  if (ctx == nullptr || page == nullptr) return 0;
  if (page->id != kDlgTtfPage && page->id != kDlgUserTtfPage) return 0;
  return DlgFontSubstControl(ctx, page, control, message, wparam, lparam);
}

int DlgFontSubstControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam) {
  if (ctx == nullptr || page == nullptr || control == nullptr) return 0;
  HWND window = control->window != nullptr ? control->window : Item(page, control->control_id);
  switch (control->control_id) {
    case kDlgSubstList:
      if (window == nullptr) return 0;
      if (message == WM_INITDIALOG) {
        FillSubstList(ctx, page, window);
        return 1;
      }
      if (OwnCommand(control, message, wparam) && HIWORD(wparam) == LBN_SELCHANGE) {
        OnSubstSelected(page, window);
        return 1;
      }
      if (message == WM_DRAWITEM) return DrawRow(control, lparam, true);
      return 0;
    case kDlgPrinterFontList:
      if (window == nullptr) return 0;
      if (message == WM_INITDIALOG) {
        FillPrinterFonts(ctx, window);
        return 1;
      }
      if (OwnCommand(control, message, wparam) && HIWORD(wparam) == LBN_SELCHANGE) {
        OnPrinterFontSelected(ctx, page, window);
        return 1;
      }
      if (message == WM_DRAWITEM) return DrawRow(control, lparam, false);
      return 0;
    case kDlgTtfDefaultButton:
      if (!OwnCommand(control, message, wparam)) return 0;
      // The table is cleared before the list is filled again, so that the rows do not show the old
      // substitutes.
      UiSetFontSubstTable(ctx, 0, nullptr);
      if (HWND list = Item(page, kDlgSubstList)) FillSubstList(ctx, page, list);
      TellSheet(page);
      UiRefreshPage(ctx, page, 1);
      return 1;
    default:
      return 0;
  }
}

std::u16string DlgFormatSubstRow(StgContext* ctx, const std::u16string& face) {
  std::u16string row = face.substr(0, kDlgSubstFaceChars);
  WCHAR font[kDlgFontNameChars + 1] = {};
  // The lookup comes before the padding, so it gets the face without added blanks, though already
  // cut to kDlgSubstFaceChars.
  UiGetFontSubstitute(ctx, row.c_str(), font, std::size(font));
  row.resize(kDlgSubstFaceChars, u' ');
  row += kSeparator;
  row += font;
  return row;
}

std::u16string DlgSubstRowFace(const std::u16string& row) {
  std::u16string face = row.substr(0, kDlgFontNameChars);
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  face.erase(face.find_last_not_of(u' ') + 1);
  return face;
}

std::u16string DlgSubstRowFont(const std::u16string& row) {
  if (row.size() <= kDlgSubstFontColumn) return {};
  return row.substr(kDlgSubstFontColumn, kDlgFontNameChars);
}

BOOL DlgStoreFontSubstTable(StgContext* ctx, HWND list) {
  if (ctx == nullptr || list == nullptr) return FALSE;
  WCHAR first[kDlgFontNameChars + 1] = {};
  UiGetPrinterFontName(ctx, 0, first, std::size(first));
  std::vector<std::u16string> rows;
  for (int i = 0, n = Count(list); i < n; ++i) {
    std::u16string row = Row(list, i);
    // The printer's font 0 counts as the default, and rows that map to it get no entry. Of three
    // rows with two on that font, the table holds one.
    if (DlgSubstRowFont(row) != first) rows.push_back(std::move(row));
  }
  // One entry's room at least: an empty table is a table too.
  auto* table = static_cast<EnvFontSubstPair*>(
      StgAllocZero(std::max<size_t>(rows.size(), 1) * sizeof(EnvFontSubstPair)));
  if (table == nullptr) {
    OutputDebugStringW(u"TAVOUI: no memory for the font substitution table; it is kept\n");
    return FALSE;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    CopyName(table[i].truetype, DlgSubstRowFace(rows[i]));
    CopyName(table[i].device, DlgSubstRowFont(rows[i]));
  }
  return UiSetFontSubstTable(ctx, static_cast<int>(rows.size()), table);
}
