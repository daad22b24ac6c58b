// The COMBOBOX class: a selection field over a list (list_model.h) that
// drops down below it. CBS_DROPDOWNLIST shows the selected item in the
// field; CBS_DROPDOWN (and CBS_SIMPLE) has an EDIT child, id kComboEditId,
// whose EN_ changes the combo passes on as CBN_EDITUPDATE, CBN_EDITCHANGE,
// CBN_SETFOCUS and CBN_KILLFOCUS.
//
// The window made with height H becomes a field kLineHeight + 8 pixels high
// (or the owner's WM_MEASUREITEM answer for the field, item -1, plus 6); the
// dropped list fills the rest of H below it (CB_GETDROPPEDCONTROLRECT).
//
// The user's choice: a click on the field (of a drop-down combo, on its
// button, the right kComboButtonWidth pixels) or F4 drops the list (CBN_DROPDOWN,
// the combo takes the capture); a click on an item, or Enter after the
// arrows, chooses it: CBN_SELCHANGE when the selection changed, then
// CBN_CLOSEUP and CBN_SELENDOK. A click elsewhere, Escape or losing the
// focus closes it with CBN_CLOSEUP and CBN_SELENDCANCEL, back at the
// selection it had when it dropped. The arrows on a closed list move the
// selection with CBN_SELCHANGE. The CB_ messages tell nothing, except
// CB_SHOWDROPDOWN, which drops and closes as the user does. A cue
// (CB_SETCUEBANNER) is what an empty drop-down list's field shows.
#include <algorithm>
#include <string>

#include "platform/user/combo_cue.h"
#include "platform/user/control_common.h"
#include "platform/user/list_model.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

constexpr int kFieldBorder = 6;
constexpr int VK_F4 = 0x73;

struct ComboState : ControlState {
  ListModel model;
  int field_height = kLineHeight + 2 + kFieldBorder;
  int dropped_height = 0;  // the whole height asked for, field and list
  bool dropped = false;
  bool opening = false;  // the button press that dropped the list is still down
  int sel_at_drop = -1;
  HWND edit = nullptr;
  bool setting_edit = false;  // the combo itself writes the edit's text
  bool focused = false;
  std::u16string cue;  // shown greyed in an empty field
};

DWORD Kind(const WindowRecord* w) { return w->style & 3; }

int ListHeight(const ComboState* s) { return std::max(s->dropped_height - s->field_height, 0); }

void SetEditText(ComboState* s, const std::u16string& text) {
  if (s->edit == nullptr || !IsWindow(s->edit)) return;
  s->setting_edit = true;
  SetWindowTextW(s->edit, text.c_str());
  SendMessageW(s->edit, EM_SETSEL, 0, -1);
  s->setting_edit = false;
}

// Selects silently and shows the item in the edit.
void SetSelection(ComboState* s, int index) {
  if (!s->model.Valid(index)) index = -1;
  if (index == -1) {
    s->model.SetSelection(-1, ListHeight(s));
  } else {
    s->model.SetSelection(index, ListHeight(s));
  }
  if (s->model.has_strings())
    SetEditText(s, index >= 0 ? s->model.item(index).text : std::u16string());
}

void Drop(HWND combo, std::shared_ptr<ControlState> keep) {
  auto* s = static_cast<ComboState*>(keep.get());
  if (s->dropped) return;
  NotifyCommand(combo, CBN_DROPDOWN);
  if (!Alive(combo)) return;
  s->dropped = true;
  s->sel_at_drop = s->model.selection();
  if (s->model.selection() >= 0) s->model.ScrollIntoView(s->model.selection(), ListHeight(s));
  SetCapture(combo);
  InvalidateRect(combo, nullptr, TRUE);
}

// Closes the list; `ok` when the user chose.
void Close(HWND combo, std::shared_ptr<ControlState> keep, bool ok) {
  auto* s = static_cast<ComboState*>(keep.get());
  if (!s->dropped) return;
  s->dropped = false;
  s->opening = false;
  if (!ok && s->model.selection() != s->sel_at_drop) SetSelection(s, s->sel_at_drop);
  if (GetCapture() == combo) ReleaseCapture();
  if (!Alive(combo)) return;
  InvalidateRect(combo, nullptr, TRUE);
  NotifyCommand(combo, CBN_CLOSEUP);
  if (Alive(combo)) NotifyCommand(combo, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

// The user moves the selection; CBN_SELCHANGE when it moved.
bool UserSelect(HWND combo, ComboState* s, int index) {
  if (index == s->model.selection() || !s->model.Valid(index)) return false;
  SetSelection(s, index);
  InvalidateRect(combo, nullptr, TRUE);
  NotifyCommand(combo, CBN_SELCHANGE);
  return true;
}

void Choose(HWND combo, std::shared_ptr<ControlState> keep, int index) {
  auto* s = static_cast<ComboState*>(keep.get());
  UserSelect(combo, s, index);
  if (Alive(combo)) Close(combo, keep, true);
}

void OnCreate(HWND combo, WindowRecord* w, ComboState* s) {
  ListModel& m = s->model;
  const bool fixed = (w->style & CBS_OWNERDRAWFIXED) != 0;
  const bool variable = (w->style & CBS_OWNERDRAWVARIABLE) != 0;
  m.Configure(combo, ODT_COMBOBOX, (w->style & CBS_SORT) != 0, fixed, variable,
              (w->style & CBS_HASSTRINGS) != 0 || Kind(w) != CBS_DROPDOWNLIST);
  s->dropped_height = w->rect.bottom - w->rect.top;
  if (fixed || variable) {
    s->field_height =
        static_cast<int>(MeasureItem(combo, ODT_COMBOBOX, static_cast<UINT>(-1), 0, kLineHeight)) +
        kFieldBorder;
    if (!Alive(combo)) return;
  }
  m.MeasureFixed();
  if (!Alive(combo)) return;
  w = LookupAny(combo);
  if (Kind(w) != CBS_SIMPLE) w->rect.bottom = w->rect.top + s->field_height;
  if (Kind(w) == CBS_DROPDOWN || Kind(w) == CBS_SIMPLE) {
    const int width = std::max(w->rect.right - w->rect.left - kComboButtonWidth, 0);
    s->edit = CreateWindowExW(0, u"EDIT", w->text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                              0, 0, width, s->field_height, combo,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(kComboEditId)),
                              w->instance, nullptr);
  }
}

void Paint(HWND combo, std::shared_ptr<ControlState> keep) {
  auto* s = static_cast<ComboState*>(keep.get());
  WindowRecord* w = LookupAny(combo);
  const bool simple = Kind(w) == CBS_SIMPLE;
  CtlColor(combo, (w->style & WS_DISABLED) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  if (!s->model.owner_drawn() || !Alive(combo)) return;
  RECT r{};
  GetClientRect(combo, &r);
  const int sel = s->model.selection();
  UINT state = ODS_COMBOBOXEDIT;
  if (s->focused && !s->dropped) state |= ODS_SELECTED | ODS_FOCUS;
  DrawItem(combo, ODT_COMBOBOX, static_cast<UINT>(sel), ODA_DRAWENTIRE, state,
           RECT{0, 0, r.right - kComboButtonWidth, s->field_height},
           sel >= 0 ? s->model.item(sel).data : 0);
  if (!(s->dropped || simple) || !Alive(combo)) return;
  CtlColor(combo, WM_CTLCOLORLISTBOX);
  // The list lies below the field: inside a simple combo, outside the
  // rectangle of a dropped one.
  const RECT list{0, s->field_height, r.right, s->field_height + ListHeight(s)};
  const int last =
      std::min(s->model.count(), s->model.top() + s->model.VisibleCount(ListHeight(s)));
  for (int i = s->model.top(); i < last && Alive(combo); ++i) {
    RECT item;
    if (!s->model.ItemRect(i, r.right, &item)) break;  // the owner changed the list
    if (simple) {
      item.top += s->field_height;
      item.bottom += s->field_height;
    }
    DrawItem(combo, ODT_COMBOBOX, static_cast<UINT>(i), ODA_DRAWENTIRE,
             i == s->model.selection() ? ODS_SELECTED : 0, item, s->model.item(i).data,
             simple ? nullptr : &list);
  }
}

void OnButtonDown(HWND combo, std::shared_ptr<ControlState> keep, LPARAM lparam) {
  auto* s = static_cast<ComboState*>(keep.get());
  WindowRecord* w = LookupAny(combo);
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  const int width = w->rect.right - w->rect.left;
  if (!s->dropped) {
    SetFocus(combo);
    if (!Alive(combo)) return;
    const bool on_button = Kind(w) == CBS_DROPDOWNLIST || x >= width - kComboButtonWidth;
    if (on_button && y >= 0 && y < s->field_height && x >= 0 && x < width) {
      s->opening = true;
      Drop(combo, keep);
    }
    return;
  }
  const bool in_list = x >= 0 && x < width && y >= s->field_height && y < s->dropped_height;
  if (!in_list) Close(combo, keep, false);
}

void OnButtonUp(HWND combo, std::shared_ptr<ControlState> keep, LPARAM lparam) {
  auto* s = static_cast<ComboState*>(keep.get());
  if (!s->dropped) return;
  if (s->opening) {
    s->opening = false;  // the press that dropped the list: it stays down
    return;
  }
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  WindowRecord* w = LookupAny(combo);
  if (x < 0 || x >= w->rect.right - w->rect.left || y < s->field_height) return;
  const int at = s->model.ItemAt(y - s->field_height);
  if (at >= 0) Choose(combo, keep, at);
}

bool OnKeyDown(HWND combo, std::shared_ptr<ControlState> keep, int key) {
  auto* s = static_cast<ComboState*>(keep.get());
  const int n = s->model.count(), sel = s->model.selection();
  int to = -2;
  switch (key) {
    case VK_F4:
      if (s->dropped) {
        Close(combo, keep, true);
      } else {
        Drop(combo, keep);
      }
      return true;
    case VK_RETURN:
      if (!s->dropped) return false;
      Close(combo, keep, true);
      return true;
    case VK_ESCAPE:
      if (!s->dropped) return false;
      Close(combo, keep, false);
      return true;
    case VK_UP:
    case VK_LEFT:
      to = std::max(sel - 1, 0);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      to = std::min(sel + 1, n - 1);
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    default:
      return false;
  }
  if (n > 0) UserSelect(combo, s, to);
  return true;
}

// The EN_ notes of the drop-down combo's edit, as the combo's own.
void FromEdit(HWND combo, ComboState* s, WORD code) {
  if (s->setting_edit) return;
  switch (code) {
    case EN_UPDATE:
      NotifyCommand(combo, CBN_EDITUPDATE);
      break;
    case EN_CHANGE:
      NotifyCommand(combo, CBN_EDITCHANGE);
      break;
    case EN_SETFOCUS:
      s->focused = true;
      NotifyCommand(combo, CBN_SETFOCUS);
      break;
    case EN_KILLFOCUS:
      s->focused = false;
      NotifyCommand(combo, CBN_KILLFOCUS);
      break;
  }
}

LRESULT TextMessage(HWND combo, WindowRecord* w, ComboState* s, UINT message, WPARAM wparam,
                    LPARAM lparam) {
  if (s->edit != nullptr && IsWindow(s->edit)) {
    if (message == WM_SETTEXT) {
      s->setting_edit = true;
      const LRESULT r = SendMessageW(s->edit, message, wparam, lparam);
      s->setting_edit = false;
      return r;
    }
    return SendMessageW(s->edit, message, wparam, lparam);
  }
  const int sel = s->model.selection();
  const std::u16string text =
      sel >= 0 && s->model.has_strings() ? s->model.item(sel).text : std::u16string();
  switch (message) {
    case WM_SETTEXT: {
      // A drop-down list shows only its items: the text selects one.
      const LRESULT at = s->model.Find(-1, lparam, true);
      if (at < 0) return CB_ERR;
      SetSelection(s, static_cast<int>(at));
      InvalidateRect(combo, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text.size());
    default: {
      auto* out = reinterpret_cast<WCHAR*>(lparam);
      if (out == nullptr || wparam == 0) return 0;
      const size_t n = std::min(text.size(), static_cast<size_t>(wparam - 1));
      std::copy_n(text.data(), n, out);
      out[n] = 0;
      (void)w;
      return static_cast<LRESULT>(n);
    }
  }
}

LRESULT ListMessage(HWND combo, std::shared_ptr<ControlState> keep, UINT message, WPARAM wparam,
                    LPARAM lparam) {
  auto* s = static_cast<ComboState*>(keep.get());
  ListModel& m = s->model;
  const auto index = static_cast<int>(wparam);
  const int old_sel = m.selection();
  LRESULT r = CB_ERR;
  switch (message) {
    case CB_ADDSTRING:
      r = m.Add(lparam);
      break;
    case CB_INSERTSTRING:
      r = m.Insert(index, lparam);
      break;
    case CB_DELETESTRING:
      r = m.Delete(index);
      break;
    case CB_RESETCONTENT:
      m.Reset();
      r = CB_OKAY;
      break;
    case CB_GETCOUNT:
      return m.count();
    case CB_GETCURSEL:
      return m.selection();
    case CB_SETCURSEL:
      // An index outside clears the selection (unlike a list box).
      SetSelection(s, index);
      InvalidateRect(combo, nullptr, TRUE);
      return m.Valid(index) ? index : CB_ERR;
    case CB_SELECTSTRING:
      r = m.Find(index, lparam, false);
      if (r >= 0) SetSelection(s, static_cast<int>(r));
      break;
    case CB_GETLBTEXT:
      return m.GetText(index, reinterpret_cast<LPWSTR>(lparam));
    case CB_GETLBTEXTLEN:
      return m.GetTextLength(index);
    case CB_GETITEMDATA:
      return m.GetData(index);
    case CB_SETITEMDATA:
      return m.SetData(index, static_cast<ULONG_PTR>(lparam));
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return m.Find(index, lparam, message == CB_FINDSTRINGEXACT);
    case CB_GETTOPINDEX:
      return m.top();
    case CB_SETTOPINDEX:
      return m.SetTop(index);
  }
  if (!Alive(combo)) return r;
  // A deleted or cleared selection leaves the field empty.
  if (old_sel >= 0 && m.selection() < 0 && message != CB_SELECTSTRING) SetSelection(s, -1);
  InvalidateRect(combo, nullptr, TRUE);
  return r;
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(combo);
  if (w == nullptr) return 0;
  ComboState* s = ControlStateOf<ComboState>(w);
  std::shared_ptr<ControlState> keep = w->control;  // alive through the parent's answers
  switch (message) {
    case WM_CREATE:
      OnCreate(combo, w, s);
      return 0;
    case WM_DESTROY:
      s->model.Reset();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_PAINT:
      Paint(combo, keep);
      if (!Alive(combo)) return 0;
      break;
    case WM_SETFOCUS:
      if (s->edit != nullptr && IsWindow(s->edit)) {
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(combo, nullptr, FALSE);
      NotifyCommand(combo, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Close(combo, keep, false);
      if (s->edit != nullptr || !Alive(combo)) return 0;
      s->focused = false;
      InvalidateRect(combo, nullptr, FALSE);
      NotifyCommand(combo, CBN_KILLFOCUS);
      return 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lparam) == s->edit && s->edit != nullptr)
        FromEdit(combo, s, HIWORD(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(combo, keep, lparam);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(combo, keep, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      if (s->dropped && reinterpret_cast<HWND>(lparam) != combo) Close(combo, keep, false);
      return 0;
    case WM_KEYDOWN:
      if (OnKeyDown(combo, keep, static_cast<int>(wparam))) return 0;
      break;
    case WM_CHAR:
      if (s->edit != nullptr) return SendMessageW(s->edit, message, wparam, lparam);
      if (wparam >= 0x20 && s->model.has_strings()) {
        const char16_t c[2] = {static_cast<char16_t>(wparam), 0};
        const LRESULT at = s->model.Find(s->model.selection(), reinterpret_cast<LPARAM>(c), false);
        if (at >= 0) UserSelect(combo, s, static_cast<int>(at));
      }
      return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return TextMessage(combo, w, s, message, wparam, lparam);
    case CB_SHOWDROPDOWN:
      if (wparam) {
        Drop(combo, keep);
      } else {
        Close(combo, keep, true);
      }
      return TRUE;
    case CB_SETCUEBANNER:
      s->cue = lparam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lparam)) : u"";
      InvalidateRect(combo, nullptr, TRUE);
      return 1;
    case CB_GETCUEBANNER: {
      auto* out = reinterpret_cast<WCHAR*>(wparam);
      if (s->cue.empty() || out == nullptr || lparam <= 0) return 0;
      const size_t n = std::min(s->cue.size(), static_cast<size_t>(lparam) - 1);
      std::copy_n(s->cue.data(), n, out);
      out[n] = 0;
      return 1;
    }
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* out = reinterpret_cast<RECT*>(lparam);
      if (out == nullptr) return CB_ERR;
      GetWindowRect(combo, out);
      out->bottom = out->top + std::max(s->dropped_height, s->field_height);
      return TRUE;
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(wparam) == -1) return s->field_height - kFieldBorder;
      return s->model.ItemHeight(static_cast<int>(wparam));
    case CB_SETITEMHEIGHT:
      if (static_cast<int>(wparam) == -1) {
        if (lparam <= 0 || lparam > 255) return CB_ERR;
        s->field_height = static_cast<int>(lparam) + kFieldBorder;
        w->rect.bottom = w->rect.top + s->field_height;
        return CB_OKAY;
      }
      return s->model.SetItemHeight(static_cast<int>(wparam), lparam);
    case CB_GETEDITSEL:
    case CB_SETEDITSEL:
    case CB_LIMITTEXT:
      if (s->edit == nullptr) return message == CB_LIMITTEXT ? TRUE : CB_ERR;
      if (message == CB_GETEDITSEL) return SendMessageW(s->edit, EM_GETSEL, wparam, lparam);
      if (message == CB_LIMITTEXT) return SendMessageW(s->edit, EM_LIMITTEXT, wparam, 0) + TRUE;
      SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lparam))),
                   static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lparam))));
      return TRUE;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (s->edit != nullptr) SendMessageW(s->edit, WM_SETFONT, wparam, lparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    default:
      if (message >= CB_GETEDITSEL && message <= CB_SETTOPINDEX)
        return ListMessage(combo, keep, message, wparam, lparam);
  }
  return DefWindowProcW(combo, message, wparam, lparam);
}

std::u16string ComboCue(HWND combo) {
  std::u16string cue(kMaxCueLength + 1, u'\0');
  if (SendMessageW(combo, CB_GETCUEBANNER, reinterpret_cast<WPARAM>(cue.data()),
                   static_cast<LPARAM>(cue.size())) == 0)
    return u"";
  cue.resize(std::char_traits<char16_t>::length(cue.c_str()));
  return cue;
}

}  // namespace platform::user
