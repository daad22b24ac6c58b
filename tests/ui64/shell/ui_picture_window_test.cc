// The information icons: the lock or information text on a click or Space,
// the hand cursor with the mouse captured, the picture and the focus frame
// painted, and the focused icon remembered per thread.
#include "ui64/shell/ui_picture_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/ui_event_lines.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

constexpr WCHAR kPageClass[] = u"TavoIconPage";
constexpr DWORD kIconStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | SS_BITMAP;
// Texts of the demo library: one reads as a lock, one as a note.
constexpr uint16_t kLockText = 12041;
constexpr uint16_t kInfoText = 12012;

// A page of the context (1001) as a window with the context in its dialog
// data, one control of it as a child, and the control's icon beside it.
class UiInfoIcon : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    ctx_->dialog_id = 1001;
    page_ = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1001));
    ASSERT_NE(page_, nullptr);
    record_ = const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, page_, 2003));
    ASSERT_NE(record_, nullptr);
    record_->info_id = kInfoText;
    record_->lock_message_id = kLockText;

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kPageClass;
    RegisterClassW(&wc);
    page_window_ = CreateWindowExW(0, kPageClass, u"", WS_POPUP | WS_VISIBLE, 40, 30, 200, 100,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_window_, nullptr);
    SetWindowLongPtrW(page_window_, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
    page_->window = page_window_;
    record_->window = CreateWindowExW(0, u"BUTTON", u"Change", WS_CHILD | WS_VISIBLE, 40, 10, 60,
                                      20, page_window_, nullptr, nullptr, nullptr);
    ASSERT_NE(record_->window, nullptr);
    icon_ = MakeIcon(page_window_, record_);
    ASSERT_NE(icon_, nullptr);
  }
  void TearDown() override {
    if (record_ != nullptr) record_->window = nullptr;
    if (page_ != nullptr) page_->window = nullptr;
    platform::user::DestroyThreadWindows();
    UnregisterClassW(kPageClass, nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ui_testing::UiPrinterTest::TearDown();
  }

  static HWND MakeIcon(HWND page, const StgControlDef* record) {
    HWND icon = CreateWindowExW(0, u"STATIC", u"", kIconStyle, 20, 10, 20, 20, page, nullptr,
                                nullptr, nullptr);
    if (icon == nullptr) return nullptr;
    SetWindowLongPtrW(icon, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    if (!UiSubclassInfoIcon(icon)) return nullptr;
    return icon;
  }

  std::string Text(uint16_t id) {
    WCHAR text[1025] = {};
    EnvLoadString(ctx_, id, text, 1025, FALSE);
    return platform::user::Quoted(text);
  }

  // The icon's centre in screen coordinates, or a point left of it.
  LPARAM ScreenPoint(bool inside) const {
    RECT r{};
    GetWindowRect(icon_, &r);
    const int x = inside ? (r.left + r.right) / 2 : r.left - 1;
    return MAKELPARAM(x, (r.top + r.bottom) / 2);
  }

  StgContext* ctx_ = nullptr;
  StgDialogDef* page_ = nullptr;
  StgControlDef* record_ = nullptr;
  HWND page_window_ = nullptr;
  HWND icon_ = nullptr;
};

TEST_F(UiInfoIcon, ClickOrSpaceShowsTheLockMessageOrTheInformationText) {
  ASSERT_NE(Text(kLockText), Text(kInfoText));
  ASSERT_NE(Text(kInfoText), "\"\"");
  struct Case {
    const char* name = "";
    int32_t flag_word = 0;
    int locked = 0;
    uint16_t info_id = kInfoText;
    UINT message = WM_LBUTTONUP;
    WPARAM key = 0;
    uint16_t shown = 0;  // 0: no box
  };
  const Case cases[] = {
      {.name = "merely disabled", .shown = kInfoText},
      {.name = "edits a lock", .flag_word = 1, .shown = kLockText},
      {.name = "locked", .locked = 1, .shown = kLockText},
      {.name = "space", .message = WM_KEYUP, .key = VK_SPACE, .shown = kInfoText},
      {.name = "another key", .message = WM_KEYUP, .key = VK_RETURN},
      {.name = "button down only", .message = WM_LBUTTONDOWN},
      {.name = "no text to show", .info_id = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_->flag_word = c.flag_word;
    record_->info_id = c.info_id;
    // The control's lock setting stands for whatever lock applies.
    record_->lock_setting_id = kStgIdLockInfoLockInfo;
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLockInfoLockInfo, static_cast<uint64_t>(c.locked)));
    ui_testing::ScopedEventLines events;
    SendMessageW(icon_, c.message, c.key, MAKELPARAM(5, 5));
    std::vector<std::string> expected;
    // The printer's name as caption, MB_ICONINFORMATION with OK; no run
    // answers it here.
    if (c.shown != 0)
      expected.push_back("msgbox \"Office\" information,ok " + Text(c.shown) + " -> none");
    EXPECT_EQ(events.lines, expected);
  }
}

TEST_F(UiInfoIcon, HandCursorHoldsTheMouseUntilThePointerLeaves) {
  UiStateBlock* state = UiGetStateBlock(ctx_);
  ASSERT_NE(state, nullptr);
  // Stand-ins for the module's two hands.
  const HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
  const HCURSOR pressed = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT));
  const HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  state->hand_cursor = hand;
  state->pressed_hand_cursor = pressed;
  SetCursor(arrow);
  ReleaseCapture();
  struct Step {
    const char* name = "";
    UINT message = 0;
    LPARAM lparam = 0;
    LRESULT result = 0;
    HCURSOR cursor = nullptr;
    bool captured = false;
  };
  const Step steps[] = {
      {.name = "pointer beside the icon",
       .message = WM_NCHITTEST,
       .lparam = ScreenPoint(false),
       .result = HTTRANSPARENT,
       .cursor = arrow},
      {.name = "pointer arrives",
       .message = WM_NCHITTEST,
       .lparam = ScreenPoint(true),
       .result = HTCLIENT,
       .cursor = hand,
       .captured = true},
      {.name = "pointer stays",
       .message = WM_NCHITTEST,
       .lparam = ScreenPoint(true),
       .result = HTCLIENT,
       .cursor = hand,
       .captured = true},
      {.name = "move inside",
       .message = WM_MOUSEMOVE,
       .lparam = MAKELPARAM(3, 3),
       .result = 1,
       .cursor = hand,
       .captured = true},
      {.name = "press",
       .message = WM_LBUTTONDOWN,
       .lparam = MAKELPARAM(3, 3),
       .cursor = pressed,
       .captured = true},
      {.name = "release",
       .message = WM_LBUTTONUP,
       .lparam = MAKELPARAM(3, 3),
       .cursor = hand,
       .captured = true},
      {.name = "move out", .message = WM_MOUSEMOVE, .lparam = MAKELPARAM(-2, 3), .cursor = hand},
  };
  ui_testing::ScopedEventLines events;  // the click's box
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(SendMessageW(icon_, s.message, 0, s.lparam), s.result);
    EXPECT_EQ(GetCursor(), s.cursor);
    EXPECT_EQ(GetCapture() == icon_, s.captured);
  }
  // The arrow the hand replaced is kept to be put back.
  EXPECT_EQ(state->saved_cursor, arrow);
  ASSERT_EQ(events.lines.size(), 1u);

  // Off the bottom and the right edge: both count as outside.
  for (const LPARAM out : {MAKELPARAM(3, 200), MAKELPARAM(200, 3)}) {
    SetCursor(arrow);
    ASSERT_EQ(SendMessageW(icon_, WM_NCHITTEST, 0, ScreenPoint(true)), HTCLIENT);
    ASSERT_EQ(GetCapture(), icon_);
    SendMessageW(icon_, WM_MOUSEMOVE, 0, out);
    EXPECT_EQ(GetCapture(), nullptr);
  }

  // Without a context the icon is a plain static: no hand, no capture.
  SetCursor(arrow);
  SetWindowLongPtrW(page_window_, DWLP_USER, 0);
  EXPECT_EQ(SendMessageW(icon_, WM_NCHITTEST, 0, ScreenPoint(true)), HTTRANSPARENT);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UiInfoIcon, CursorsTheModuleDidNotLoadFallBackToTheSystemHand) {
  // A null cursor would hide the pointer.
  const HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  SetCursor(arrow);
  EXPECT_EQ(SendMessageW(icon_, WM_NCHITTEST, 0, ScreenPoint(true)), HTCLIENT);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
  SendMessageW(icon_, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
  EXPECT_NE(GetCursor(), nullptr);
}

TEST_F(UiInfoIcon, PaintPlacesTheInfoPictureAndFramesTheFocusOnce) {
  RECT client{};
  ASSERT_TRUE(GetClientRect(icon_, &client));
  char layer[96];
  std::snprintf(layer, sizeof layer, "UiDrawPictureLayer id=7006 flags=0x1 rect=0,0,%d,%d",
                static_cast<int>(client.right), static_cast<int>(client.bottom));
  const auto paint = [&] {
    ui_testing::ScopedCallRecorder recorder;
    InvalidateRect(icon_, nullptr, TRUE);
    UpdateWindow(icon_);
    return recorder.Only({"UiDrawPictureLayer"});
  };
  EXPECT_EQ(paint(), std::vector<std::string>{layer});

  // Taking the focus remembers the icon and has the page repaint around it.
  UpdateWindow(page_window_);
  SetFocus(icon_);
  EXPECT_EQ(UiFocusedInfoIcon(), icon_);
  RECT dirty{};
  EXPECT_TRUE(GetUpdateRect(page_window_, &dirty, FALSE));
  RECT icon{};
  GetWindowRect(icon_, &icon);
  POINT in_page[2] = {{icon.left, icon.top}, {icon.right, icon.bottom}};
  MapWindowPoints(nullptr, page_window_, in_page, 2);
  EXPECT_LE(dirty.left, in_page[0].x);
  EXPECT_LE(dirty.top, in_page[0].y);
  EXPECT_GE(dirty.right, in_page[1].x);
  EXPECT_GE(dirty.bottom, in_page[1].y);

  // The paint with the focus draws the (inverting, dotted) frame and
  // forgets the icon: the next paint leaves the frame's pixels alone.
  HDC dc = GetDC(icon_);
  ASSERT_NE(dc, nullptr);
  const COLORREF before = GetPixel(dc, 1, 0);
  paint();
  const COLORREF framed = GetPixel(dc, 1, 0);
  EXPECT_NE(framed, before);
  EXPECT_EQ(UiFocusedInfoIcon(), nullptr);
  paint();
  EXPECT_EQ(GetPixel(dc, 1, 0), framed);
  ReleaseDC(icon_, dc);

  // Remembered but without the focus: no frame, still remembered.
  SendMessageW(icon_, WM_SETFOCUS, 0, 0);
  SetFocus(page_window_);
  paint();
  EXPECT_EQ(UiFocusedInfoIcon(), icon_);

  // No context, or no record: the static paints itself.
  SetWindowLongPtrW(page_window_, DWLP_USER, 0);
  EXPECT_TRUE(paint().empty());
  SetWindowLongPtrW(page_window_, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
  SetWindowLongPtrW(icon_, GWLP_USERDATA, 0);
  EXPECT_TRUE(paint().empty());
  EXPECT_EQ(SendMessageW(icon_, WM_NCPAINT, 1, 0), 0);
}

TEST_F(UiInfoIcon, FocusedIconIsRememberedPerThreadAndForgottenWithItsWindow) {
  SendMessageW(icon_, WM_SETFOCUS, 0, 0);
  ASSERT_EQ(UiFocusedInfoIcon(), icon_);
  HWND other_thread_before = icon_;
  HWND other_thread_own = nullptr;
  std::thread([&] {
    other_thread_before = UiFocusedInfoIcon();
    HWND page = CreateWindowExW(0, kPageClass, u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    HWND icon = page != nullptr ? MakeIcon(page, record_) : nullptr;
    if (icon != nullptr) SendMessageW(icon, WM_SETFOCUS, 0, 0);
    other_thread_own = UiFocusedInfoIcon() == icon ? icon : nullptr;
    platform::user::DestroyThreadWindows();
  }).join();
  EXPECT_EQ(other_thread_before, nullptr);
  EXPECT_NE(other_thread_own, nullptr);
  EXPECT_EQ(UiFocusedInfoIcon(), icon_);

  DestroyWindow(icon_);
  icon_ = nullptr;
  EXPECT_EQ(UiFocusedInfoIcon(), nullptr);
}

TEST_F(UiInfoIcon, SubclassingKeepsTheStaticBehindTheIcon) {
  EXPECT_FALSE(UiSubclassInfoIcon(nullptr));
  EXPECT_TRUE(UiSubclassInfoIcon(icon_));  // twice: still one procedure
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(icon_, GWLP_WNDPROC)), UiPictureWndProc);
  // What the icon does not take reaches the static.
  EXPECT_EQ(SendMessageW(icon_, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  SetWindowTextW(icon_, u"i");
  WCHAR text[4] = {};
  EXPECT_EQ(GetWindowTextW(icon_, text, 4), 1);
}

}  // namespace
