/*
 * Drives the window calls and checks return values, last errors and the exact order of messages.
 * Most windows belong to the class "Rec", whose procedure Recording appends title and message name
 * to g_log and then passes the message to DefWindowProcW. Tests build a small tree with Make,
 * clear g_log to drop the creation messages, act, and compare the log whole or filtered through
 * Only. SetUp resets the shared globals and registers the class; TearDown destroys the windows
 * before it removes the class.
 */
#include "platform/user/window.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// Messages of the recording class as "TITLE WM_NAME", in arrival order.
std::vector<std::string> g_log;
// Recording's answer to WM_CREATE; -1 makes the creation fail.
LRESULT g_create_result = 0;

// Keeps at most 31 characters and narrows each one to a char, so titles have to be short ASCII to
// be logged intact.
std::string TitleOf(HWND w) {
  WCHAR buf[32] = {};
  // Straight from the record: WM_GETTEXT would log itself.
  DefWindowProcW(w, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(buf));
  std::string out;
  for (WCHAR* p = buf; *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

// WM_NCCREATE is handled but not logged, so the expected lists begin with WM_CREATE. The entry is
// added before the message is handled, which puts messages sent from inside DefWindowProcW after
// the one that caused them.
LRESULT CALLBACK Recording(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_GETTEXT && m != WM_NCCREATE)
    g_log.push_back(TitleOf(w) + " " + platform::user::MessageName(m));
  if (m == WM_CREATE) return g_create_result;
  return DefWindowProcW(w, m, wp, lp);
}

class WindowTest : public UserTest {
 protected:
  void SetUp() override {
    // The log is a global and outlives each test, so entries of the previous one have to go.
    g_log.clear();
    g_create_result = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Recording;
    wc.lpszClassName = u"Rec";
    // Sixteen bytes hold two LONG_PTR values, at offsets 0 and 8; WindowLongsKeepTheirValues
    // relies on this size.
    wc.cbWndExtra = 16;
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // The base class destroys the windows first, because a class that still has windows cannot be
    // unregistered.
    UserTest::TearDown();
    UnregisterClassW(u"Rec", nullptr);
  }
  // Makes a 100 by 50 window at 10,20. A parent makes it a child unless the style has WS_POPUP, in
  // which case `parent` becomes the owner. The id goes in through the menu parameter, which holds
  // the control id for a child.
  HWND Make(const char16_t* title, HWND parent, DWORD style = WS_VISIBLE, int id = 0) {
    return CreateWindowExW(0, u"Rec", title, style | (parent && !(style & WS_POPUP) ? WS_CHILD : 0),
                           10, 20, 100, 50, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  // Matches the end of each entry and keeps the order, so "DESTROY" finds both WM_DESTROY and
  // WM_NCDESTROY, and "FOCUS" finds both WM_SETFOCUS and WM_KILLFOCUS.
  std::vector<std::string> Only(const std::string& message) const {
    std::vector<std::string> out;
    for (const std::string& l : g_log)
      if (l.size() > message.size() &&
          l.compare(l.size() - message.size(), message.size(), message) == 0)
        out.push_back(l);
    return out;
  }
};

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  HWND top = Make(u"top", nullptr);
  ASSERT_NE(top, nullptr);
  // The log is compared whole, so an additional message fails the test as much as a missing one.
  EXPECT_EQ(g_log, (std::vector<std::string>{"top WM_CREATE", "top WM_SIZE", "top WM_MOVE",
                                             "top WM_SHOWWINDOW", "top WM_ACTIVATE"}));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(WindowTest, DestructionRunsParentsFirstThenFinalMessagesChildrenFirst) {
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  Make(u"a1", a);
  Make(u"b", top);
  HWND owned = Make(u"owned", top, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  g_log.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // The owned window goes first, whole; then WM_DESTROY down the tree and
  // WM_NCDESTROY back up.
  EXPECT_EQ(Only("DESTROY"), (std::vector<std::string>{
                                 "owned WM_DESTROY", "owned WM_NCDESTROY", "top WM_DESTROY",
                                 "a WM_DESTROY", "a1 WM_DESTROY", "b WM_DESTROY", "b WM_NCDESTROY",
                                 "a1 WM_NCDESTROY", "a WM_NCDESTROY", "top WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(owned));
  // Clearing the error first makes sure that the value read below was set by this send.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(a, WM_NULL, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, ARefusedCreateLeavesNoWindow) {
  const size_t before = platform::user::LiveWindowCount();
  // The window exists while WM_CREATE runs, so a refusal has to tear it down again: the log gets
  // both destroy messages but no size, move or show, and the live count returns to its old value.
  g_create_result = -1;
  EXPECT_EQ(Make(u"no", nullptr), nullptr);
  EXPECT_EQ(platform::user::LiveWindowCount(), before);
  EXPECT_EQ(g_log, (std::vector<std::string>{"no WM_CREATE", "no WM_DESTROY", "no WM_NCDESTROY"}));
  // A child without a parent, an unknown class.
  SetLastError(0);
  EXPECT_EQ(
      CreateWindowExW(0, u"Rec", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuch", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

WNDPROC g_saved = nullptr;
// Answers WM_APP itself and hands everything else to g_saved. A result of 42 with an empty log
// therefore shows that Recording never saw the message.
LRESULT CALLBACK Subclass(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP) return 42;  // taken over
  return CallWindowProcW(g_saved, w, m, wp, lp);
}

TEST_F(WindowTest, SubclassingChainsToTheSavedProcedure) {
  HWND w = Make(u"w", nullptr);
  // The call installs the new procedure and returns the old one, which Subclass needs for
  // forwarding.
  g_saved = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  EXPECT_EQ(g_saved, Recording);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Subclass));
  g_log.clear();
  EXPECT_EQ(SendMessageW(w, WM_APP, 0, 0), 42);
  EXPECT_TRUE(g_log.empty());
  SendMessageW(w, WM_APP + 1, 0, 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"w WM_APP+1"});
  // Putting the saved one back ends the subclass.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved));
  g_log.clear();
  SendMessageW(w, WM_APP, 0, 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"w WM_APP"});
}

TEST_F(WindowTest, WindowLongsKeepTheirValues) {
  HWND top = Make(u"top", nullptr);
  HWND child = Make(u"c", top, WS_VISIBLE, 77);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 77);
  EXPECT_EQ(GetDlgCtrlID(child), 77);
  // The setter returns the previous value, so 0 shows that the slot started out zeroed.
  EXPECT_EQ(SetWindowLongPtrW(child, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 0x1234);
  EXPECT_EQ(SetWindowLongPtrW(child, 8, -5), 0);  // the class's extra bytes
  EXPECT_EQ(GetWindowLongPtrW(child, 8), -5);
  // Zero could also be a stored value, so only the last error tells the failure apart.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(child, 9), 0);  // 9..16 runs past 16 bytes
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  // The style long cannot hide or show: that is ShowWindow's.
  SetWindowLongW(child, GWL_STYLE, WS_CHILD | WS_TABSTOP);
  // The style just set lacks WS_VISIBLE, yet the child stays visible while the added WS_TABSTOP is
  // taken over.
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(WindowTest, AnotherThreadCannotUseAWindow) {
  HWND w = Make(u"w", nullptr);
  DWORD send_error = 0, destroy_error = 0;
  LRESULT sent = -1;
  // The last error belongs to a thread, so the worker copies it right after each call. `sent`
  // starts at -1 so that the 0 below must come from the refused send.
  std::thread other([&] {
    sent = SendMessageW(w, WM_APP, 0, 0);
    send_error = GetLastError();
    DestroyWindow(w);
    destroy_error = GetLastError();
  });
  // The results may be read only after the join, which orders the worker's writes before the
  // checks.
  other.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(send_error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(destroy_error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowTest, FocusMovesWithItsMessages) {
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  HWND b = Make(u"b", top);
  SetFocus(a);
  g_log.clear();
  // SetFocus returns the window that had the focus, and the loser is told before the winner.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(Only("FOCUS"), (std::vector<std::string>{"a WM_KILLFOCUS", "b WM_SETFOCUS"}));
  // A disabled window refuses the focus; disabling the focused one drops it.
  EnableWindow(a, FALSE);
  // The refused call returns null, but that does not mean that the focus is gone: it stays on b.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  g_log.clear();
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Only("FOCUS"), std::vector<std::string>{"b WM_KILLFOCUS"});
  // Destroying the focus window tells it before WM_DESTROY.
  EnableWindow(a, TRUE);
  SetFocus(a);
  g_log.clear();
  DestroyWindow(a);
  // Hiding the visible window is logged first and the loss of focus second; later entries are not
  // compared.
  EXPECT_EQ(g_log.front(), "a WM_SHOWWINDOW");
  EXPECT_EQ(g_log[1], "a WM_KILLFOCUS");
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, CaptureTellsTheWindowThatLosesIt) {
  HWND top = Make(u"top", nullptr);
  HWND a = Make(u"a", top);
  HWND b = Make(u"b", top);
  EXPECT_EQ(SetCapture(a), nullptr);
  g_log.clear();
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  // Only the loser is told; b gets no message for gaining the capture.
  EXPECT_EQ(g_log, std::vector<std::string>{"a WM_CAPTURECHANGED"});
  g_log.clear();
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);
  // Destroying b logs other messages too, so the log is filtered here instead of compared whole.
  EXPECT_EQ(Only("CAPTURECHANGED"), std::vector<std::string>{"b WM_CAPTURECHANGED"});
}

TEST_F(WindowTest, RectanglesMapBetweenWindowsAndTheScreen) {
  HWND top = Make(u"top", nullptr);  // at 10,20
  HWND child = Make(u"c", top);      // at 10,20 in top
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  // Child positions count from the parent: 10 + 10 = 20 and 20 + 20 = 40 on the screen, with the
  // right edge at 20 + 100 = 120.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 120);
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 20);
  // p still holds x = 20 from the call above and is now read as a point in the child. The child
  // lies 10 to the right inside top, so x becomes 30.
  MapWindowPoints(child, top, &p, 1);
  EXPECT_EQ(p.x, 30);
  // The child now starts at top's corner, 10,20 on the screen, and is 5 by 5. Point 2,2 in top and
  // point 12,22 on the screen are therefore the same spot inside it.
  MoveWindow(child, 0, 0, 5, 5, FALSE);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.right - r.left, 5);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{2, 2}), child);
  EXPECT_EQ(WindowFromPoint(POINT{12, 22}), child);
}

TEST_F(WindowTest, ScreenFactsAndTheTaskbar) {
  // `width` and `taskbar` are the texts fed in; the rest is expected. `rect` is in screen
  // coordinates and is compared only when `tray` is true.
  struct Case {
    const char* name;
    const char16_t* width;
    const char16_t* taskbar;
    int cx;
    bool tray;
    RECT rect = {};
  };
  // The height is 768 in every case, so a bottom bar of 40 begins at 768 - 40 = 728, and a right
  // bar of 60 on a width of 1920 begins at 1860.
  const Case cases[] = {
      {.name = "defaults", .width = u"", .taskbar = u"", .cx = 1024, .tray = false},
      {.name = "bottom",
       .width = u"",
       .taskbar = u"bottom 40",
       .cx = 1024,
       .tray = true,
       .rect = {0, 728, 1024, 768}},
      {.name = "right on a wide screen",
       .width = u"1920",
       .taskbar = u"right 60",
       .cx = 1920,
       .tray = true,
       .rect = {1860, 0, 1920, 768}},
      {.name = "none", .width = u"800", .taskbar = u"none", .cx = 800, .tray = false},
      // Outside input: a size that is no number, an edge not known, a bar
      // larger than the screen all count as no taskbar; a bad width as 1024.
      {.name = "bad", .width = u"wide", .taskbar = u"middle 40", .cx = 1024, .tray = false},
      {.name = "too big", .width = u"", .taskbar = u"top 900", .cx = 1024, .tray = false},
  };
  // The facts change within one test, so the metrics and the tray window have to follow each
  // override and must not be kept from the first query.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::OverrideFact("ScreenWidth", c.width);
    platform::test::OverrideFact("Taskbar", c.taskbar);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    HWND tray = FindWindowW(u"Shell_TrayWnd", nullptr);
    ASSERT_EQ(tray != nullptr, c.tray);
    if (!c.tray) continue;
    RECT r;
    ASSERT_TRUE(GetWindowRect(tray, &r));
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  platform::test::OverrideFact("Taskbar", u"none");
  EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
}

TEST_F(WindowTest, FindWindowAndClasses) {
  HWND w = Make(u"Finder", nullptr);
  EXPECT_EQ(FindWindowW(u"rec", u"Finder"), w);  // class names without case
  EXPECT_EQ(FindWindowW(nullptr, u"Nobody"), nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Recording;
  wc.lpszClassName = u"REC";
  SetLastError(0);
  // "REC" clashes with the "Rec" that SetUp registered, because the names differ only in case.
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // w still uses the class, so it has to stay until TearDown has destroyed the window.
  EXPECT_FALSE(UnregisterClassW(u"Rec", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_FALSE(UnregisterClassW(u"BUTTON", nullptr));
  WCHAR name[8];
  // The result is the length without the terminator, and the name comes back as registered, not as
  // it was spelled in a lookup.
  EXPECT_EQ(GetClassNameW(w, name, 8), 3);
  EXPECT_EQ(std::u16string(name), u"Rec");
}

TEST_F(WindowTest, StandardCursorsAndIconsAreKeys) {
  HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  ASSERT_NE(arrow, nullptr);
  // Loading the same id again has to give an equal handle, so callers can compare handles.
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)), arrow);
  // SetCursor returns the previous cursor, and none has been set so far.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_QUESTION)), nullptr);
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(8000)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NOT_FOUND);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "no script, no key down";
  EXPECT_EQ(GetKeyState(-1), 0);
}

// Codes from WM_USER and WM_APP up are shown as base plus offset. A message without a name falls
// back to four hex digits, and a notification of an unknown class to its decimal number.
TEST(MessageNames, NameEveryRangeOnce) {
  EXPECT_EQ(platform::user::MessageName(WM_COMMAND), "WM_COMMAND");
  EXPECT_EQ(platform::user::MessageName(WM_APP + 2), "WM_APP+2");
  EXPECT_EQ(platform::user::MessageName(WM_USER + 9), "WM_USER+9");
  EXPECT_EQ(platform::user::MessageName(0x0099), "0x0099");
  EXPECT_EQ(platform::user::NotificationName("BUTTON", BN_CLICKED), "BN_CLICKED");
  EXPECT_EQ(platform::user::NotificationName("STATIC", STN_DBLCLK), "STN_DBLCLK");
  EXPECT_EQ(platform::user::NotificationName("OTHER", 3), "3");
}

}  // namespace
