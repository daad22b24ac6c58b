// Hover tips on a plain dialog: one pending tip per control and key, its
// text and size from the page's font, its place inside the screen less the
// taskbar, the one-second show, removal, combo items and preset icons.
#include "ui64/shell/ui_hover_tip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/snapshots.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/ui_event_lines.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

constexpr char kSource[] = R"(
STRING 31010 "Feeds from the side tray."
STRING 31011 "First line\nSecond, longer line"
DIALOG 3000 200 120 "Tips" WS_POPUP|WS_CAPTION FONT "MS Shell Dlg" 8
CONTROL 3001 BUTTON "Change" 10 10 50 14
CONTROL 3002 COMBOBOX "" 10 30 80 60 CBS_DROPDOWNLIST
CONTROL 2001 LISTBOX "" 10 50 170 60 LBS_NOTIFY
CONTROL 2067 STATIC "" 100 10 60 30
END
)";
constexpr uint16_t kOneLine = 31010;
constexpr uint16_t kTwoLines = 31011;

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

class UiHoverTip : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ctx_->resource_library = ui_testing::LoadResourceSource(root_, "TIPS", kSource);
    ASSERT_NE(ctx_->resource_library, nullptr);
    page_ =
        CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(3000), nullptr, PlainProc, 0);
    ASSERT_NE(page_, nullptr);
    MoveWindow(page_, 0, 0, 400, 300, FALSE);
    ShowWindow(page_, SW_SHOWNORMAL);
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    button_ = {
        .control_id = 3001, .type = 0x15, .tip_id = kOneLine, .window = GetDlgItem(page_, 3001)};
    combo_ = {.control_id = 3002, .type = kUiTypeCombo, .window = GetDlgItem(page_, 3002)};
    icons_ = {.control_id = 2001, .type = kUiTypeIconList, .window = GetDlgItem(page_, 2001)};
  }
  void TearDown() override {
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // The size a text of these lines takes in the page's font, as the tip
  // measures it: the widest line, one line's height per line.
  SIZE Expected(const std::vector<std::u16string>& lines) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(page_, WM_GETFONT, 0, 0)));
    SIZE total{};
    for (const std::u16string& line : lines) {
      SIZE s{};
      GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &s);
      total.cx = std::max(total.cx, s.cx);
      total.cy += s.cy;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return total;
  }
  static RECT Rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  static std::string Text(HWND window) {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return Utf16ToUtf8(text);
  }

  StgContext* ctx_ = nullptr;
  HWND page_ = nullptr;
  UiStateBlock* block_ = nullptr;
  StgControlDef button_;
  StgControlDef combo_;
  StgControlDef icons_;
};

TEST_F(UiHoverTip, OnePendingTipPerControlAndKeyWithTheMeasuredSize) {
  EXPECT_EQ(UiShowControlTip(ctx_, &button_, page_, 20, 15), 20);
  HWND tip = block_->tip_window;
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(block_->hover_timer, kUiHoverTimerId);
  EXPECT_EQ(block_->tip_control_id, 3001);
  EXPECT_EQ(block_->hover_control, button_.window);
  EXPECT_EQ(Text(tip), "Feeds from the side tray.");
  const SIZE size = Expected({u"Feeds from the side tray."});
  RECT r = Rect(tip);
  EXPECT_EQ(r.right - r.left, size.cx + 8);
  EXPECT_EQ(r.bottom - r.top, size.cy + 6);
  POINT anchor{20, 15};
  ClientToScreen(page_, &anchor);
  EXPECT_EQ(r.left, anchor.x);
  EXPECT_EQ(r.top, anchor.y);

  // The same control and key keeps the pending tip; another x is another
  // tip of the same control.
  EXPECT_EQ(UiShowControlTip(ctx_, &button_, page_, 20, 40), 20);
  EXPECT_EQ(block_->tip_window, tip);
  UiShowControlTip(ctx_, &button_, page_, 21, 15);
  EXPECT_NE(block_->tip_window, tip);
  EXPECT_FALSE(IsWindow(tip));

  // Several lines: the widest, one line's height per line.
  StgControlDef two = button_;
  two.control_id = 3009;
  two.tip_id = kTwoLines;
  UiShowControlTip(ctx_, &two, page_, 5, 5);
  const SIZE both = Expected({u"First line", u"Second, longer line"});
  r = Rect(block_->tip_window);
  EXPECT_EQ(r.right - r.left, both.cx + 8);
  EXPECT_EQ(r.bottom - r.top, both.cy + 6);

  // A control without a tip string prepares nothing.
  StgControlDef none = button_;
  none.control_id = 3010;
  none.tip_id = 0;
  UiShowControlTip(ctx_, &none, page_, 5, 5);
  EXPECT_EQ(block_->tip_window, nullptr);
  EXPECT_EQ(block_->hover_timer, 0u);
  // No context: the key is still given.
  EXPECT_EQ(UiShowControlTip(nullptr, &button_, page_, 33, 7), 33);
}

TEST_F(UiHoverTip, PlacedInsideTheScreenLessTheTaskbar) {
  const SIZE size = Expected({u"Feeds from the side tray."});
  struct Case {
    const char* taskbar = "";
    POINT anchor;
    LONG left = 0;
    LONG top = 0;
  };
  const Case cases[] = {
      {.taskbar = "none",
       .anchor = {1010, 760},
       .left = 1024 - size.cx - 16,
       .top = 768 - size.cy - 12},
      {.taskbar = "right 40", .anchor = {990, 100}, .left = 984 - size.cx - 16, .top = 100},
      {.taskbar = "bottom 30", .anchor = {100, 735}, .left = 100, .top = 738 - size.cy - 12},
      // A taskbar on the left or top only bounds a tip pushed back.
      {.taskbar = "left 50", .anchor = {10, 100}, .left = 10, .top = 100},
      {.taskbar = "top 30", .anchor = {100, 5}, .left = 100, .top = 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taskbar);
    SetFact("Taskbar", Utf8ToUtf16(c.taskbar));
    POINT client = c.anchor;
    ScreenToClient(page_, &client);
    UiShowControlTip(ctx_, nullptr, page_, 0, 0);
    block_->tip_control_id = 0;
    UiPrepareHoverTip(ctx_, &button_, page_, client.x, client.y, -1);
    ASSERT_NE(block_->tip_window, nullptr);
    const RECT r = Rect(block_->tip_window);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    DestroyWindow(block_->tip_window);
    block_->tip_window = nullptr;
    block_->hover_timer = 0;
  }
}

TEST_F(UiHoverTip, ShownAfterTheTimerWhileTheMouseStaysAndRemovedByOtherInput) {
  ui_testing::ScopedEventLines events;
  UiShowControlTip(ctx_, &button_, page_, 20, 15);
  HWND tip = block_->tip_window;
  RECT over = Rect(button_.window);
  // The mouse left the control: the timer ends, the tip stays hidden.
  SetCursorPos(over.right + 50, over.bottom + 50);
  EXPECT_EQ(UiShowPendingTip(ctx_, page_), 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(block_->hover_timer, 0u);

  block_->tip_control_id = 0;
  UiShowControlTip(ctx_, &button_, page_, 20, 15);
  tip = block_->tip_window;
  // A removal while the tip still waits for its timer leaves it pending
  // (a click on the control does not cancel its tip).
  UiShowControlTip(ctx_, nullptr, page_, 0, 0);
  EXPECT_EQ(block_->tip_window, tip);
  EXPECT_NE(block_->hover_timer, 0u);

  SetCursorPos(over.left + 2, over.top + 2);
  EXPECT_EQ(UiShowPendingTip(ctx_, page_), 1);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(events.lines, std::vector<std::string>{"tip \"Feeds from the side tray.\""});

  // Shown, it goes with the next removal, and the page repaints.
  platform::user::ResetThreadQueue();
  UiShowControlTip(ctx_, nullptr, page_, 0, 0);
  EXPECT_FALSE(IsWindow(tip));
  EXPECT_EQ(block_->tip_window, nullptr);
  EXPECT_EQ(block_->tip_control_id, 0);
  EXPECT_EQ(platform::user::PostedCount(), 1u);
  // Nothing to remove asks for no paint (a paint handler removes tips).
  platform::user::ResetThreadQueue();
  UiShowControlTip(ctx_, nullptr, page_, 0, 0);
  EXPECT_EQ(platform::user::PostedCount(), 0u);
}

TEST_F(UiHoverTip, ComboItemsAreKeyedByIndexAndReadWhole) {
  const std::u16string long_item(1500, u'x');
  SendMessageW(combo_.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Plain paper"));
  SendMessageW(combo_.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long_item.c_str()));
  SendMessageW(combo_.window, CB_SETITEMDATA, 0, 13137);
  SendMessageW(combo_.window, CB_SETCURSEL, 0, 0);

  EXPECT_EQ(UiPrepareHoverTip(ctx_, &combo_, page_, 30, 40, 1), 1);
  ASSERT_NE(block_->tip_window, nullptr);
  EXPECT_EQ(Text(block_->tip_window), Utf16ToUtf8(long_item));
  // Without an index: the selection's text, keyed by x.
  EXPECT_EQ(UiPrepareHoverTip(ctx_, &combo_, page_, 30, 40, -1), 30);
  EXPECT_EQ(Text(block_->tip_window), "Plain paper");

  // The printer picture keys its tray regions by y.
  StgControlDef picture = button_;
  picture.control_id = kUiPrinterPictureId;
  EXPECT_EQ(UiShowControlTip(ctx_, &picture, page_, 110, 12), 12);
  HWND first = block_->tip_window;
  EXPECT_EQ(UiShowControlTip(ctx_, &picture, page_, 140, 12), 12);
  EXPECT_EQ(block_->tip_window, first);
  EXPECT_EQ(UiShowControlTip(ctx_, &picture, page_, 110, 30), 30);
  EXPECT_NE(block_->tip_window, first);
}

TEST_F(UiHoverTip, PresetIconsShowTheirCommentInTheFirstRowOnly) {
  // Entry 1's comment in the printer's list section.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(EnvGetPrivateIniPath(ctx_))));
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"PresetList1Comment",
                                u"Booklet\\nfor handouts", EnvGetPrivateIniPath(ctx_)));
  SendMessageW(icons_.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PresetList0"));
  SendMessageW(icons_.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PresetList1"));
  RECT list = Rect(icons_.window);
  POINT corner{list.left, list.top};
  ScreenToClient(page_, &corner);
  const StgOwnerDrawSize* cell = StgFindOwnerDrawSize(2001);
  ASSERT_NE(cell, nullptr);
  const uint32_t depth = StgGetChangeDepth(ctx_);

  // The second cell of the first row: anchored at its centre column, half
  // a cell below the list's top; the comment's \n breaks the line.
  UiShowControlTip(ctx_, &icons_, page_, corner.x + cell->width + 3, corner.y + 5);
  ASSERT_NE(block_->tip_window, nullptr);
  EXPECT_EQ(Text(block_->tip_window), "Booklet\r\nfor handouts");
  EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
  const SIZE size = Expected({u"Booklet", u"for handouts"});
  POINT anchor{corner.x + cell->width + cell->width / 2, corner.y + cell->height / 2};
  ClientToScreen(page_, &anchor);
  const RECT r = Rect(block_->tip_window);
  EXPECT_EQ(r.left, anchor.x);
  EXPECT_EQ(r.top, anchor.y);
  EXPECT_EQ(r.bottom - r.top, size.cy + 6);

  // Below the first row, or past the last entry: no tip.
  UiShowControlTip(ctx_, &icons_, page_, corner.x + 3, corner.y + cell->height + 1);
  EXPECT_EQ(block_->tip_window, nullptr);
  UiShowControlTip(ctx_, &icons_, page_, corner.x + 2 * cell->width + 3, corner.y + 5);
  EXPECT_EQ(block_->tip_window, nullptr);
}

}  // namespace
