/*
 * Hosts controls under a parent window that writes down what they send it, so a test can drive a
 * control and then check its messages. Make creates a control under that parent, ClickAt and Key
 * post input and pump the queue, and Parent answers whatever arrives. Commands, notifications,
 * scrolls and item deletions become text notes that Take hands over; drawing, measuring and colour
 * requests go to the shared globals. SetUp resets all of these, and a test sets g_measure_height
 * or g_notify_answer afterwards to change Parent's replies.
 */
#include "tests/platform/user/control_fixture.h"

#include "platform/user/clipboard.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace tavo_test {

std::vector<Drawn> g_drawn;
std::vector<std::string> g_colors;
std::vector<MEASUREITEMSTRUCT> g_measured;
UINT g_measure_height = 0;
LRESULT g_notify_answer = 0;

namespace {

std::vector<std::string> g_notes;

LRESULT CALLBACK Parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_COMMAND: {
      // For a control's WM_COMMAND, lp is its window, and wp packs the id in the low word and the
      // notification code in the high word. The class is looked up because the code's name depends
      // on it.
      const std::string cls = platform::user::ClassNameOf(reinterpret_cast<HWND>(lp));
      g_notes.push_back(std::to_string(LOWORD(wp)) + " " +
                        platform::user::NotificationName(cls, HIWORD(wp)));
      return 0;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      g_notes.push_back(std::to_string(hdr->idFrom) + " " +
                        platform::user::NotifyCodeName(hdr->code));
      return g_notify_answer;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const std::string cls = platform::user::ClassNameOf(reinterpret_cast<HWND>(lp));
      g_notes.push_back(platform::user::MessageName(m) + " " +
                        platform::user::ScrollCodeName(cls, LOWORD(wp)) + " " +
                        std::to_string(HIWORD(wp)));
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Copied before the height is changed, so the record shows what the control proposed. A
      // g_measure_height of 0 leaves that proposal standing.
      g_measured.push_back(*mi);
      if (g_measure_height != 0) mi->itemHeight = g_measure_height;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // The last field records whether the control sent no device context.
      g_drawn.push_back({d->CtlType, d->CtlID, d->itemID, d->itemAction, d->itemState, d->rcItem,
                         d->itemData, d->hDC == nullptr});
      return TRUE;
    }
    case WM_DELETEITEM: {
      const auto* d = reinterpret_cast<const DELETEITEMSTRUCT*>(lp);
      g_notes.push_back("delete " + std::to_string(d->itemID) + " data " +
                        std::to_string(d->itemData));
      return TRUE;
    }
    case WM_COMPAREITEM: {
      const auto* c = reinterpret_cast<const COMPAREITEMSTRUCT*>(lp);
      // Orders items by their data as a three-way result: 3 against 7 gives -1, 7 against 3 gives
      // 1, and equal values give 0.
      return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
      g_colors.push_back(platform::user::MessageName(m));
      return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

void ControlTest::SetUp() {
  // Cleared before the window is created, because CreateWindowExW already sends messages to
  // Parent.
  g_notes.clear();
  g_drawn.clear();
  g_colors.clear();
  g_measured.clear();
  g_measure_height = 0;
  g_notify_answer = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Parent;
  wc.lpszClassName = u"ControlParent";
  RegisterClassW(&wc);
  parent_ = CreateWindowExW(0, u"ControlParent", u"p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                            nullptr, nullptr, nullptr, nullptr);
}

void ControlTest::TearDown() {
  UserTest::TearDown();
  platform::user::ResetClipboard();
  // Win32 refuses to unregister a class that still has windows, so this comes last.
  UnregisterClassW(u"ControlParent", nullptr);
}

HWND ControlTest::Make(const char16_t* cls, DWORD style, int x, int y, int w, int h,
                       const char16_t* text, int id) {
  // For a child window the menu argument carries the control's id, the number Parent later writes
  // into its notes.
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}

std::vector<std::string> ControlTest::Take() {
  std::vector<std::string> out;
  // The swap empties g_notes, so each call returns only the notes made since the one before.
  out.swap(g_notes);
  return out;
}

void ControlTest::Pump() {
  MSG m;
  // PeekMessageW returns false on an empty queue instead of waiting, so the loop ends once
  // everything is handled, including messages posted by the handlers or by TranslateMessage along
  // the way.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// With twice set, only the second press of a double click is posted, as WM_LBUTTONDBLCLK. A test
// that needs the whole sequence calls this first without it.
void ControlTest::ClickAt(HWND control, int x, int y, bool twice) {
  PostMessageW(control, twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
}

void ControlTest::Key(HWND control, int vk) {
  PostMessageW(control, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  PostMessageW(control, WM_KEYUP, static_cast<WPARAM>(vk), 1);
  Pump();
}

}  // namespace tavo_test
