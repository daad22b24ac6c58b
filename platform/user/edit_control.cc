// The EDIT class: one line (or CR LF lines with ES_MULTILINE) of text with
// a selection whose moving end is the caret.
//
// Typing (WM_CHAR) replaces the selection at the caret; Backspace and
// Delete remove the selection or the character beside the caret; Home, End
// and the arrows move the caret (with Shift they stretch the selection).
// Ctrl+A selects everything, Ctrl+C copies, Ctrl+X cuts and Ctrl+V pastes
// through the clipboard (clipboard.h); a password edit copies and cuts
// nothing; a read-only one takes no typing, cutting or pasting. A paste
// into a one-line edit keeps the first line.
//
// The limit (30000 characters until EM_LIMITTEXT) bounds what the user and
// EM_REPLACESEL add, not WM_SETTEXT: an insertion the limit cuts is cut to
// fit and the parent gets EN_MAXTEXT first. A change by the user, by
// EM_REPLACESEL or by WM_SETTEXT then tells EN_UPDATE and EN_CHANGE, in that
// order. A password edit zeroes its text's old buffers as it changes and
// when it is destroyed. A click puts the caret by a fixed advance of kBaseUnitX pixels a
// character and kLineHeight a line (there are no glyph metrics here).
#include <algorithm>

#include "platform/base/wstr.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_common.h"
#include "platform/user/dialog_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr size_t kNoLimitSingle = 0x7FFFFFFE;
constexpr size_t kNoLimitMulti = 0xFFFFFFFF;
// The mark a password edit shows unless told otherwise.
constexpr char16_t kDefaultPasswordChar = 0x25CF;
constexpr int VK_INSERT = 0x2D;

struct EditState : ControlState {
  size_t limit = kDefaultLimit;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end
  char16_t password = 0;
  bool modified = false;
};

EditState* S(WindowRecord* w) { return ControlStateOf<EditState>(w); }

// A password edit's text leaves no copy behind: the old buffer is zeroed
// before it is given up.
void Wipe(std::u16string& text) {
  volatile char16_t* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

void SetText(WindowRecord* w, std::u16string next) {
  if (w->style & ES_PASSWORD) Wipe(w->text);
  w->text = std::move(next);
}
size_t SelStart(const EditState* s) { return std::min(s->anchor, s->caret); }
size_t SelEnd(const EditState* s) { return std::max(s->anchor, s->caret); }
bool Multi(const WindowRecord* w) { return (w->style & ES_MULTILINE) != 0; }

// Tells the parent about a change; false when the edit is gone after.
bool Changed(HWND edit) {
  NotifyCommand(edit, EN_UPDATE);
  if (!Alive(edit)) return false;
  NotifyCommand(edit, EN_CHANGE);
  return Alive(edit);
}

std::u16string Cased(const WindowRecord* w, std::u16string text) {
  if (w->style & ES_UPPERCASE)
    for (char16_t& c : text) c = WCharUpper(c);
  if (w->style & ES_LOWERCASE)
    for (char16_t& c : text) c = WCharLower(c);
  return text;
}

// Replaces the selection by `text`, cut to the limit. True when the text
// changed (and the parent was told).
bool ReplaceSelection(HWND edit, std::u16string text, bool modify) {
  WindowRecord* w = LookupAny(edit);
  if (w == nullptr) return false;
  EditState* s = S(w);
  text = Cased(w, std::move(text));
  const size_t start = SelStart(s), end = SelEnd(s);
  const size_t kept = w->text.size() - (end - start);
  const size_t room = kept >= s->limit ? 0 : s->limit - kept;
  bool cut = false;
  if (text.size() > room) {
    // A CR LF pair is never split.
    size_t n = room;
    if (n > 0 && text[n - 1] == u'\r' && n < text.size() && text[n] == u'\n') --n;
    text.resize(n);
    cut = true;
  }
  if (cut) {
    NotifyCommand(edit, EN_MAXTEXT);
    w = LookupAny(edit);
    if (w == nullptr) return false;
    s = S(w);
  }
  if (text.empty() && start == end) return false;
  std::u16string next;
  next.reserve(w->text.size() - (end - start) + text.size());  // no buffer left behind
  next.append(w->text, 0, start).append(text).append(w->text, end);
  SetText(w, std::move(next));
  s->anchor = s->caret = start + text.size();
  if (modify) s->modified = true;
  InvalidateRect(edit, nullptr, TRUE);
  return Changed(edit);
}

void Copy(WindowRecord* w) {
  EditState* s = S(w);
  if (w->style & ES_PASSWORD || SelStart(s) == SelEnd(s)) return;
  PutClipboardText(std::u16string_view(w->text).substr(SelStart(s), SelEnd(s) - SelStart(s)));
}

void Cut(HWND edit) {
  WindowRecord* w = LookupAny(edit);
  if (w->style & (ES_PASSWORD | ES_READONLY) || SelStart(S(w)) == SelEnd(S(w))) return;
  Copy(w);
  ReplaceSelection(edit, u"", true);
}

void Paste(HWND edit) {
  WindowRecord* w = LookupAny(edit);
  if (w->style & ES_READONLY) return;
  std::optional<std::u16string> text = ClipboardText();
  if (!text) return;
  if (!Multi(w)) text->resize(std::min(text->size(), text->find_first_of(u"\r\n")));
  ReplaceSelection(edit, std::move(*text), true);
}

// The caret one character to the left or right; a CR LF pair is one step.
size_t Step(const std::u16string& t, size_t at, bool right) {
  if (right) {
    if (at >= t.size()) return t.size();
    return t.compare(at, 2, u"\r\n") == 0 ? at + 2 : at + 1;
  }
  if (at == 0) return 0;
  return at >= 2 && t.compare(at - 2, 2, u"\r\n") == 0 ? at - 2 : at - 1;
}

// Line starts of a multiline text (at least one).
std::vector<size_t> LineStarts(const std::u16string& t) {
  std::vector<size_t> starts{0};
  for (size_t at = t.find(u"\r\n"); at != std::u16string::npos; at = t.find(u"\r\n", at + 2))
    starts.push_back(at + 2);
  return starts;
}

size_t LineEnd(const std::u16string& t, size_t start) {
  const size_t at = t.find(u"\r\n", start);
  return at == std::u16string::npos ? t.size() : at;
}

size_t LineOf(const std::u16string& t, size_t at) {
  const std::vector<size_t> starts = LineStarts(t);
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
         1;
}

void MoveCaret(WindowRecord* w, size_t to, bool extend) {
  EditState* s = S(w);
  s->caret = std::min(to, w->text.size());
  if (!extend) s->anchor = s->caret;
  InvalidateRect(w->handle, nullptr, FALSE);
}

void OnChar(HWND edit, char16_t c) {
  WindowRecord* w = LookupAny(edit);
  EditState* s = S(w);
  switch (c) {
    case 0x01:  // Ctrl+A
      s->anchor = 0;
      s->caret = w->text.size();
      return;
    // The clipboard keys send the clipboard messages, so a subclass that
    // filters a paste or a copy sees them as it sees the messages.
    case 0x03:  // Ctrl+C
      SendMessageW(edit, WM_COPY, 0, 0);
      return;
    case 0x16:  // Ctrl+V
      SendMessageW(edit, WM_PASTE, 0, 0);
      return;
    case 0x18:  // Ctrl+X
      SendMessageW(edit, WM_CUT, 0, 0);
      return;
  }
  if (w->style & ES_READONLY) return;
  if (c == 0x08) {
    if (SelStart(s) == SelEnd(s)) s->anchor = Step(w->text, s->caret, false);
    ReplaceSelection(edit, u"", true);
    return;
  }
  if (c == u'\r' || c == u'\n') {
    if (Multi(w)) ReplaceSelection(edit, u"\r\n", true);
    return;
  }
  if (c < 0x20 && !(c == u'\t' && Multi(w))) return;
  if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  ReplaceSelection(edit, std::u16string(1, c), true);
}

bool OnKeyDown(HWND edit, int key) {
  WindowRecord* w = LookupAny(edit);
  EditState* s = S(w);
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const std::u16string& t = w->text;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool right = key == VK_RIGHT;
      if (!shift && SelStart(s) != SelEnd(s)) {
        MoveCaret(w, right ? SelEnd(s) : SelStart(s), false);
      } else {
        MoveCaret(w, Step(t, s->caret, right), shift);
      }
      return true;
    }
    case VK_HOME:
      MoveCaret(w, Multi(w) && !ctrl ? LineStarts(t)[LineOf(t, s->caret)] : 0, shift);
      return true;
    case VK_END:
      MoveCaret(w, Multi(w) && !ctrl ? LineEnd(t, LineStarts(t)[LineOf(t, s->caret)]) : t.size(),
                shift);
      return true;
    case VK_DELETE:
      if (shift) {
        Cut(edit);
      } else if (!(w->style & ES_READONLY)) {
        if (SelStart(s) == SelEnd(s)) s->anchor = Step(t, s->caret, true);
        ReplaceSelection(edit, u"", true);
      }
      return true;
    case VK_INSERT:
      if (ctrl) SendMessageW(edit, WM_COPY, 0, 0);
      if (shift) SendMessageW(edit, WM_PASTE, 0, 0);
      return true;
  }
  return false;
}

// The character index under a client point, by the fixed advances.
size_t IndexAt(WindowRecord* w, int x, int y) {
  const std::u16string& t = w->text;
  size_t start = 0, end = t.size();
  if (Multi(w)) {
    const std::vector<size_t> starts = LineStarts(t);
    const size_t line =
        std::min(static_cast<size_t>(std::max(y, 0) / kLineHeight), starts.size() - 1);
    start = starts[line];
    end = LineEnd(t, start);
  }
  const size_t col = static_cast<size_t>((std::max(x, 0) + kBaseUnitX / 2) / kBaseUnitX);
  return std::min(start + col, end);
}

LRESULT GetSel(EditState* s, WPARAM wparam, LPARAM lparam) {
  const size_t a = SelStart(s), b = SelEnd(s);
  if (auto* p = reinterpret_cast<DWORD*>(wparam)) *p = static_cast<DWORD>(a);
  if (auto* p = reinterpret_cast<DWORD*>(lparam)) *p = static_cast<DWORD>(b);
  if (a > 0xFFFF || b > 0xFFFF) return -1;
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
}

void SetSel(WindowRecord* w, WPARAM wparam, LPARAM lparam) {
  EditState* s = S(w);
  const auto start = static_cast<int>(wparam), end = static_cast<int>(lparam);
  const size_t n = w->text.size();
  if (start < 0) {
    s->anchor = s->caret;  // no selection: the caret stays
    return;
  }
  s->anchor = std::min(static_cast<size_t>(start), n);
  s->caret = end < 0 ? n : std::min(static_cast<size_t>(end), n);
  InvalidateRect(w->handle, nullptr, FALSE);
}

LRESULT LineMessage(WindowRecord* w, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::u16string& t = w->text;
  const std::vector<size_t> starts = Multi(w) ? LineStarts(t) : std::vector<size_t>{0};
  const auto line = static_cast<int>(wparam);
  const EditState* s = S(w);
  switch (message) {
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(starts.size());
    case EM_LINEINDEX: {
      const size_t l = line < 0 ? LineOf(t, s->caret) : static_cast<size_t>(line);
      return l < starts.size() ? static_cast<LRESULT>(starts[l]) : -1;
    }
    case EM_LINEFROMCHAR:
      return static_cast<LRESULT>(
          Multi(w)
              ? LineOf(t, line < 0 ? SelStart(s) : std::min(static_cast<size_t>(line), t.size()))
              : 0);
    case EM_LINELENGTH: {
      if (line < 0) return static_cast<LRESULT>(t.size() - (SelEnd(s) - SelStart(s)));
      const size_t l = Multi(w) ? LineOf(t, std::min(static_cast<size_t>(line), t.size())) : 0;
      return static_cast<LRESULT>(LineEnd(t, starts[l]) - starts[l]);
    }
    case EM_GETLINE: {
      auto* out = reinterpret_cast<WCHAR*>(lparam);
      if (out == nullptr || line < 0 || static_cast<size_t>(line) >= starts.size()) return 0;
      const size_t cap = static_cast<WORD>(out[0]);
      const size_t from = starts[static_cast<size_t>(line)];
      const size_t n = std::min(LineEnd(t, from) - from, cap);
      std::copy_n(t.data() + from, n, out);
      return static_cast<LRESULT>(n);
    }
  }
  return 0;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(edit);
  if (w == nullptr) return 0;
  EditState* s = S(w);
  switch (message) {
    case WM_CREATE:
      if (w->style & ES_PASSWORD) s->password = kDefaultPasswordChar;
      return 0;
    case WM_NCDESTROY:
      if (w->style & ES_PASSWORD) Wipe(w->text);
      break;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* m = reinterpret_cast<const MSG*>(lparam);
      if (Multi(w)) {
        code |= DLGC_WANTALLKEYS;
        if (m != nullptr && m->message == WM_KEYDOWN &&
            (m->wParam == VK_TAB || m->wParam == VK_ESCAPE ||
             (m->wParam == VK_RETURN && !(w->style & ES_WANTRETURN))))
          code &= ~DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      SetText(w, text == nullptr ? std::u16string() : std::u16string(text));
      s->anchor = s->caret = 0;
      s->modified = false;
      InvalidateRect(edit, nullptr, TRUE);
      Changed(edit);
      return TRUE;
    }
    case WM_CHAR:
      OnChar(edit, static_cast<char16_t>(wparam));
      return 0;
    case WM_KEYDOWN:
      if (OnKeyDown(edit, static_cast<int>(wparam))) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(edit);
      if (WindowRecord* again = LookupAny(edit))
        MoveCaret(again, IndexAt(again, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)),
                  (wparam & MK_SHIFT) != 0);
      return 0;
    case WM_SETFOCUS:
      NotifyCommand(edit, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyCommand(edit, EN_KILLFOCUS);
      return 0;
    case WM_COPY:
      Copy(w);
      return 0;
    case WM_CUT:
      Cut(edit);
      return 0;
    case WM_PASTE:
      Paste(edit);
      return 0;
    case WM_CLEAR:
      if (!(w->style & ES_READONLY)) ReplaceSelection(edit, u"", true);
      return 0;
    case WM_PAINT:
      CtlColor(edit, (w->style & ES_READONLY) || (w->style & WS_DISABLED) ? WM_CTLCOLORSTATIC
                                                                          : WM_CTLCOLOREDIT);
      break;
    case EM_GETSEL:
      return GetSel(s, wparam, lparam);
    case EM_SETSEL:
      SetSel(w, wparam, lparam);
      return 0;
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      ReplaceSelection(edit, text == nullptr ? std::u16string() : std::u16string(text), false);
      return 0;
    }
    case EM_LIMITTEXT:
      s->limit = wparam != 0 ? static_cast<size_t>(static_cast<DWORD>(wparam))
                 : Multi(w)  ? kNoLimitMulti
                             : kNoLimitSingle;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_SETPASSWORDCHAR:
      s->password = static_cast<char16_t>(wparam);
      w->style = s->password != 0 ? (w->style | ES_PASSWORD) : (w->style & ~ES_PASSWORD);
      InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return s->password;
    case EM_SETREADONLY:
      w->style = wparam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
      return TRUE;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wparam != 0;
      return 0;
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETLINE:
      return LineMessage(w, message, wparam, lparam);
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(edit, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(edit, message, wparam, lparam);
}

}  // namespace platform::user
