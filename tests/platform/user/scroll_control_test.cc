// The SCROLLBAR and msctls_trackbar32 classes: ranges, positions and their
// clamping, and the bar that waits for its parent against the trackbar
// that moves itself.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/user/control_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"
#include "tests/platform/user/control_fixture.h"

namespace {

using tavo_test::ControlTest;
using Notes = std::vector<std::string>;

// Drives a scroll bar and a trackbar with window messages and posted mouse and key input, then
// compares their stored state and the notes their parent received. Take() hands over the notes
// gathered so far and empties them, so a test calls it after its setup and again after the input
// it checks. Posted mouse messages have no effect until Pump() runs the queue. Drag points come
// from the control's present state, so a test asks for them just before it presses the button.
class ScrollTest : public ControlTest {
 protected:
  // A vertical bar 17 x 117: arrows of 17, a track of 83.
  HWND Bar() { return Make(u"SCROLLBAR", SBS_VERT, 300, 0, 17, 117); }
  // Reads the fields together with SIF_ALL. The expectation does not end the test, so a failed
  // read is reported and the caller goes on with a zeroed record.
  static SCROLLINFO Info(HWND bar) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
    return si;
  }
};

TEST_F(ScrollTest, RangePageAndPositionClampAsWindowsDoes) {
  HWND bar = Bar();
  EXPECT_EQ(Info(bar).nMax, 0) << "a scroll bar control's range starts empty";
  struct Case {
    const char* name;
    int min, max;
    UINT page;
    int pos;
    UINT want_page;
    int want_pos;
  };
  // The position lies in min .. max - (page - 1); the page in 0 .. size.
  const Case cases[] = {
      {"inside", 0, 100, 10, 50, 10, 50},
      {"past the end with a page", 0, 100, 10, 95, 10, 91},
      {"past the end without a page", 0, 100, 0, 150, 0, 100},
      {"below the start", -20, 20, 0, -50, 0, -20},
      {"page larger than the range", 0, 9, 50, 5, 10, 0},
      {"maximum below minimum", 10, 5, 0, 7, 0, 10},
  };
  // The cases share one bar, but each sets range, page and position together, so nothing carries
  // over. With 0..100 and page 10 the last position is 100 - (10 - 1) = 91, so 95 becomes 91. With
  // 0..9 the size is 10, so page 50 becomes 10 and the only position left is 9 - (10 - 1) = 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
    // The call answers the position after clamping, not the one asked for, so the same expected
    // value serves the answer and the later read.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), c.want_pos);
    const SCROLLINFO got = Info(bar);
    EXPECT_EQ(got.nPage, c.want_page);
    EXPECT_EQ(got.nPos, c.want_pos);
    EXPECT_EQ(got.nTrackPos, c.want_pos);
  }
  // The 32-bit calls and their answers.
  SCROLLINFO reset{sizeof reset, SIF_ALL, 0, 0, 0, 0, 0};
  // The last case left the position at 10. Emptying the range brings it to 0, which the first
  // SetScrollPos below must answer as the old position.
  SetScrollInfo(bar, SB_CTL, &reset, FALSE);
  EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 100000, FALSE));
  // 70000 does not fit in 16 bits (it would come back as 4464), so this shows that the position is
  // kept at full width.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 70000, FALSE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 70000);
  EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 5, FALSE), 70000);
  // The range 10..20 pushes position 5 up to 10, and the answer is the old 5. The range 0..20
  // leaves 10 where it is, and the answer is 0.
  EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 10, 20), 5) << "the position moved: the old one";
  EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 0, 20), 0) << "it did not: zero";
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 20);
  // Refused: a range wider than Windows keeps, a bad record, another bar.
  SetLastError(0);
  // The distance from INT_MIN to INT_MAX is 2^32 - 1, more than an int holds. The last error is
  // cleared beforehand so that the code read next must come from this call.
  EXPECT_FALSE(SetScrollRange(bar, SB_CTL, INT_MIN, INT_MAX, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SCROLLINFO small{sizeof small - 4, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &small));
  // `reset` is a well-formed record, so the refusal is due to the window and bar asked for and not
  // to the record's size.
  EXPECT_FALSE(GetScrollInfo(parent_, SB_VERT, &reset));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // Arrows: a change answers TRUE, the same state FALSE.
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP));
  EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP));
}

TEST_F(ScrollTest, TheBarTellsItsParentAndWaitsForIt) {
  HWND bar = Bar();
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  // Position 50 in the middle of the range leaves track on both sides of the thumb, so the page-up
  // and page-down parts both have a point to click.
  SetScrollPos(bar, SB_CTL, 50, FALSE);
  Take();
  struct Case {
    const char* name;
    platform::user::ScrollPart part;
    const char* code;
  };
  const Case cases[] = {
      {"up arrow", platform::user::ScrollPart::kLineUp, "WM_VSCROLL SB_LINEUP 0"},
      {"down arrow", platform::user::ScrollPart::kLineDown, "WM_VSCROLL SB_LINEDOWN 0"},
      {"track above", platform::user::ScrollPart::kPageUp, "WM_VSCROLL SB_PAGEUP 0"},
      {"track below", platform::user::ScrollPart::kPageDown, "WM_VSCROLL SB_PAGEDOWN 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT p;
    ASSERT_TRUE(platform::user::ScrollBarPoint(bar, c.part, &p));
    ClickAt(bar, p.x, p.y);
    EXPECT_EQ(Take(), (Notes{c.code, "WM_VSCROLL SB_ENDSCROLL 0"}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50) << "the parent did not move it";
  }
  // A disabled arrow tells nothing but the end.
  EnableScrollBar(bar, SB_CTL, ESB_DISABLE_RTDN);
  POINT down;
  platform::user::ScrollBarPoint(bar, platform::user::ScrollPart::kLineDown, &down);
  ClickAt(bar, down.x, down.y);
  EXPECT_EQ(Take(), (Notes{"WM_VSCROLL SB_ENDSCROLL 0"}));
  // The dragged thumb alone moves by itself, and goes back when let go.
  POINT from, to;
  ASSERT_TRUE(platform::user::ScrollBarPoint(bar, platform::user::ScrollPart::kThumb, &from));
  ASSERT_TRUE(platform::user::ScrollBarThumbPoint(bar, 80, &to));
  PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  // The queue is run while the button is still down, because the track position can be told from
  // the stored one only during the drag: 80 against 50.
  Pump();
  SCROLLINFO si{sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, SB_CTL, &si);
  EXPECT_EQ(si.nTrackPos, 80);
  EXPECT_EQ(si.nPos, 50);
  PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  Pump();
  EXPECT_EQ(Take(), (Notes{"WM_VSCROLL SB_THUMBTRACK 80", "WM_VSCROLL SB_THUMBPOSITION 80",
                           "WM_VSCROLL SB_ENDSCROLL 0"}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
  // Keys with the focus; a horizontal bar tells WM_HSCROLL.
  HWND h = Make(u"SCROLLBAR", SBS_HORZ, 0, 200, 200, 17, u"", 101);
  SetScrollRange(h, SB_CTL, 0, 10, FALSE);
  Take();
  // The bar stays at position 0, as nobody moves it after SB_BOTTOM, and page up is still told
  // from there.
  Key(h, VK_END);
  Key(h, VK_PRIOR);
  EXPECT_EQ(Take(), (Notes{"WM_HSCROLL SB_BOTTOM 0", "WM_HSCROLL SB_ENDSCROLL 0",
                           "WM_HSCROLL SB_PAGEUP 0", "WM_HSCROLL SB_ENDSCROLL 0"}));
  // The color notes are a global list, so it is emptied to leave only this repaint's request.
  // UpdateWindow paints at once, without a pump.
  tavo_test::g_colors.clear();
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  EXPECT_EQ(tavo_test::g_colors, (Notes{"WM_CTLCOLORSCROLLBAR"}));
}

// A track of 66 pixels cannot show 201 positions: the point a drag is
// given for a position reads back as that position, and a position no
// pixel stands for gets no point (it once got the pixel beside it: a
// script's drag to 40 stored 39).
TEST_F(ScrollTest, AThumbPointDragsToItsOwnPositionOrIsRefused) {
  HWND bar = Bar();
  SetScrollRange(bar, SB_CTL, 0, 200, FALSE);
  int reached = 0, refused = 0;
  // The track is 83 pixels and the thumb takes 17, which leaves it 66 pixels to move. Position 0
  // is where the thumb already rests, so the count begins at 1.
  for (int pos = 1; pos <= 200; ++pos) {
    SCOPED_TRACE(pos);
    POINT from, to;
    // The parent does not store the dragged position, so the thumb is back at 0 at the start of
    // each pass and is picked up there.
    ASSERT_TRUE(platform::user::ScrollBarPoint(bar, platform::user::ScrollPart::kThumb, &from));
    // A refused position is left before any button message is posted, so no drag is begun without
    // its release.
    if (!platform::user::ScrollBarThumbPoint(bar, pos, &to)) {
      ++refused;
      continue;
    }
    ++reached;
    PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    Pump();
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nTrackPos, pos);
    // The release ends this drag before the next press, and Take() drops its notes.
    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    Pump();
    Take();
  }
  EXPECT_EQ(reached, 66) << "one position for each pixel of the thumb's room past the first";
  EXPECT_EQ(refused, 200 - 66);
}

TEST_F(ScrollTest, TheTrackbarMovesItselfThenTells) {
  HWND tb = Make(u"msctls_trackbar32", TBS_HORZ, 0, 0, 216, 30);
  EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), 100);
  // The range travels as two 16-bit halves of one LPARAM, so -10 arrives as 0xFFF6 and must be
  // read back as a signed value.
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(-10, 200));
  EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), -10);
  SendMessageW(tb, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 200) << "clamped to the range";
  SendMessageW(tb, TBM_SETRANGEMAX, TRUE, 100);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 100) << "a smaller range pulls it in";
  SendMessageW(tb, TBM_SETRANGEMIN, TRUE, 0);
  // Both calls answer the former size, 20 for the page and 1 for the line. The new 25 and 5 are
  // the steps that the key table below counts with.
  EXPECT_EQ(SendMessageW(tb, TBM_SETPAGESIZE, 0, 25), 20);
  EXPECT_EQ(SendMessageW(tb, TBM_SETLINESIZE, 0, 5), 1);
  SendMessageW(tb, TBM_SETPOS, TRUE, 50);
  Take();
  struct Case {
    int vk;
    int pos;
    const char* code;
  };
  const Case cases[] = {
      {VK_RIGHT, 55, "WM_HSCROLL TB_LINEDOWN 0"}, {VK_UP, 50, "WM_HSCROLL TB_LINEUP 0"},
      {VK_NEXT, 75, "WM_HSCROLL TB_PAGEDOWN 0"},  {VK_PRIOR, 50, "WM_HSCROLL TB_PAGEUP 0"},
      {VK_END, 100, "WM_HSCROLL TB_BOTTOM 0"},    {VK_HOME, 0, "WM_HSCROLL TB_TOP 0"},
  };
  // Each key starts from where the one before it ended, so the order of the table matters: 50 + 5
  // = 55, 55 - 5 = 50, 50 + 25 = 75, 75 - 25 = 50, then the two ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Key(tb, c.vk);
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), c.pos);
    EXPECT_EQ(Take(), (Notes{c.code, "WM_HSCROLL TB_ENDTRACK 0"}));
  }
  // The thumb dragged to 40: moves and tells as it goes.
  POINT from, to;
  ASSERT_TRUE(platform::user::TrackbarPoint(tb, platform::user::ScrollPart::kThumb, &from));
  ASSERT_TRUE(platform::user::TrackbarThumbPoint(tb, 40, &to));
  PostMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(tb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  Pump();
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(Take(), (Notes{"WM_HSCROLL TB_THUMBTRACK 40", "WM_HSCROLL TB_THUMBPOSITION 40",
                           "WM_HSCROLL TB_ENDTRACK 0"}));
  // A click on the channel pages; the programmatic position tells nothing.
  POINT page;
  // The point is asked for after the drag, since the channel beyond the thumb depends on position
  // 40. One page from there is 40 + 25 = 65.
  ASSERT_TRUE(platform::user::TrackbarPoint(tb, platform::user::ScrollPart::kPageDown, &page));
  ClickAt(tb, page.x, page.y);
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 65);
  SendMessageW(tb, TBM_SETPOS, TRUE, 10);
  // One Take() covers the click and the TBM_SETPOS after it, so a note from the message would show
  // up here as an extra entry.
  EXPECT_EQ(Take(), (Notes{"WM_HSCROLL TB_PAGEDOWN 0", "WM_HSCROLL TB_ENDTRACK 0"}));
}

}  // namespace
