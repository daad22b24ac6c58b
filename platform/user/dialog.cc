/*
 * Creates dialog windows from parsed templates, runs modal loops over them and turns keys into
 * focus moves and WM_COMMAND messages. CreateFromTemplate does the building for the modal and the
 * modeless entry points; DefDlgProcW then offers each message to the caller's dialog procedure
 * before it applies default behaviour. The two sides meet in a per-thread map from window to
 * DialogState: EndDialog only writes a flag and a result there, and RunModal reads them on its
 * next turn. The entry goes at WM_NCDESTROY, so RunModal takes a missing entry as a destroyed
 * dialog.
 */
#include "platform/user/dialog.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "platform/user/control_common.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// `ended` and `result` carry EndDialog's answer to RunModal, `modal` tells EndDialog to hide the
// window at once, and a def_id of 0 means that no default button is recorded.
struct DialogState {
  int template_id = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  int def_id = 0;
  HWND saved_focus = nullptr;
  HFONT font = nullptr;
};

// Being thread-local, the map knows a dialog only on the thread that made it. Map nodes do not
// move, so a DialogState pointer lasts until its entry is erased, even when more dialogs are added
// meanwhile.
std::map<HWND, DialogState>& Dialogs() {
  thread_local std::map<HWND, DialogState> dialogs;
  return dialogs;
}

// The template id of the dialog window being made, taken by its WM_NCCREATE
// so that the window is known as that dialog from its first message.
int& CreatingId() {
  thread_local int id = 0;
  return id;
}

std::vector<HWND>& Modal() {
  thread_local std::vector<HWND> modal;
  return modal;
}

// Looks up without inserting, unlike Dialogs()[dialog], which would bring back an entry for a
// window already destroyed.
DialogState* StateOf(HWND dialog) {
  auto it = Dialogs().find(dialog);
  return it == Dialogs().end() ? nullptr : &it->second;
}

DLGPROC ProcOf(HWND dialog) {
  return reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
}

// True for messages whose dialog-procedure result is the message's result
// rather than a "handled" flag.
bool DirectResult(UINT message) {
  return message == WM_INITDIALOG || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC ||
         message == WM_CTLCOLORBTN || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ||
         message == WM_CTLCOLORSCROLLBAR;
}

// The control's own state: a dialog still hidden has its tab stops all the same.
bool Usable(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(w); }

// Takes the direct children in z-order, without grandchildren. The tab and group searches walk
// this order, and GetDlgItem uses it to choose between duplicate ids.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(c);
  return out;
}

LONG Style(HWND w) { return GetWindowLongW(w, GWL_STYLE); }

// Check boxes and radio buttons share the BUTTON class, so the type bits decide.
bool IsPushButton(HWND w) {
  if (ClassNameOf(w) != "BUTTON") return false;
  const DWORD type = static_cast<DWORD>(Style(w)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

// Loads and reads a template resource; nullopt with the last error set.
std::optional<DialogTemplate> LoadTemplate(HINSTANCE instance, LPCWSTR name) {
  HRSRC res = FindResourceW(instance, name, RT_DIALOG);
  if (res == nullptr) return std::nullopt;
  HGLOBAL data = LoadResource(instance, res);
  const DWORD size = SizeofResource(instance, res);
  const void* bytes = LockResource(data);
  if (bytes == nullptr && size != 0) return std::nullopt;
  std::string why;
  auto d =
      ReadDialogTemplate(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size), &why);
  if (!d) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return d;
}

// Focus as the dialog manager gives it: an edit's whole text is selected.
void DialogFocus(HWND control) {
  SetFocus(control);
  // Taking the focus runs handlers that may destroy the control, hence the IsWindow test.
  if (IsWindow(control) && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
    SendMessageW(control, EM_SETSEL, 0, -1);
}

// Packs the message as a control's own notification: id in the low word, code in the high word.
// With no control of that id the handle is null but the command still goes out, so Escape works in
// a dialog without a Cancel button.
void Command(HWND dialog, int id, WORD code) {
  SendMessageW(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), code),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Gives null if the dialog cannot be built or is destroyed on the way. The system classes must be
// registered already; the public entry points call EnsureSystemClasses first.
HWND CreateFromTemplate(const DialogTemplate& t, int id, HINSTANCE instance, HWND parent,
                        DLGPROC proc, LPARAM param) {
  const int cx = DluToPixelsX(t.cx), cy = DluToPixelsY(t.cy);
  int x = 0, y = 0;
  RECT owner_rect;
  // A popup starts at its owner's top left corner. DS_CENTER overrides that with the middle of the
  // screen: a width of 300 on a 1024 pixel screen gives x = (1024 - 300) / 2 = 362.
  if ((t.style & WS_CHILD) == 0 && parent != nullptr && GetWindowRect(parent, &owner_rect)) {
    x = owner_rect.left;
    y = owner_rect.top;
  }
  if (t.style & DS_CENTER) {
    x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
  }
  CreatingId() = id;
  // WS_VISIBLE is held back so that the dialog is not shown before its controls exist and
  // WM_INITDIALOG has run; the ShowWindow near the end applies it.
  HWND dlg = CreateWindowExW(t.ex_style, u"#32770", t.caption.c_str(), t.style & ~WS_VISIBLE, x, y,
                             cx, cy, parent, nullptr, instance, nullptr);
  CreatingId() = 0;
  if (dlg == nullptr) return nullptr;
  // WM_NCCREATE makes an entry only for a nonzero id, so this line creates the state of a dialog
  // with id 0.
  Dialogs()[dlg].template_id = id;
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // The dialog procedure may destroy the dialog at any message below: the
  // state is looked up again after each.
  HFONT font = nullptr;
  if (!t.font_face.empty()) {
    font = DialogFont(t.font_face, t.font_size);
    // Stored here as well as by WM_SETFONT, because a dialog procedure that reports that message
    // as handled keeps DefDlgProcW from recording the font.
    Dialogs()[dlg].font = font;
    SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!IsWindow(dlg)) return nullptr;
  }
  for (const ControlTemplate& c : t.controls) {
    HWND h = CreateWindowExW(
        c.ex_style | WS_EX_NOPARENTNOTIFY, c.class_name.c_str(), c.text.c_str(), c.style,
        DluToPixelsX(c.x), DluToPixelsY(c.y), DluToPixelsX(c.cx), DluToPixelsY(c.cy), dlg,
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(c.id)), instance, nullptr);
    if (!IsWindow(dlg)) return nullptr;
    if (h == nullptr) {
      if (t.style & DS_NOFAILCREATE) continue;
      // Kept aside because destroying the half-built dialog runs more code that could change the
      // last error.
      const DWORD error = GetLastError();
      DestroyWindow(dlg);
      SetLastError(error);
      return nullptr;
    }
    if (font != nullptr) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!c.items.empty() || c.range) ApplyFixture(h, c.items, c.range);
    if (!IsWindow(dlg)) return nullptr;
    DialogState* now = StateOf(dlg);
    if (now == nullptr) return nullptr;
    // The first default push button in template order wins; later ones leave def_id alone.
    if (IsPushButton(h) && (static_cast<DWORD>(Style(h)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
        now->def_id == 0)
      now->def_id = c.id;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (!IsWindow(dlg)) return nullptr;
  // Without a procedure the answer counts as TRUE, so the first tab stop gets the focus. An answer
  // of 0 leaves the focus where the procedure put it.
  const LRESULT focus =
      proc == nullptr ? TRUE
                      : SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dlg)) return nullptr;
  if (focus && first != nullptr && IsWindow(first)) DialogFocus(first);
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return IsWindow(dlg) ? dlg : nullptr;
}

int IdOf(LPCWSTR name) {
  return IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<uintptr_t>(name)) : 0;
}

}  // namespace

HWND CreateDialogFromTemplate(const DialogTemplate& t, int id, HINSTANCE instance, HWND parent,
                              DLGPROC proc, LPARAM param) {
  EnsureSystemClasses();
  return CreateFromTemplate(t, id, instance, parent, proc, param);
}

std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE instance, LPCWSTR name) {
  return LoadTemplate(instance, name);
}

int DialogTemplateId(HWND dialog) {
  DialogState* st = StateOf(dialog);
  return st == nullptr ? 0 : st->template_id;
}

std::vector<HWND> ModalDialogs() { return Modal(); }

// Face names are compared in lower case, so "Arial" and "ARIAL" at one size share a handle.
// Entries are never removed, which keeps the numbering unique. The mutex is held across the
// provider call and is not recursive, so a provider must not call back into this function.
HFONT DialogFont(std::u16string_view face, int size) {
  static std::mutex mu;
  static std::map<std::pair<std::u16string, int>, uintptr_t>* fonts =
      new std::map<std::pair<std::u16string, int>, uintptr_t>();
  std::lock_guard<std::mutex> lock(mu);
  std::u16string key(face);
  for (char16_t& c : key) c = WCharLower(c);
  auto found = fonts->find({key, size});
  if (found != fonts->end()) return reinterpret_cast<HFONT>(found->second);
  // The drawing layer makes real fonts; without it a font is only a key.
  uintptr_t handle = 0xF0000 + 4 * fonts->size();
  // A provider that gives null leaves the numbered key in place: 0xF0000 for the first entry,
  // 0xF0004 for the second.
  if (const PaintProvider* provider = CurrentPaintProvider()) {
    if (HFONT made = provider->dialog_font(face, size)) handle = reinterpret_cast<uintptr_t>(made);
  }
  fonts->emplace(std::make_pair(key, size), handle);
  return reinterpret_cast<HFONT>(handle);
}

LRESULT CALLBACK DialogClassProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefDlgProcW(dialog, message, wparam, lparam);
}

}  // namespace platform::user

using platform::user::Dialogs;
using platform::user::StateOf;

// For ordinary messages the procedure returns a handled flag and puts the real result in
// DWLP_MSGRESULT. For those of DirectResult a nonzero return is the result itself, and zero asks
// for the default.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (DLGPROC proc = platform::user::ProcOf(dialog)) {
    // Cleared before each call, so that a procedure which handles a message without setting a
    // result answers 0 and not the value of an earlier message.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(dialog, message, wparam, lparam);
    if (!IsWindow(dialog)) return 0;
    if (platform::user::DirectResult(message)) {
      if (handled) return handled;
    } else if (handled) {
      return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
  }
  platform::user::DialogState* st = StateOf(dialog);
  switch (message) {
    // Closing is only a request: it becomes an IDCANCEL command, and the dialog stays until the
    // procedure ends or destroys it.
    case WM_CLOSE:
      platform::user::Command(dialog, IDCANCEL, BN_CLICKED);
      return 0;
    case WM_SETFONT:
      if (st != nullptr) st->font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return st == nullptr ? 0 : reinterpret_cast<LRESULT>(st->font);
    // A def_id of 7 is answered as 7 in the low word and DC_HASDEFID in the high word, which the
    // Enter key handling tests before it uses the id.
    case DM_GETDEFID:
      return st == nullptr || st->def_id == 0
                 ? 0
                 : MAKELONG(static_cast<WORD>(st->def_id), DC_HASDEFID);
    case DM_SETDEFID:
      if (st != nullptr) st->def_id = static_cast<int>(wparam);
      return TRUE;
    // The dialog passes the focus on to the control saved at the last deactivation, or to the
    // first tab stop if there is none or it is no longer a child.
    case WM_SETFOCUS:
      if (st != nullptr && st->saved_focus != nullptr && IsChild(dialog, st->saved_focus)) {
        SetFocus(st->saved_focus);
      } else if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE)) {
        SetFocus(first);
      }
      return 0;
    case WM_KILLFOCUS:
      return 0;
    case WM_ACTIVATE:
      if (st != nullptr && wparam == 0) {
        HWND f = GetFocus();
        if (f != nullptr && IsChild(dialog, f)) st->saved_focus = f;
      }
      return 0;
    // A nonzero lparam makes wparam the control's handle; otherwise wparam is a direction, and
    // nonzero means the previous tab stop.
    case WM_NEXTDLGCTL: {
      HWND target = lparam ? reinterpret_cast<HWND>(wparam)
                           : GetNextDlgTabItem(dialog, GetFocus(), wparam != 0);
      if (target != nullptr) platform::user::DialogFocus(target);
      return 0;
    }
    case WM_NCCREATE:
      if (const int id = platform::user::CreatingId(); id != 0) Dialogs()[dialog].template_id = id;
      return DefWindowProcW(dialog, message, wparam, lparam);
    // After the erase `st` dangles and must not be used.
    case WM_NCDESTROY:
      if (st != nullptr) Dialogs().erase(dialog);
      return DefWindowProcW(dialog, message, wparam, lparam);
  }
  return DefWindowProcW(dialog, message, wparam, lparam);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  platform::user::EnsureSystemClasses();
  auto t = platform::user::LoadTemplate(instance, name);
  if (!t) return nullptr;
  return platform::user::CreateFromTemplate(*t, platform::user::IdOf(name), instance, parent, proc,
                                            param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  platform::user::EnsureSystemClasses();
  auto t = platform::user::LoadTemplate(instance, name);
  if (!t) return -1;
  return platform::user::RunModal(*t, platform::user::IdOf(name), instance, owner, proc, param);
}

namespace platform::user {

std::string ResultWord(INT_PTR result) {
  return result == IDOK ? "ok" : result == IDCANCEL ? "cancel" : std::to_string(result);
}

INT_PTR DialogBoxFromPayload(std::span<const uint8_t> payload, int id, HWND owner, DLGPROC proc,
                             LPARAM param) {
  EnsureSystemClasses();
  auto t = ReadDialogTemplate(payload, nullptr);
  if (!t) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return -1;
  }
  return RunModal(*t, id, nullptr, owner, proc, param);
}

// Returns EndDialog's result, IDCANCEL if the loop ended otherwise, or -1 if the dialog could not
// be made. That failure comes before the owner is disabled and the dialog is listed, so there is
// nothing to undo.
INT_PTR RunModal(const DialogTemplate& t, int id, HINSTANCE instance, HWND owner, DLGPROC proc,
                 LPARAM param) {
  // The owner is the top-level window of the one given.
  if (owner != nullptr) owner = GetAncestor(owner, GA_ROOT);
  // An owner that was already disabled must stay so afterwards; only one that this call disables
  // is enabled again.
  const bool disable_owner = owner != nullptr && IsWindowEnabled(owner);
  HWND dlg = CreateFromTemplate(t, id, instance, owner, proc, param);
  if (dlg == nullptr) return -1;
  DialogState* st = StateOf(dlg);
  st->modal = true;
  if (disable_owner) EnableWindow(owner, FALSE);
  // The run shows the outermost dialog itself; those it opens are events.
  // A property sheet's frame has no template: its events name the page it
  // opens on, as its opener names it.
  const bool nested = !Modal().empty();
  Modal().push_back(dlg);
  int event_id = id;
  if (HWND page = event_id == 0 ? SheetCurrentPage(dlg) : nullptr)
    event_id = DialogTemplateId(page);
  if (nested) RecordEvent("opened " + std::to_string(event_id) + " " + NameOfId(event_id));
  // EndDialog may have been called during WM_INITDIALOG. The dialog is then not shown here, and
  // the loop leaves with that result before it waits for a message.
  if (!st->ended) ShowWindow(dlg, SW_SHOWNORMAL);
  INT_PTR result = IDCANCEL;
  for (;;) {
    // Looked up anew each turn because the message just dispatched may have destroyed the dialog
    // and its state.
    st = StateOf(dlg);
    if (st == nullptr) break;  // destroyed under the loop: a cancel
    if (st->ended) {
      result = st->result;
      break;
    }
    MSG msg;
    if (!ModalGetMessage(&msg)) break;  // unwinds with IDCANCEL
    // Messages for the dialog and its controls are dispatched inside IsDialogMessageW, so only
    // those for other windows reach the two calls below.
    if (!IsDialogMessageW(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  std::erase(Modal(), dlg);
  // Enabled before the dialog is destroyed, so that the owner can become active again when the
  // dialog goes.
  if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (nested)
    RecordEvent("closed " + std::to_string(event_id) + " " + NameOfId(event_id) + " " +
                ResultWord(result));
  return result;
}

}  // namespace platform::user

// Does not leave the loop by itself: RunModal sees the flag once the current handler returns. If
// called again before that, the later result replaces the earlier one. A modeless dialog just gets
// the flag and is neither hidden nor destroyed.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  platform::user::DialogState* st = StateOf(dialog);
  if (st == nullptr || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  st->ended = true;
  st->result = result;
  if (st->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Steps around the usable tab stops in a ring. With stops A, B and C, the one after C is index (2
// + 1) % 3 = 0, A, and the one before A is (0 + 3 - 1) % 3 = 2, C. A null or foreign control gives
// the first stop, or the last when going back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c : platform::user::Children(dialog))
    if ((platform::user::Style(c) & WS_TABSTOP) && platform::user::Usable(c)) stops.push_back(c);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  if (control == nullptr || it == stops.end()) {
    if (control == nullptr || !IsChild(dialog, control))
      return previous ? stops.back() : stops.front();
    // A control that is no tab stop: go from its place in the z-order.
    const std::vector<HWND> all = platform::user::Children(dialog);
    const auto at = std::find(all.begin(), all.end(), control) - all.begin();
    for (size_t k = 1; k <= all.size(); ++k) {
      const size_t i = previous ? (at + all.size() - k) % all.size() : (at + k) % all.size();
      if (std::find(stops.begin(), stops.end(), all[i]) != stops.end()) return all[i];
    }
    return nullptr;
  }
  const size_t i = static_cast<size_t>(it - stops.begin());
  return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

// Skips hidden and disabled controls. Returns `control` itself if no other one in the group is
// usable, and null if it is not a direct child of the dialog.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> all = platform::user::Children(dialog);
  auto it = std::find(all.begin(), all.end(), control);
  if (it == all.end()) return nullptr;
  // The group: from the nearest WS_GROUP control at or before this one up
  // to the next WS_GROUP control.
  size_t start = static_cast<size_t>(it - all.begin());
  while (start > 0 && !(platform::user::Style(all[start]) & WS_GROUP)) --start;
  size_t end = static_cast<size_t>(it - all.begin()) + 1;
  while (end < all.size() && !(platform::user::Style(all[end]) & WS_GROUP)) ++end;
  // Positions are taken relative to the group. For a group at 3 to 5 and a control at 5, n is 3
  // and at is 2, so the next is 3 + (2 + 1) % 3 = 3, the group's first.
  const size_t n = end - start, at = static_cast<size_t>(it - all.begin()) - start;
  for (size_t k = 1; k < n; ++k) {
    const size_t i = start + (previous ? (at + n - k) % n : (at + k) % n);
    if (platform::user::Usable(all[i])) return all[i];
  }
  return control;
}

// Returns FALSE only for messages that are not for this dialog, which the caller must dispatch
// itself. A key acted on returns before TranslateMessage, so no WM_CHAR follows from it; a `break`
// in the inner switch leads to ordinary dispatch instead.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr ||
      (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
    return FALSE;
  if (msg->message == WM_KEYDOWN) {
    const LRESULT code =
        SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const int key = static_cast<int>(msg->wParam);
    const HWND focus = GetFocus();
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (key) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0))
            platform::user::DialogFocus(next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          if (focus == nullptr || !IsChild(dialog, focus)) return TRUE;
          HWND next = GetNextDlgGroupItem(dialog, focus, key == VK_LEFT || key == VK_UP);
          // GetNextDlgGroupItem gives the same control back when there is nowhere to move; without
          // this test an arrow key would then click a lone radio button.
          if (next != nullptr && next != focus) {
            SetFocus(next);
            if (platform::user::ClassNameOf(next) == "BUTTON" &&
                (static_cast<DWORD>(platform::user::Style(next)) & BS_TYPEMASK) ==
                    BS_AUTORADIOBUTTON)
              SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id = IDOK;
          if (focus != nullptr && IsChild(dialog, focus) && platform::user::IsPushButton(focus)) {
            id = GetDlgCtrlID(focus);
          } else if (const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                     HIWORD(def) == DC_HASDEFID) {
            id = LOWORD(def);
          }
          HWND button = GetDlgItem(dialog, id);
          // A disabled button blocks its command but a missing one does not, so Enter still sends
          // IDOK in a dialog without an OK button.
          if (button == nullptr || IsWindowEnabled(button))
            platform::user::Command(dialog, id, BN_CLICKED);
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND button = GetDlgItem(dialog, IDCANCEL);
          if (button == nullptr || IsWindowEnabled(button))
            platform::user::Command(dialog, IDCANCEL, BN_CLICKED);
          return TRUE;
        }
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Compares ids as 16-bit values, so -1 finds a control with id 65535. If several children share an
// id, the first in z-order is returned.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c : platform::user::Children(dialog))
    if (GetDlgCtrlID(c) == static_cast<int>(static_cast<WORD>(id))) return c;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c != nullptr && SetWindowTextW(c, text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR out, int count) {
  HWND c = GetDlgItem(dialog, id);
  if (c == nullptr) {
    if (out != nullptr && count > 0) out[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, out, count));
}

// The flag changes how the same bits are written: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" when not.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  const std::string text =
      is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  const std::u16string wide = Utf8ToUtf16(text);
  return SetDlgItemTextW(dialog, id, wide.c_str());
}

// Takes leading spaces, a minus sign if signed, then digits only; anything else gives 0 with *ok
// FALSE. Callers need `ok` to tell that from a real 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
  if (ok != nullptr) *ok = FALSE;
  WCHAR buf[32];
  if (GetDlgItemTextW(dialog, id, buf, 32) == 0) return 0;
  std::u16string_view s(buf);
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  bool negative = false;
  if (is_signed && !s.empty() && s.front() == u'-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
    // Checking after each digit keeps v far below the int64_t limit. The signed bound lets
    // 2147483648 through because it is valid after a minus sign; without one, the test after the
    // loop refuses it.
    if (v > (is_signed ? 0x80000000LL : 0xFFFFFFFFLL)) return 0;
  }
  if (is_signed && !negative && v > 0x7FFFFFFF) return 0;
  if (ok != nullptr) *ok = TRUE;
  return static_cast<UINT>(negative ? -v : v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dialog, id);
  return c == nullptr ? 0 : SendMessageW(c, message, wparam, lparam);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (c == nullptr) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c == nullptr ? 0 : static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0));
}

// Both ends are included and gaps in the ids are skipped. If `check` is outside the range, every
// button found is unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (int id = first; id <= last; ++id) {
    HWND c = GetDlgItem(dialog, id);
    if (c == nullptr) continue;
    found = true;
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return found ? TRUE : FALSE;
}
