/*
 * Pins down the order in which a message loop hands out sent, posted, paint, timer and quit
 * messages, on a tick count the tests set themselves. Proc writes what reaches the window into
 * g_got, and a test queues work, pumps it through Drain or a GetMessageW loop and compares the
 * result. While a StepEngine is alive, its script supplies the input and moves the clock; without
 * one, GetMessageW returns 0 instead of blocking.
 */
#include "platform/user/message_queue.h"

#include <gtest/gtest.h>

#include "platform/files/machine.h"
#include "platform/system/sysinfo.h"
#include "platform/user/message_names.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// What reached the window: "WM_NAME" or "WM_TIMER id@tick".
std::vector<std::string> g_got;
// Makes each WM_APP post its successor from inside Proc, so the queue never runs empty.
bool g_repost = false;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_TIMER:
      g_got.push_back("WM_TIMER " + std::to_string(wp) + "@" + std::to_string(GetTickCount()));
      return 0;
    case WM_PAINT:
    case WM_APP:
    case WM_APP + 1:
      g_got.push_back(platform::user::MessageName(m));
      if (m == WM_APP && g_repost) PostMessageW(w, WM_APP, 0, 0);
      return 0;
    case WM_KEYDOWN:
      // The 3 travels to the loop as WM_QUIT's wParam, which tells a test that Escape ended it.
      if (wp == VK_ESCAPE) PostQuitMessage(3);
      return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

class QueueTest : public UserTest {
 protected:
  void SetUp() override {
    g_got.clear();
    g_repost = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"Q";
    RegisterClassW(&wc);
    platform::test::SetTick(1000);
    window_ =
        CreateWindowExW(0, u"Q", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Drops the paint the new visible window has pending, so a WM_PAINT in g_got comes from a
    // test's own InvalidateRect.
    ValidateRect(window_, nullptr);
  }
  void TearDown() override {
    UserTest::TearDown();
    UnregisterClassW(u"Q", nullptr);
  }
  // Dispatches everything PeekMessageW hands out now.
  void Drain() {
    MSG m;
    // The bound of 100 ends the pump even if a handler keeps posting.
    for (int i = 0; i < 100 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&m);
  }
  HWND window_ = nullptr;
};

TEST_F(QueueTest, SendCallsAtOncePostWaitsForTheLoop) {
  PostMessageW(window_, WM_APP + 1, 0, 0);
  SendMessageW(window_, WM_APP, 0, 0);
  EXPECT_EQ(g_got, std::vector<std::string>{"WM_APP"});
  Drain();
  EXPECT_EQ(g_got, (std::vector<std::string>{"WM_APP", "WM_APP+1"}));
}

TEST_F(QueueTest, PaintAndTimersComeOnlyWhenNothingIsPosted) {
  SetTimer(window_, 7, 100, nullptr);
  platform::test::SetTick(1500);  // five elapses due: still one WM_TIMER
  InvalidateRect(window_, nullptr, TRUE);
  PostMessageW(window_, WM_APP, 0, 0);
  PostMessageW(window_, WM_APP + 1, 0, 0);
  Drain();
  EXPECT_EQ(g_got, (std::vector<std::string>{"WM_APP", "WM_APP+1", "WM_PAINT", "WM_TIMER 7@1500"}));
  g_got.clear();
  Drain();
  EXPECT_TRUE(g_got.empty()) << "the next one is due an elapse after the last";
  platform::test::SetTick(1600);
  Drain();
  EXPECT_EQ(g_got, std::vector<std::string>{"WM_TIMER 7@1600"});
  EXPECT_TRUE(KillTimer(window_, 7));
  EXPECT_FALSE(KillTimer(window_, 7));
}

TEST_F(QueueTest, TimersFireAtTheirTicksDuringAWait) {
  SetTimer(window_, 1, 100, nullptr);
  SetTimer(window_, 2, 150, nullptr);
  // From tick 1000, timer 1 is due at 1100, 1200 and 1300 and timer 2 at 1150 and 1300. The wait
  // ends at 1320, before 1400 and 1450; at the shared tick 1300, timer 1 goes first.
  platform::user::StepEngine engine(Script("wait 320\nkey escape\n"), Options());
  MSG m;
  int got;
  while ((got = GetMessageW(&m, nullptr, 0, 0)) > 0) DispatchMessageW(&m);
  EXPECT_EQ(m.wParam, 3u) << "the loop ended on the script's Escape";
  EXPECT_TRUE(engine.Finish()) << engine.error();
  EXPECT_EQ(g_got,
            (std::vector<std::string>{"WM_TIMER 1@1100", "WM_TIMER 2@1150", "WM_TIMER 1@1200",
                                      "WM_TIMER 1@1300", "WM_TIMER 2@1300"}));
  EXPECT_EQ(GetTickCount(), 1320u);
}

TEST_F(QueueTest, ALoopWithoutInputEndsInsteadOfWaiting) {
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), 0) << "no input source: nothing can come";
  {
    platform::user::StepEngine engine(Script("# nothing\n"), Options());
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(engine.error(), "s.txt:1: the script ends while a message loop waits for input");
  }
}

TEST_F(QueueTest, ABusyLoopFailsTheRun) {
  g_repost = true;
  PostMessageW(window_, WM_APP, 0, 0);
  platform::user::StepEngine engine(Script("wait 10\n"), Options());
  MSG m;
  int n = 0;
  // The loop should end by GetMessageW's own answer after kMaxBusyMessages dispatches; the doubled
  // bound just keeps a failing run finite.
  while (GetMessageW(&m, nullptr, 0, 0) > 0 && n < 2 * platform::user::kMaxBusyMessages) {
    DispatchMessageW(&m);
    ++n;
  }
  EXPECT_EQ(n, platform::user::kMaxBusyMessages);
  EXPECT_EQ(engine.error(), "s.txt:1: the dialog is not idle after 10000 messages");
}

TEST_F(QueueTest, QuitComesAfterPostedMessages) {
  PostQuitMessage(5);
  PostMessageW(window_, WM_APP, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP);
  // PeekMessageW reports WM_QUIT with TRUE, where GetMessageW would return 0. Removing it uses it
  // up, so the last peek finds nothing.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
