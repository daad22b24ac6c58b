// Spinners, sliders and the trackbar over the rules printer: ranges from the
// value block or a page module, the position kept in step with the
// setting, mirrored sliders, thumbs of ranges past 16 bits, and the theme
// switch with and without the built-in theme library.
#include "ui64/shell/ui_scroll_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "platform/system/module.h"
#include "tests/ui64/shell/ui_controls_fixture.h"

namespace {

constexpr uint32_t kCopies = 12;  // numeric 1..999, 16-bit
constexpr uint32_t kWide = 6;     // an unsigned 32-bit member

// What the page modules answer for events 46 and 58.
struct Answers {
  // Zero leaves the spin range event untouched, so the maximum and minimum below count only when
  // this is nonzero. The mirrored answer does not depend on it.
  int32_t answered = 0;
  int32_t maximum = 0;
  int32_t minimum = 0;
  int32_t mirrored = 0;
  std::vector<int32_t> scrolled{};  // values of event 43
};
// The handler is a plain function and receives no pointer to the fixture, so it finds the running
// test's answers here. Null means no test is active, and the handler then does nothing.
thread_local Answers* g_answers = nullptr;

// Answers travel back through the record that arg points to, whose type follows from the event
// number. The return value is 0 for every event, answered or not.
int AnswerEvents(StgContext*, uint32_t event, void* arg, void*) {
  if (g_answers == nullptr || arg == nullptr) return 0;
  if (event == kUiEventSpinRange && g_answers->answered != 0) {
    auto* e = static_cast<UiSpinRangeEvent*>(arg);
    e->answered = 1;
    e->maximum = g_answers->maximum;
    e->minimum = g_answers->minimum;
  } else if (event == kUiEventSliderMirrored) {
    static_cast<UiSliderMirrorEvent*>(arg)->answer = g_answers->mirrored;
  } else if (event == kUiEventSpinScrolled) {
    g_answers->scrolled.push_back(static_cast<UiSpinValueEvent*>(arg)->value);
  }
  return 0;
}

class UiScrollControls : public ui_testing::UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // code below would go on to use a context that may be null.
    if (HasFatalFailure()) return;
    g_answers = &answers_;
    // Row 0 of the context's group table answers the events.
    ctx_->ws->handler_rows[0].notify = AnswerEvents;
  }
  void TearDown() override {
    // The pointer outlives the fixture, while the answers it points to do not. It is cleared
    // before the base teardown so that events raised during that step find no answers.
    g_answers = nullptr;
    UiControlsTest::TearDown();
  }
  // Reads the position from the window, not from the setting, so a test can tell whether the two
  // agree.
  LRESULT Pos(const StgControlDef* c) { return SendMessageW(c->window, SBM_GETPOS, 0, 0); }
  std::pair<INT, INT> Range(const StgControlDef* c) {
    INT a = 0;
    INT b = 0;
    // SBM_GETRANGE returns its result through two pointers, the minimum through wParam and the
    // maximum through lParam, so the pair is ordered {minimum, maximum}.
    SendMessageW(c->window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&a),
                 reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  Answers answers_;
};

// Each row builds a new spinner on the same setting and varies only where the range can come from.
// A module's answer wins over the value block: the node still says 1..999 in the last row, yet
// 5..70000 is expected.
TEST_F(UiScrollControls, SpinnerRangeComesFromTheNodeOrAPageModule) {
  struct Case {
    const char* name = "";
    bool node = true;
    int32_t answered = 0;
    int32_t maximum = 0;
    int32_t minimum = 0;
    std::pair<INT, INT> range{};
  };
  const Case cases[] = {
      {.name = "the value block", .range = {1, 999}},
      {.name = "no node", .node = false, .range = {-100, 100}},
      {.name = "a page module's range",
       .answered = 1,
       .maximum = 70000,
       .minimum = 5,
       .range = {5, 70000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning the whole struct also resets the mirrored flag and the recorded scroll values, so
    // nothing carries over from the previous row.
    answers_ = {.answered = c.answered, .maximum = c.maximum, .minimum = c.minimum};
    StgControlDef spin{.key = 390, .control_id = 2101, .type = 0x17};
    StgControlDef* s = Add(spin, u"SCROLLBAR", SBS_VERT, {0, 0, 16, 30}, kCopies);
    ASSERT_NE(s, nullptr);
    // Only the node is removed. The item stays bound, which is why the position must still be 7
    // although the range falls back to -100..100.
    if (!c.node) s->bound_node = nullptr;
    // 7 lies inside all three ranges, so no clamping can hide a position that was not taken from
    // the setting.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 7));
    EXPECT_EQ(UiInitSpinScrollBar(ctx_, page_, s), 0);
    EXPECT_EQ(Range(s), c.range);
    EXPECT_EQ(Pos(s), 7);
    DestroyWindow(s->window);
    // Together with destroying the window, this empties the page before the next row adds a
    // control with the same key and id.
    page_->control_count = 0;
  }
  // No item: nothing.
  StgControlDef bare{.control_id = 2102, .type = 0x17};
  // Successful initialisation returns 0 as well, so the point of this call is that a control with
  // nothing bound to it gets through.
  EXPECT_EQ(UiInitSpinScrollBar(ctx_, page_, &bare), 0);
}

// Up raises the value here, the reverse of an ordinary vertical scroll bar, where SB_LINEUP moves
// towards the minimum. At the ends the step is clamped: 999 + 1 gives 999 and 1 - 1 gives 1.
TEST_F(UiScrollControls, SpinnerScrollsWriteTheClampedPosition) {
  StgControlDef* s = Add({.key = 390, .control_id = 2101, .type = 0x17, .linked_id = 2102},
                         u"SCROLLBAR", SBS_VERT, {0, 0, 16, 30}, kCopies);
  StgControlDef* edit = Add({.control_id = 2102, .type = 0x3F}, u"EDIT", 0, {20, 0, 80, 20});
  ASSERT_NE(edit, nullptr);
  UiInitSpinScrollBar(ctx_, page_, s);
  struct Case {
    const char* name = "";
    uint64_t start = 0;
    WORD code = 0;
    uint64_t after = 0;
  };
  const Case cases[] = {
      {.name = "line up adds", .start = 5, .code = SB_LINEUP, .after = 6},
      {.name = "line down subtracts", .start = 5, .code = SB_LINEDOWN, .after = 4},
      {.name = "at the maximum", .start = 999, .code = SB_LINEUP, .after = 999},
      {.name = "at the minimum", .start = 1, .code = SB_LINEDOWN, .after = 1},
      // Without a tag-3 page step a page moves nothing.
      {.name = "page up", .start = 5, .code = SB_PAGEUP, .after = 5},
      {.name = "end of scroll keeps", .start = 5, .code = SB_ENDSCROLL, .after = 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, c.start));
    // The setting was written directly, so the bar has to be brought to the row's start value
    // before it is scrolled.
    UiRefreshSpinScrollBar(ctx_, page_, s);
    // The result is dropped on purpose. Calling this before the scroll keeps earlier paints out of
    // the count of 1 expected below.
    Taken(nullptr, WM_PAINT);
    EXPECT_EQ(UiOnSpinScrollMessage(ctx_, page_, s, WM_VSCROLL, MAKELONG(c.code, 0),
                                    reinterpret_cast<LPARAM>(s->window)),
              1);
    EXPECT_EQ(Value(kCopies), c.after);
    // This holds for rows whose value stays the same too, such as the page up at 5: a handled
    // scroll repaints the edit whether or not the setting moved.
    EXPECT_EQ(Taken(edit->window, WM_PAINT), 1);  // the linked edit shows it
  }
  // Another bar's scroll, or a greyed spinner: not handled.
  EXPECT_EQ(UiOnSpinScrollMessage(ctx_, page_, s, WM_VSCROLL, SB_LINEUP,
                                  reinterpret_cast<LPARAM>(edit->window)),
            0);
  // The next call names the spinner's own window, as the loop did, so the greyed state alone is
  // what makes it return 0.
  s->state = kStgControlGreyed;
  EXPECT_EQ(UiOnSpinScrollMessage(ctx_, page_, s, WM_VSCROLL, SB_LINEUP,
                                  reinterpret_cast<LPARAM>(s->window)),
            0);
  // The refresh of a greyed spinner disables its window.
  UiRefreshSpinScrollBar(ctx_, page_, s);
  EXPECT_FALSE(IsWindowEnabled(s->window));
}

TEST_F(UiScrollControls, ThumbsPastSixteenBitsKeepTheirWholePosition) {
  // The module's range is needed because the node bound by Add would stop the position at 999, far
  // below the 16-bit limit.
  answers_ = {.answered = 1, .maximum = 100000, .minimum = 0};
  StgControlDef* s = Add({.key = 390, .control_id = 2101, .type = 0x17}, u"SCROLLBAR", SBS_VERT,
                         {0, 0, 16, 300}, kCopies);
  // The spinner keeps a 32-bit member here.
  s->bound_item = StgFindEntry(&ctx_->tables, kWide);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kWide, 0));
  UiInitSpinScrollBar(ctx_, page_, s);
  // This test never calls the scroll handler itself. The bar reports the drag to its parent, so
  // routing must be in place before the first mouse message.
  RoutePageMessages();
  // Drag the thumb (below the upper arrow) to the bottom as a user does:
  // the platform's track position, not the 16 bits of the message, is the
  // one taken.
  SendMessageW(s->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));
  // Row 299 is the last one of a bar 300 high, which takes the thumb to the end of its travel. The
  // value is read before the button is released, so it comes from tracking alone.
  SendMessageW(s->window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 299));
  const uint64_t tracked = Value(kWide);
  SendMessageW(s->window, WM_LBUTTONUP, 0, MAKELPARAM(8, 299));
  // 65535 is the most the message's high word can carry. A position of 100000 cut to 16 bits would
  // arrive as 34464 and fail here.
  EXPECT_GT(tracked, 65535u);
  // Releasing the button sends further scroll codes, and none of them may replace the tracked
  // value with a truncated one.
  EXPECT_EQ(Value(kWide), tracked);
}

// A page is ten units, so 50 becomes 40, and 3 - 10 = -7 is clamped to the minimum 1. In the
// mirrored row the thumb at 150 stores 999 - 150 = 849.
TEST_F(UiScrollControls, SliderStepsMirrorAndClamp) {
  StgControlDef* bar = Add({.key = 390, .control_id = 2101, .type = 0x52}, u"SCROLLBAR", SBS_HORZ,
                           {0, 0, 200, 16}, kCopies);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(UiInitSliderScrollBar(ctx_, page_, bar), 1);
  EXPECT_EQ(Range(bar), (std::pair<INT, INT>{1, 999}));
  struct Case {
    const char* name = "";
    int32_t mirrored = 0;
    uint64_t start = 0;
    WORD code = 0;
    WORD thumb = 0;
    uint64_t after = 0;
  };
  const Case cases[] = {
      {.name = "line right", .start = 50, .code = SB_LINERIGHT, .after = 51},
      {.name = "page left", .start = 50, .code = SB_PAGELEFT, .after = 40},
      {.name = "to the right end is one unit", .start = 50, .code = SB_RIGHT, .after = 51},
      {.name = "to the left end is one unit", .start = 50, .code = SB_LEFT, .after = 49},
      {.name = "page past the minimum", .start = 3, .code = SB_PAGELEFT, .after = 1},
      {.name = "thumb", .start = 50, .code = SB_THUMBTRACK, .thumb = 150, .after = 150},
      // Mirrored: range maximum less the position.
      {.name = "mirrored thumb",
       .mirrored = 1,
       .start = 50,
       .code = SB_THUMBTRACK,
       .thumb = 150,
       .after = 849},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refresh runs unmirrored so the bar starts at the row's plain value. The mirrored answer
    // is switched on afterwards and affects the scroll message only.
    answers_.mirrored = 0;
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, c.start));
    UiRefreshSliderScrollBar(ctx_, page_, bar);
    answers_.mirrored = c.mirrored;
    // No thumb is being dragged here, so the position 150 exists only in the high word of the
    // message.
    EXPECT_EQ(UiOnSliderMessage(ctx_, page_, bar, WM_HSCROLL, MAKELONG(c.code, c.thumb),
                                reinterpret_cast<LPARAM>(bar->window)),
              1);
    EXPECT_EQ(Value(kCopies), c.after);
  }
}

// The position shown is the maximum less the value: 999 - 50 = 949. A value of 999 would give 0,
// which lies below the range and is clamped to 1.
TEST_F(UiScrollControls, MirroredSliderShowsTheOtherEnd) {
  StgControlDef* bar = Add({.key = 390, .control_id = 2101, .type = 0x54}, u"SCROLLBAR", SBS_HORZ,
                           {0, 0, 200, 16}, kCopies);
  UiInitSliderScrollBar(ctx_, page_, bar);
  struct Case {
    const char* name = "";
    int32_t mirrored = 0;
    uint64_t value = 0;
    LRESULT pos = 0;
  };
  const Case cases[] = {
      {.name = "plain", .value = 50, .pos = 50},
      {.name = "mirrored", .mirrored = 1, .value = 50, .pos = 949},
      {.name = "mirrored, clamped to the minimum", .mirrored = 1, .value = 999, .pos = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers_.mirrored = c.mirrored;
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, c.value));
    EXPECT_EQ(UiRefreshReversedSlider(ctx_, page_, bar), 1);
    EXPECT_EQ(Pos(bar), c.pos);
  }
}

// The thumb is as wide as an arrow, so travel is 200 - 3 * 16 = 152 and half way is 16 + 152 / 2 =
// 92. The wide range needs more than 32 bits for travel times position (152 * 1000000000), and the
// empty range must not lead to a division by zero.
TEST_F(UiScrollControls, ThumbPlacement) {
  struct Case {
    const char* name = "";
    int width = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t position = 0;
    int left = 0;
  };
  // Arrows of 16: a bar of 200 has a track of 168 and a travel of 152.
  const Case cases[] = {
      {.name = "minimum", .width = 200, .minimum = 0, .maximum = 200, .position = 0, .left = 16},
      {.name = "maximum", .width = 200, .minimum = 0, .maximum = 200, .position = 200, .left = 168},
      {.name = "half", .width = 200, .minimum = 0, .maximum = 200, .position = 100, .left = 92},
      {.name = "wide range",
       .width = 200,
       .minimum = 0,
       .maximum = 2000000000,
       .position = 1000000000,
       .left = 92},
      {.name = "empty range", .width = 200, .minimum = 0, .maximum = 0, .position = 0, .left = 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiSliderThumbLeft(c.width, 16, c.minimum, c.maximum, c.position), c.left);
  }
}

TEST_F(UiScrollControls, TheThemeIsSwitchedOffOnlyThroughTheBuiltInLibrary) {
  StgControlDef* bar = Add({.key = 390, .control_id = 2101, .type = 0x54}, u"SCROLLBAR", SBS_HORZ,
                           {0, 0, 200, 16}, kCopies);
  // Without the library the slider still initialises.
  EXPECT_EQ(UiSwitchOffWindowTheme(bar->window), 0);
  EXPECT_EQ(UiInitSliderScrollBar(ctx_, page_, bar), 1);
  // Static because a lambda without captures, the only kind that converts to a function pointer,
  // can still reach it.
  static HWND themed = nullptr;
  platform::RegisterBuiltinModule(
      u"UxTheme.dll",
      {{"SetWindowTheme", reinterpret_cast<FARPROC>(+[](HWND w, LPCWSTR, LPCWSTR) -> HRESULT {
          themed = w;
          return 0;
        })}});
  EXPECT_EQ(UiInitSliderScrollBar(ctx_, page_, bar), 1);
  EXPECT_EQ(themed, bar->window);
  // A plain slider keeps its look.
  themed = nullptr;
  // The control and its window stay the same, so the type alone decides whether the theme is
  // switched off.
  bar->type = 0x52;
  UiInitSliderScrollBar(ctx_, page_, bar);
  EXPECT_EQ(themed, nullptr);
  // Taken back: a later test (or this one, repeated) meets no theme library.
  platform::RegisterBuiltinModule(u"UxTheme.dll", {{"SetWindowTheme", nullptr}});
  EXPECT_EQ(UiSwitchOffWindowTheme(bar->window), 0);
}

TEST_F(UiScrollControls, TrackbarFollowsTheSetting) {
  StgControlDef* track = Add({.key = 390, .control_id = 2101, .type = 0x55}, u"msctls_trackbar32",
                             0, {0, 0, 200, 30}, kCopies);
  ASSERT_NE(track, nullptr);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 30));
  EXPECT_EQ(UiInitTrackbar(ctx_, page_, track), 1);
  EXPECT_EQ(SendMessageW(track->window, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(track->window, TBM_GETRANGEMAX, 0, 0), 999);
  EXPECT_EQ(SendMessageW(track->window, TBM_GETPOS, 0, 0), 30);
  // TBM_SETPOS moves the thumb without notifying the parent, so the setting remains 30 until the
  // scroll message below is handled.
  SendMessageW(track->window, TBM_SETPOS, TRUE, 44);
  // The high word of the message is 0 here, so the stored 44 must have been read from the trackbar
  // itself.
  EXPECT_EQ(UiOnTrackbarScroll(ctx_, page_, track, WM_HSCROLL, TB_THUMBPOSITION,
                               reinterpret_cast<LPARAM>(track->window)),
            1);
  EXPECT_EQ(Value(kCopies), 44u);
  // A vertical scroll is reported as not handled even though it names the right window.
  EXPECT_EQ(UiOnTrackbarScroll(ctx_, page_, track, WM_VSCROLL, 0,
                               reinterpret_cast<LPARAM>(track->window)),
            0);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 12));
  // The opposite direction: the setting was changed behind the control, and the refresh has to
  // move the thumb to it.
  UiRefreshTrackbar(ctx_, page_, track);
  EXPECT_EQ(SendMessageW(track->window, TBM_GETPOS, 0, 0), 12);
}

}  // namespace
