// The EDIT class: typing, keys, selection, limits, password and read-only
// edits, the clipboard, and the order of what it tells its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/clipboard.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"
#include "tests/platform/user/control_fixture.h"

namespace {

using tavo_test::ControlTest;
using Notes = std::vector<std::string>;

// Drives real edit windows with the messages a user or a program would cause, then checks three
// things: the text, the selection and the parent's notes, which Take() hands over and clears. A
// note begins with the control id, so "7 EN_CHANGE" comes from an edit made here.
class EditTest : public ControlTest {
 protected:
  // The Take() here throws away whatever creation told the parent, so a test's first Take() holds
  // just what the test itself caused. Edits made here share id 7, so a note can't tell two of them
  // apart.
  HWND Edit(DWORD style = 0, const char16_t* text = u"") {
    HWND e = Make(u"EDIT", style, 10, 10, 120, 40, text, 7);
    Take();
    return e;
  }
  // Reads at most 255 characters and the terminator; a longer text would come back cut. UTF-8 lets
  // the result be compared with plain literals.
  static std::string Text(HWND e) {
    WCHAR buf[256] = {};
    GetWindowTextW(e, buf, 256);
    return Utf16ToUtf8(buf);
  }
  // Sends one WM_CHAR for each UTF-16 unit. The messages are sent, not posted, so the edit has
  // handled them all on return. Control characters such as '\r' and '\b' travel the same way.
  void Type(HWND e, const std::u16string& s) {
    for (char16_t c : s) SendMessageW(e, WM_CHAR, c, 1);
  }
  // Uses the pointer form of EM_GETSEL, which gives both ends as full DWORDs; the message's return
  // value has just 16 bits for each.
  static std::pair<DWORD, DWORD> Sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
};

TEST_F(EditTest, TypingTellsUpdateThenChangeAndReplacesTheSelection) {
  HWND e = Edit(0, u"hello");
  SendMessageW(e, EM_SETSEL, 1, 3);
  EXPECT_EQ(SendMessageW(e, EM_GETSEL, 0, 0), MAKELONG(1, 3));
  // The selection 1..3 covers "el", so "E" gives "h" + "E" + "lo", with the caret behind the new
  // character at 2.
  Type(e, u"E");
  EXPECT_EQ(Text(e), "hElo");
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{2, 2}));
  EXPECT_EQ(Take(), (Notes{"7 EN_UPDATE", "7 EN_CHANGE"}));
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  // Programmatic text: both notes, the selection back at the start, no
  // longer modified; EM_SETSEL tells nothing.
  SetWindowTextW(e, u"abc");
  // An end of -1 means the end of the text, so the three characters of "abc" read back as 0..3.
  SendMessageW(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(Take(), (Notes{"7 EN_UPDATE", "7 EN_CHANGE"}));
  EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{0, 3}));
}

TEST_F(EditTest, KeysMoveTheCaretAndDelete) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // negative: a character typed
    bool shift = false;
    const char* text = "";
    DWORD sel_start = 0, sel_end = 0;
  };
  // Start: "abcd" with the caret at 2.
  const Case cases[] = {
      {.name = "backspace", .keys = {-8}, .text = "acd", .sel_start = 1, .sel_end = 1},
      {.name = "delete", .keys = {VK_DELETE}, .text = "abd", .sel_start = 2, .sel_end = 2},
      {.name = "home", .keys = {VK_HOME}, .text = "abcd", .sel_start = 0, .sel_end = 0},
      {.name = "end", .keys = {VK_END}, .text = "abcd", .sel_start = 4, .sel_end = 4},
      {.name = "left", .keys = {VK_LEFT}, .text = "abcd", .sel_start = 1, .sel_end = 1},
      {.name = "right then type",
       .keys = {VK_RIGHT, -'x'},
       .text = "abcxd",
       .sel_start = 4,
       .sel_end = 4},
      {.name = "shift end selects",
       .keys = {VK_END},
       .shift = true,
       .text = "abcd",
       .sel_start = 2,
       .sel_end = 4},
      {.name = "shift home then backspace",
       .keys = {VK_HOME, -8},
       .shift = true,
       .text = "cd",
       .sel_start = 0,
       .sel_end = 0},
      {.name = "left at start stays", .keys = {VK_HOME, VK_LEFT, -8}, .text = "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = Edit(0, u"abcd");
    SendMessageW(e, EM_SETSEL, 2, 2);
    // The edit learns of Shift from the thread's key table, not from the key message, so the table
    // must be set before the first key is sent. 0x80 is the bit that marks a key as down.
    platform::user::Thread().keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    for (int k : c.keys) {
      // The sign keeps characters and virtual keys apart, since their codes overlap: 0x2E is '.'
      // as a character and VK_DELETE as a key.
      if (k < 0) {
        SendMessageW(e, WM_CHAR, static_cast<WPARAM>(-k), 1);
        platform::user::Thread().keys[VK_SHIFT] = 0;
      } else {
        SendMessageW(e, WM_KEYDOWN, static_cast<WPARAM>(k), 1);
      }
    }
    // A case that types no character, such as "shift end selects", gets here with Shift still
    // down. Releasing it keeps the state from leaking out of the loop.
    platform::user::Thread().keys[VK_SHIFT] = 0;
    EXPECT_EQ(Text(e), c.text);
    // "left at start stays" relies on the default 0, 0: Home goes to 0, Left has nowhere to go and
    // the backspace finds nothing to delete.
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{c.sel_start, c.sel_end}));
    DestroyWindow(e);
  }
}

TEST_F(EditTest, TheLimitCutsWhatTheUserAddsButNotSetText) {
  HWND e = Edit();
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 30000);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 4);
  Type(e, u"abcde");
  EXPECT_EQ(Text(e), "abcd");
  // Four changes, then the fifth character is refused with EN_MAXTEXT alone.
  Notes notes = Take();
  // Each of the four accepted characters gives EN_UPDATE and EN_CHANGE, which makes eight, and the
  // refused "e" adds one.
  ASSERT_EQ(notes.size(), 9u);
  EXPECT_EQ(notes.back(), "7 EN_MAXTEXT");
  // A paste at the limit: cut to what fits, EN_MAXTEXT before the change.
  SendMessageW(e, EM_SETSEL, 1, 2);
  // With "b" selected, "abcd" keeps three characters under a limit of 4, so one of "XYZ" fits and
  // the result is "aXcd".
  ASSERT_TRUE(platform::user::PutClipboardText(u"XYZ"));
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(e), "aXcd");
  EXPECT_EQ(Take(), (Notes{"7 EN_MAXTEXT", "7 EN_UPDATE", "7 EN_CHANGE"}));
  // WM_SETTEXT is not limited; zero means the largest limit.
  SetWindowTextW(e, u"much longer");
  EXPECT_EQ(Text(e), "much longer");
  SendMessageW(e, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  HWND multi = Edit(ES_MULTILINE);
  SendMessageW(multi, EM_LIMITTEXT, 0, 0);
  // The cast compares the low 32 bits, so it doesn't matter how the limit was widened to an
  // LRESULT.
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(multi, EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFu);
}

TEST_F(EditTest, ClipboardCopyCutPasteByMessageAndCtrlKeys) {
  HWND e = Edit(0, u"one two");
  SendMessageW(e, EM_SETSEL, 0, 3);
  SendMessageW(e, WM_COPY, 0, 0);
  EXPECT_EQ(platform::user::ClipboardText(), u"one");
  SendMessageW(e, EM_SETSEL, 4, 7);
  SendMessageW(e, WM_CHAR, 0x18, 1);  // Ctrl+X
  EXPECT_EQ(Text(e), "one ");
  EXPECT_EQ(platform::user::ClipboardText(), u"two");
  // Ctrl+A selects the remaining "one ", so the paste replaces it. The caret then stands behind
  // "two", which is why the next paste appends to it.
  SendMessageW(e, WM_CHAR, 0x01, 1);  // Ctrl+A
  SendMessageW(e, WM_CHAR, 0x16, 1);  // Ctrl+V
  EXPECT_EQ(Text(e), "two");
  // A one-line edit pastes the first line; a multiline one all of it.
  platform::user::PutClipboardText(u"first\r\nsecond");
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(e), "twofirst");
  HWND m = Edit(ES_MULTILINE);
  SendMessageW(m, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(m), "first\r\nsecond");
  EXPECT_EQ(SendMessageW(m, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(m, EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(SendMessageW(m, EM_LINELENGTH, 7, 0), 6);
}

// The clipboard keys reach the window procedure as the clipboard messages:
// a subclass that refuses them refuses Ctrl+V, Ctrl+X and Ctrl+C too.
LRESULT CALLBACK NoPaste(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PASTE || message == WM_CUT || message == WM_COPY) return 0;
  // The procedure to forward to is kept in the window's user data, so whoever installs NoPaste
  // must store it there.
  auto saved = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return CallWindowProcW(saved, window, message, wparam, lparam);
}

TEST_F(EditTest, ClipboardKeysSendTheClipboardMessages) {
  HWND e = Edit(0, u"kept");
  // The inner call runs first and returns the previous procedure, which the outer call stores for
  // NoPaste. No message may be sent to the window until both are done.
  SetWindowLongPtrW(e, GWLP_USERDATA,
                    SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoPaste)));
  platform::user::PutClipboardText(u"pasted");
  // With all of the text selected, a cut or paste that got through would change "kept", and a copy
  // or cut would replace "pasted".
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_CHAR, 0x16, 1);  // Ctrl+V
  SendMessageW(e, WM_CHAR, 0x18, 1);  // Ctrl+X
  SendMessageW(e, WM_CHAR, 0x03, 1);  // Ctrl+C
  EXPECT_EQ(Text(e), "kept");
  EXPECT_EQ(platform::user::ClipboardText(), u"pasted");
}

TEST_F(EditTest, PasswordEditsHideTheirTextFromTheClipboard) {
  HWND e = Edit(ES_PASSWORD, u"secret");
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  platform::user::PutClipboardText(u"before");
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_COPY, 0, 0);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(platform::user::ClipboardText(), u"before");
  EXPECT_EQ(Text(e), "secret");  // the owner still reads it
  SendMessageW(e, EM_SETPASSWORDCHAR, '*', 0);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  SendMessageW(e, EM_SETPASSWORDCHAR, 0, 0);
  // Clearing the mask character also drops the ES_PASSWORD style. The selection made earlier still
  // stands, so the copy below now yields the whole text.
  EXPECT_EQ(GetWindowLongW(e, GWL_STYLE) & ES_PASSWORD, 0);
  SendMessageW(e, WM_COPY, 0, 0);
  EXPECT_EQ(platform::user::ClipboardText(), u"secret");
}

TEST_F(EditTest, ReadOnlyNumberAndCaseStyles) {
  HWND ro = Edit(ES_READONLY, u"fixed");
  Type(ro, u"x\b");
  SendMessageW(ro, WM_PASTE, 0, 0);
  SendMessageW(ro, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(Text(ro), "fixed");
  // Input that a read-only edit refuses sends no notes at all.
  EXPECT_EQ(Take(), Notes{});
  SendMessageW(ro, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"!"));  // the program may
  EXPECT_EQ(Text(ro), "!fixed");
  HWND num = Edit(ES_NUMBER);
  Type(num, u"1a2-3");
  EXPECT_EQ(Text(num), "123");
  HWND up = Edit(ES_UPPERCASE);
  Type(up, u"abc");
  EXPECT_EQ(Text(up), "ABC");
  HWND multi = Edit(ES_MULTILINE);
  // In a multiline edit Enter is stored as "\r\n". The first backspace below removes "b" and the
  // second both characters of the break; a one-line edit drops the '\r'.
  Type(multi, u"a\rb");
  EXPECT_EQ(Text(multi), "a\r\nb");
  SendMessageW(multi, WM_CHAR, 8, 1);
  SendMessageW(multi, WM_CHAR, 8, 1);  // the line break goes as one
  EXPECT_EQ(Text(multi), "a");
  HWND single = Edit();
  Type(single, u"a\rb");
  EXPECT_EQ(Text(single), "ab");
}

TEST_F(EditTest, FocusNotesAndDialogCodes) {
  HWND e = Edit();
  HWND other = Edit();
  SetFocus(e);
  SetFocus(other);
  EXPECT_EQ(Take(), (Notes{"7 EN_SETFOCUS", "7 EN_KILLFOCUS", "7 EN_SETFOCUS"}));
  EXPECT_EQ(SendMessageW(e, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  HWND multi = Edit(ES_MULTILINE);
  MSG enter{multi, WM_KEYDOWN, VK_RETURN, 0, 0, {}, 0};
  EXPECT_FALSE(SendMessageW(multi, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
               DLGC_WANTALLKEYS);
  // The style is changed on a living window, so the edit must look at its current style whenever
  // it is asked and not at the one it was created with.
  SetWindowLongW(multi, GWL_STYLE,
                 static_cast<LONG>(GetWindowLongW(multi, GWL_STYLE) | ES_WANTRETURN));
  EXPECT_TRUE(SendMessageW(multi, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
              DLGC_WANTALLKEYS);
}

// A parent that destroys the edit when told of a change: the edit stops.
HWND g_victim = nullptr;
// EN_UPDATE is the first note of a change, so the window is gone before EN_CHANGE is due. The null
// check also covers notes that arrive before g_victim is assigned.
LRESULT CALLBACK Destroyer(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && HIWORD(wp) == EN_UPDATE && g_victim != nullptr) {
    DestroyWindow(g_victim);
    g_victim = nullptr;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(EditTest, AParentDestroyingTheEditMidChangeIsSurvived) {
  HWND p = MakeOwner(Destroyer);
  g_victim = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 50, 20, p, nullptr, nullptr, nullptr);
  // Destroyer sets g_victim to null, so the handle is copied to be checked afterwards.
  HWND e = g_victim;
  SendMessageW(e, WM_CHAR, 'a', 1);
  EXPECT_FALSE(IsWindow(e));
}

// A subclass may hand a message to the wrong class's procedure; the window
// keeps working and nothing reads one class's state as another's.
TEST_F(EditTest, AnotherClassesProcedureCalledOnTheWindowIsSafe) {
  HWND e = Edit(0, u"keep");
  WNDCLASSW list{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"LISTBOX", &list));
  EXPECT_EQ(CallWindowProcW(list.lpfnWndProc, e, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(CallWindowProcW(list.lpfnWndProc, e, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x")),
            0);
  SendMessageW(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(SendMessageW(e, EM_GETSEL, 0, 0), MAKELONG(0, 4));
  EXPECT_EQ(Text(e), "keep");
}

// What the edit holds as it is torn down, seen after its own WM_NCDESTROY.
WNDPROC g_edit_proc = nullptr;
// -1 can't be a length, so it shows when Watch never saw the end of a window.
int g_length_at_end = -1;
// Lets the edit finish WM_NCDESTROY first, then asks DefWindowProcW for the length, so the answer
// is the text the window itself still stores.
LRESULT CALLBACK Watch(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  const LRESULT r = CallWindowProcW(g_edit_proc, w, m, wp, lp);
  if (m == WM_NCDESTROY)
    g_length_at_end = static_cast<int>(DefWindowProcW(w, WM_GETTEXTLENGTH, 0, 0));
  return r;
}

TEST_F(EditTest, APasswordEditGivesUpItsTextWhenDestroyed) {
  for (DWORD style : {DWORD{0}, ES_PASSWORD}) {
    SCOPED_TRACE(style);
    HWND e = Edit(style, u"secret");
    SendMessageW(e, WM_CHAR, '!', 1);
    g_edit_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Watch)));
    DestroyWindow(e);
    // "secret" and the typed "!" make 7 for the plain edit. That run goes first, so a password
    // edit that left the value alone would fail against the stale 7.
    EXPECT_EQ(g_length_at_end, style ? 0 : 7);
  }
}

}  // namespace
