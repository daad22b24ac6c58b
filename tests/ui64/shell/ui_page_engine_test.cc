// The page engine over the demo printer's page templates: binding once per
// context, the deferred layout, the refresh (preset detachment, the focus
// fix-up, information icons, list rebuilds, hidden controls), the preset-save
// buttons and commands, PSN_APPLY's road and the closing commands of
// sub-dialogs. Message boxes are answered as a script answers them; the
// page modules' calls not built yet are read from the call record.
#include "ui64/shell/ui_page_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/ui_event_lines.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using ui_testing::BoxLine;
using ui_testing::ScopedCallRecorder;

constexpr WCHAR kSheetClass[] = u"TavoTestSheet";
constexpr uint64_t kPresetBase = 119;

// A stand-in for the sheet frame: OK and Cancel buttons, and the PSM_
// messages it is sent or posted, in order.
struct SheetLog {
  std::vector<UINT> messages{};
  std::vector<WPARAM> wparams{};
  HWND current = nullptr;
};
thread_local SheetLog* g_sheet = nullptr;

LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= PSM_SETCURSEL && message <= PSM_GETCURRENTPAGEHWND && g_sheet != nullptr) {
    g_sheet->messages.push_back(message);
    g_sheet->wparams.push_back(wparam);
    if (message == PSM_GETCURRENTPAGEHWND) return reinterpret_cast<LRESULT>(g_sheet->current);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The page modules' hook: notes every message offered with a control.
thread_local std::vector<std::string>* g_hooks = nullptr;
int NoteHook(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM wparam,
             LPARAM, void*) {
  if (g_hooks != nullptr && (control != nullptr || message == kUiMsgSaveCancelled))
    g_hooks->push_back(std::to_string(message) + " " +
                       (control != nullptr ? std::to_string(control->control_id) : "none") + " " +
                       std::to_string(wparam));
  return 0;
}

// The setting groups' events, row 0's own handler still run.
thread_local std::vector<uint32_t>* g_events = nullptr;
// The picture ids a control picture asked the modules about (event 56).
thread_local std::vector<uint32_t>* g_pictures_asked = nullptr;
thread_local StgGroupNotifyFn g_row0_notify = nullptr;
int NoteEvent(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (g_events != nullptr) g_events->push_back(event);
  if (event == kStgEventControlPicture && g_pictures_asked != nullptr && arg != nullptr)
    g_pictures_asked->push_back(static_cast<StgControlPictureEvent*>(arg)->picture_id);
  return g_row0_notify != nullptr ? g_row0_notify(ctx, event, arg, data) : 0;
}

class UiPageEngine : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    platform::gdi::InstallPaintProvider();
    UseControlHook(NoteHook);
    g_row0_notify = hook_rows_[0].notify;
    hook_rows_[0].notify = NoteEvent;
    g_events = &events_;
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // The private INI's folder, as setup leaves it: a commit stores there.
    const std::u16string ini = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(MakeFolders(ini.substr(0, ini.rfind(u'\\'))));
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    g_sheet = &sheet_log_;
    g_hooks = &hooks_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = kSheetClass;
    RegisterClassW(&wc);
    sheet_ = CreateWindowExW(0, kSheetClass, u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
    ok_ = Button(IDOK, 400, u"OK");
    cancel_ = Button(IDCANCEL, 490, u"Cancel");
  }
  void TearDown() override {
    g_sheet = nullptr;
    g_hooks = nullptr;
    g_events = nullptr;
    g_pictures_asked = nullptr;
    ui_test::SetControlTypeRows(nullptr, 0);
    for (size_t i = 0; ctx_ != nullptr && i < ctx_->tables.dialogs.count; ++i)
      const_cast<StgDialogDef&>(ctx_->tables.dialogs.rows[i]).window = nullptr;
    platform::user::DestroyThreadWindows();
    UnregisterClassW(kSheetClass, nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ui_testing::UiPrinterTest::TearDown();
  }

  HWND Button(int id, int x, LPCWSTR text) {
    return CreateWindowExW(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE, x, 460, 80, 24, sheet_,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }

  // A page of the table made from its template inside the sheet, as the
  // sheet makes it; the deferred layout has run unless `layout` is false.
  HWND OpenPage(uint16_t id, bool layout = true) {
    ctx_->dialog_id = id;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(id), sheet_,
                                   UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    if (layout) Pump();
    return page;
  }
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
  }
  // The first control of a page that is bound to a window and shown, made
  // locked by the lock information setting (with a lock message).
  static StgControlDef* LockableControl(StgDialogDef* record) {
    StgControlDef* control = nullptr;
    for (size_t i = 0; i < record->control_count && control == nullptr; ++i) {
      auto* c = const_cast<StgControlDef*>(&record->controls[i]);
      if (c->window != nullptr && (c->state & kStgControlShownMask) == 0 &&
          (GetWindowLongPtrW(c->window, GWL_STYLE) & WS_VISIBLE) != 0)
        control = c;
    }
    if (control != nullptr) {
      control->lock_message_id = 12041;
      control->lock_setting_id = kStgIdLockInfoLockInfo;
    }
    return control;
  }
  StgDialogDef* Page(uint16_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  StgControlDef* ControlOf(uint16_t page, uint16_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }
  void Mark(uint32_t setting, uint64_t mark = 1) {
    auto* row = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, setting));
    ASSERT_NE(row, nullptr);
    row->state = (row->state & ~kStgChangeStateMask) | mark;
  }
  uint64_t Code(uint32_t setting) {
    return StgReadOptionCode(ctx_, StgFindEntry(&ctx_->tables, setting));
  }
  void SetCode(uint32_t setting, uint64_t code) {
    ASSERT_TRUE(StgWriteOptionCode(ctx_, StgFindEntry(&ctx_->tables, setting), code));
  }
  LONG_PTR Notify(HWND page, UINT code) {
    NMHDR header{.hwndFrom = sheet_, .idFrom = 0, .code = code};
    SetWindowLongPtrW(page, DWLP_MSGRESULT, -1);
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    return GetWindowLongPtrW(page, DWLP_MSGRESULT);
  }
  // Posted WM_COMMAND ids waiting for `window`, taken out.
  static std::vector<WORD> PostedCommands(HWND window) {
    std::vector<WORD> ids;
    MSG msg{};
    while (PeekMessageW(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
      ids.push_back(LOWORD(msg.wParam));
    return ids;
  }
  // The demo's templates leave the preset name field unbound: it is bound
  // to the preset name here, as a description naming it binds it.
  void BindPresetName() {
    auto* name = const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, nullptr, 2145));
    ASSERT_NE(name, nullptr);
    name->bound_item = StgFindEntry(&ctx_->tables, kStgIdPresetName);
  }
  // Two-sided printing without the duplex unit: the duplex node's rule
  // shows its OK and Cancel warning. The node.
  const DscNode* DuplexConflict() {
    StgSetValue(ctx_, kStgIdSourceOptionTypeDuplex, 0);
    StgSetValue(ctx_, kStgIdDuplex, 2);
    return DscFindNode(kStgIdDuplex, ctx_);
  }
  static std::string Text(HWND window) {
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    return Utf16ToUtf8(text);
  }

  StgContext* ctx_ = nullptr;
  UiStateBlock* block_ = nullptr;
  SheetLog sheet_log_;
  std::vector<std::string> hooks_;
  std::vector<uint32_t> events_;
  HWND sheet_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
};

// --- Binding and layout --------------------------------------------------------------

TEST_F(UiPageEngine, TheFirstPageBindsTheTableOnceAndLaysItselfOutLater) {
  HWND page = OpenPage(1002, false);
  ASSERT_NE(page, nullptr);
  StgDialogDef* record = Page(1002);
  EXPECT_EQ(record->window, page);
  EXPECT_EQ(block_->first_page_id, 1002);
  EXPECT_EQ(block_->layout_pending, 1u);
  EXPECT_FALSE(IsWindowEnabled(page));
  EXPECT_EQ(StgGetChangeDepth(ctx_), 1u);
  // Every control of every page is bound; a control of the template has its
  // window and an alias.
  const StgControlDef* bound = ControlOf(1001, 2001);
  EXPECT_EQ(bound->bound_item, StgFindEntry(&ctx_->tables, kStgIdPresetNo));
  EXPECT_NE(bound->bound_node, nullptr);
  EXPECT_EQ(bound->alias_id, 2001);
  size_t with_window = 0;
  for (size_t i = 0; i < record->control_count; ++i)
    with_window += record->controls[i].window != nullptr ? 1 : 0;
  EXPECT_EQ(with_window, record->control_count);

  // The hand and pressed-hand cursors come from the resource library.
  EXPECT_NE(block_->hand_cursor, nullptr);
  EXPECT_NE(block_->pressed_hand_cursor, nullptr);
  EXPECT_NE(block_->hand_cursor, block_->pressed_hand_cursor);
  EXPECT_EQ(block_->hand_cursor,
            LoadCursorW(ctx_->resource_library, MAKEINTRESOURCEW(kUiCursorHand)));

  Pump();
  EXPECT_EQ(block_->layout_pending, 0u);
  EXPECT_TRUE(IsWindowEnabled(page));
  EXPECT_FALSE(UiAnySettingChanged(ctx_));

  // A second page neither binds again nor begins another change, and does
  // not take the first page's place.
  HWND second = OpenPage(1003);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(block_->first_page_id, 1002);
  EXPECT_EQ(StgGetChangeDepth(ctx_), 1u);
  EXPECT_EQ(UiBindPageTable(ctx_, nullptr), 0);
  EXPECT_EQ(StgGetChangeDepth(ctx_), 1u);
}

// Both display languages' libraries carry the two cursors.
TEST_F(UiPageEngine, BothResourceLibrariesHoldTheHandCursors) {
  for (const char* library : {TAVO_RES_US, TAVO_RES_JP}) {
    SCOPED_TRACE(library);
    const std::string name = std::filesystem::path(library).filename().string();
    const std::filesystem::path copy = root_.Host("c/drivers/cursors-" + name);
    std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
    const std::u16string path = u"C:\\drivers\\cursors-" + std::u16string(name.begin(), name.end());
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    for (const uint16_t id : {kUiCursorHand, kUiCursorHandPressed})
      EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(id)), nullptr) << id;
    EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(8002)), nullptr);
    FreeLibrary(module);
  }
}

TEST_F(UiPageEngine, APageWhoseTemplateLacksControlsStillOpens) {
  // Page 1002's records over page 1003's template: most controls are not
  // there, and are passed over.
  ctx_->dialog_id = 1002;
  HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(1003), sheet_,
                                 UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
  ASSERT_NE(page, nullptr);
  Pump();
  StgDialogDef* record = Page(1002);
  EXPECT_EQ(record->window, page);
  EXPECT_EQ(block_->layout_pending, 0u);
  EXPECT_TRUE(IsWindowEnabled(page));
  size_t missing = 0;
  for (size_t i = 0; i < record->control_count; ++i) {
    const StgControlDef& c = record->controls[i];
    EXPECT_EQ(c.window, GetDlgItem(page, c.control_id)) << c.control_id;
    missing += c.window == nullptr ? 1 : 0;
  }
  EXPECT_GT(missing, 0u);
  UiRefreshPage(ctx_, record, 1);
  EXPECT_EQ(block_->refresh_guard, 0u);
}

TEST_F(UiPageEngine, TheBindingFailsCleanlyWithoutItsChapterBuffer) {
  StgSetValue(ctx_, kStgIdChapterMax, 0x7fffffff);
  platform::test::FailAllAllocations(true);
  const int result = UiBindPageTable(ctx_, nullptr);
  platform::test::FailAllAllocations(false);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ControlOf(1001, 2001)->bound_node, nullptr);
  EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  // An absurd chapter maximum is capped, not trusted: the binding goes on.
  EXPECT_NE(UiBindPageTable(ctx_, nullptr), -1);
  EXPECT_EQ(StgGetChangeDepth(ctx_), 1u);
  EXPECT_NE(ControlOf(1001, 2001)->bound_node, nullptr);
}

TEST_F(UiPageEngine, LayoutScalesChildrenIntoTheClientOnlyWhenThereIsRoom) {
  struct Case {
    const char* name = "";
    int client_w = 0;
    int client_h = 0;
    RECT child{};
    RECT moved{};
  };
  const Case cases[] = {
      {.name = "fits",
       .client_w = 203,
       .client_h = 103,
       .child = {10, 10, 100, 50},
       .moved = {10, 10, 100, 50}},
      // Largest right 400 into 200, largest bottom 100 (the available size).
      {.name = "too wide",
       .client_w = 203,
       .client_h = 103,
       .child = {100, 20, 400, 60},
       .moved = {50, 20, 200, 60}},
      {.name = "too wide and tall",
       .client_w = 103,
       .client_h = 53,
       .child = {0, 30, 300, 150},
       .moved = {0, 10, 100, 50}},
      // No room at all: scaling would fold everything to 0 or flip it.
      {.name = "degenerate",
       .client_w = 3,
       .client_h = 40,
       .child = {10, 10, 300, 30},
       .moved = {10, 10, 300, 30}},
      {.name = "negative",
       .client_w = 1,
       .client_h = 1,
       .child = {10, 10, 300, 30},
       .moved = {10, 10, 300, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND page = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, c.client_w,
                                c.client_h, nullptr, nullptr, nullptr, nullptr);
    const RECT& r = c.child;
    HWND child = CreateWindowExW(0, u"STATIC", u"x", WS_CHILD, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, page, nullptr, nullptr, nullptr);
    EnableWindow(page, FALSE);
    block_->layout_pending = 1;
    UiLayoutPage(ctx_, page);
    RECT got{};
    GetWindowRect(child, &got);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, c.moved.left);
    EXPECT_EQ(got.top, c.moved.top);
    EXPECT_EQ(got.right, c.moved.right);
    EXPECT_EQ(got.bottom, c.moved.bottom);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(IsWindowEnabled(page));
    EXPECT_EQ(block_->layout_pending, 0u);
    DestroyWindow(page);
  }
}

// --- Refresh -----------------------------------------------------------------------------

TEST_F(UiPageEngine, ARefreshDropsTheCurrentPresetOnlyForAnOrdinaryChange) {
  ScopedCallRecorder recorder;
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  struct Case {
    const char* name = "";
    uint16_t page = 1002;
    uint64_t preset = kPresetBase + 2;
    uint32_t changed = kStgIdCopies;
    bool preset_marked = false;
    bool dropped = false;
  };
  const Case cases[] = {
      {.name = "copies changed", .dropped = true},
      {.name = "preset name changed", .changed = kStgIdPresetName},
      {.name = "ui mode change", .changed = kStgIdUIModeChange},
      {.name = "log code", .changed = kStgIdLogCode},
      {.name = "chapter count", .changed = kStgIdChapterNum},
      {.name = "the preset itself changed too", .preset_marked = true},
      {.name = "no preset current", .preset = kPresetBase - 1},
      {.name = "the preset page", .page = 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCode(kStgIdPresetNo, c.preset);
    UiClearChangeMarks(ctx_);
    Mark(c.changed);
    if (c.preset_marked) Mark(kStgIdPresetNo);
    recorder.Clear();
    StgDialogDef probe = *Page(1002);
    probe.id = c.page;
    StgDialogDef* target = c.page == 1002 ? Page(1002) : &probe;
    UiRefreshPage(ctx_, target, 0);
    EXPECT_EQ(Code(kStgIdPresetNo), c.dropped ? 118 : c.preset);
    EXPECT_EQ(recorder.Only({"DlgRefreshPresetCombos"}).size(), c.dropped ? 1u : 0u);
    EXPECT_FALSE(UiAnySettingChanged(ctx_));
  }
}

TEST_F(UiPageEngine, ARefreshRebuildsListsAfterAnOrientationChangeAndKeepsOutOfItself) {
  ScopedCallRecorder recorder;
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  Mark(kStgIdOrientation);
  UiRefreshPage(ctx_, Page(1002), 0);
  EXPECT_EQ(recorder.Only({"DlgRefreshNupDuplexLists"}).size(), 1u);

  // Inside a refresh, before the layout and without a page: nothing.
  recorder.Clear();
  hooks_.clear();
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    Mark(kStgIdOrientation);
    block_->refresh_guard = which == 0;
    block_->layout_pending = which == 1;
    UiRefreshPage(ctx_, which == 2 ? nullptr : Page(1002), 1);
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_TRUE(hooks_.empty());
    EXPECT_TRUE(UiAnySettingChanged(ctx_));
  }
  block_->refresh_guard = 0;
  block_->layout_pending = 0;
}

// The row-0 hook of the test below: at the page's start, every control
// taken for hidden and a full refresh, as a dependent dialog opened there
// leaves the page on closing. It also sees every message a subclassed
// control is sent: one message sent again and again, with nothing else
// between, is a procedure passing it to itself, and is answered to end it.
struct LoopGuard {
  const StgControlDef* control = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  int repeats = 0;
  std::vector<uint16_t> looped{};
};
thread_local LoopGuard* g_loop_guard = nullptr;
int RefreshAtStartHook(StgContext* ctx, StgDialogDef* record, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam, void*) {
  if (control == nullptr) {
    if (message != WM_INITDIALOG || record == nullptr) return 0;
    for (size_t i = 0; i < record->control_count; ++i) {
      auto* c = const_cast<StgControlDef*>(&record->controls[i]);
      c->state = static_cast<uint16_t>((c->state & ~kStgControlShownMask) | kStgControlHidden);
    }
    UiRefreshPage(ctx, record, 1);
    return 0;
  }
  LoopGuard& g = *g_loop_guard;
  if (g.control == control && g.message == message && g.wparam == wparam && g.lparam == lparam) {
    if (++g.repeats < 10000) return 0;
    if (std::find(g.looped.begin(), g.looped.end(), control->control_id) == g.looped.end())
      g.looped.push_back(control->control_id);
    g.control = nullptr;
    return 1;
  }
  g = LoopGuard{control, message, wparam, lparam, 0, std::move(g.looped)};
  return 0;
}

// A page's own start may open a dependent dialog, whose close refreshes the
// page before the page has set up its controls; a list whose shown state
// that refresh changes is set up then. The page's set-up that follows must
// keep the list's first procedure: a procedure saved as the one it replaced
// passes every message to itself and never returns. Each list then holds
// what it holds on a page opened plainly.
TEST_F(UiPageEngine, ListsSetUpByARefreshAtThePagesStartStillAnswerTheirMessages) {
  constexpr uint16_t kPage = 1002;
  const auto lists = [&] {
    std::vector<StgControlDef*> found;
    StgDialogDef* record = Page(kPage);
    for (size_t i = 0; i < record->control_count; ++i) {
      auto* c = const_cast<StgControlDef*>(&record->controls[i]);
      if (c->type >= 0x2A && c->type <= 0x31 && c->type != 0x2C && c->type != 0x2D &&
          c->type != 0x2E && c->bound_node != nullptr)
        found.push_back(c);
    }
    return found;
  };
  // Each list's entries by item data.
  const auto entries = [&] {
    std::vector<std::vector<LRESULT>> all;
    for (StgControlDef* c : lists()) {
      WCHAR name[16] = {};
      GetClassNameW(c->window, name, 16);
      const bool combo = std::u16string(name) == u"COMBOBOX";
      std::vector<LRESULT> data;
      const LRESULT n = SendMessageW(c->window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i)
        data.push_back(SendMessageW(c->window, combo ? CB_GETITEMDATA : LB_GETITEMDATA,
                                    static_cast<WPARAM>(i), 0));
      all.push_back(data);
    }
    return all;
  };
  LoopGuard guard;
  g_loop_guard = &guard;
  ctx_->ws->handler_rows[0].control_event = [](StgContext* ctx, StgDialogDef* record,
                                               StgControlDef* control, UINT message, WPARAM wparam,
                                               LPARAM lparam, void* data) {
    return control != nullptr
               ? RefreshAtStartHook(ctx, record, control, message, wparam, lparam, data)
               : 0;
  };
  HWND page = OpenPage(kPage);
  ASSERT_NE(page, nullptr);
  const std::vector<std::vector<LRESULT>> plain = entries();
  ASSERT_GE(plain.size(), 3u);
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [](const auto& e) { return !e.empty(); }));
  // Its controls as on a page never opened: no window, nothing saved.
  DestroyWindow(page);
  Page(kPage)->window = nullptr;
  for (StgControlDef* c : lists()) {
    c->window = nullptr;
    c->saved_proc = nullptr;
  }

  ctx_->ws->handler_rows[0].control_event = RefreshAtStartHook;
  page = OpenPage(kPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(guard.looped, std::vector<uint16_t>{});
  for (StgControlDef* c : lists()) {
    EXPECT_NE(reinterpret_cast<LONG_PTR>(c->saved_proc), GetWindowLongPtrW(c->window, GWLP_WNDPROC))
        << c->control_id;
  }
  if (guard.looped.empty()) {
    EXPECT_EQ(entries(), plain);
  }
  DestroyWindow(page);
  Page(kPage)->window = nullptr;
  g_loop_guard = nullptr;
}

TEST_F(UiPageEngine, AFullRefreshOffersEveryShownControlAndHiddenOnesUnderBit31) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  StgDialogDef* record = Page(1002);
  auto* hidden = const_cast<StgControlDef*>(&record->controls[0]);
  auto* kept = const_cast<StgControlDef*>(&record->controls[1]);
  const std::string paint = std::to_string(WM_PAINT) + " ";
  auto refreshed = [&](const StgControlDef* c) {
    return std::count(hooks_.begin(), hooks_.end(), paint + std::to_string(c->control_id) + " 0");
  };
  struct Case {
    const char* name = "";
    uint32_t attributes = 0;
    long times = 0;
  };
  const Case cases[] = {{.name = "hidden"},
                        {.name = "hidden, bit 31", .attributes = 1u << 31, .times = 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The node is gone, so the description cannot show it again.
    hidden->bound_node = nullptr;
    hidden->state = kStgControlHidden;
    hidden->attributes = c.attributes;
    hooks_.clear();
    UiRefreshPage(ctx_, record, 1);
    EXPECT_EQ(refreshed(hidden), c.times);
    EXPECT_FALSE(IsWindowVisible(hidden->window));
    EXPECT_FALSE(IsWindowEnabled(hidden->window));
    if ((kept->state & kStgControlShownMask) == 0) {
      EXPECT_EQ(refreshed(kept), 1);
    }
  }
  // A hidden control stays hidden when the platform shows it again.
  ShowWindow(hidden->window, SW_SHOW);
  UiRefreshPage(ctx_, record, 0);
  EXPECT_FALSE(IsWindowVisible(hidden->window));
}

// A tab control of the page hides the controls listed only on its other
// tabs, wherever it stands in the page's table.
TEST_F(UiPageEngine, ARefreshShowsOnlyTheSelectedTabsControls) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  // The page on show, as the sheet shows its current page.
  ShowWindow(page, SW_SHOW);
  auto styled = [](HWND w) { return IsWindowVisible(w) != FALSE; };
  StgDialogDef* record = Page(1002);
  std::vector<StgControlDef> shown;
  for (size_t i = 0; i < record->control_count && shown.size() < 3; ++i) {
    const StgControlDef& c = record->controls[i];
    // Controls that never get an information icon, whose user data would
    // outlive the copies made here.
    if (c.window != nullptr && (c.state & kStgControlShownMask) == 0 && styled(c.window) &&
        c.info_id == 0 && c.lock_message_id == 0 && (c.flag_word & 1) == 0)
      shown.push_back(c);
  }
  ASSERT_EQ(shown.size(), 3u);
  // Bound to a node the description always shows.
  const DscNode* node = DscFindNode(kStgIdOrientation, ctx_);
  ASSERT_NE(node, nullptr);
  for (StgControlDef& c : shown) c.bound_node = node;
  const uint16_t a = shown[0].control_id, b = shown[1].control_id, c = shown[2].control_id;
  // Tab 0 holds a, tab 1 holds b and c; c is on both.
  const uint16_t groups[] = {6, 2, 5502, 2, a, c, 5504, 2, b, c};
  constexpr uint16_t kTabId = 3999;
  HWND tab_window =
      CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, page,
                      reinterpret_cast<HMENU>(uintptr_t{kTabId}), nullptr, nullptr);
  ASSERT_NE(tab_window, nullptr);
  for (int i = 0; i < 2; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    WCHAR text[] = u"tab";
    item.pszText = text;
    SendMessageW(tab_window, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&item));
  }
  StgControlDef tab{};
  tab.control_id = kTabId;
  tab.type = 0x68;
  tab.extra = groups;
  const StgControlDef* saved_controls = record->controls;
  const auto saved_count = record->control_count;
  struct Case {
    const char* name = "";
    bool tab_first = false;
    int selected = 0;
    std::vector<uint16_t> visible;
  };
  const Case cases[] = {
      {.name = "tab first, tab 0", .tab_first = true, .selected = 0, .visible = {a, c}},
      {.name = "tab first, tab 1", .tab_first = true, .selected = 1, .visible = {b, c}},
      {.name = "tab last, tab 0", .tab_first = false, .selected = 0, .visible = {a, c}},
      {.name = "tab last, tab 1", .tab_first = false, .selected = 1, .visible = {b, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<StgControlDef> rows = shown;
    rows.insert(k.tab_first ? rows.begin() : rows.end(), tab);
    // The refresh looks the tab's window up itself when the record has none.
    for (StgControlDef& row : rows)
      if (row.control_id == kTabId) row.window = nullptr;
    record->controls = rows.data();
    record->control_count = static_cast<uint16_t>(rows.size());
    for (const uint16_t id : {a, b, c}) ShowWindow(GetDlgItem(page, id), SW_SHOW);
    SendMessageW(tab_window, TCM_SETCURSEL, static_cast<WPARAM>(k.selected), 0);
    UiRefreshPage(ctx_, record, 1);
    std::vector<uint16_t> shown_ids;
    for (const uint16_t id : {a, b, c})
      if (styled(GetDlgItem(page, id))) shown_ids.push_back(id);
    EXPECT_EQ(shown_ids, k.visible);
    for (const StgControlDef& row : rows) {
      if (row.control_id == kTabId) continue;
      const bool hidden = (row.state & kStgControlShownMask) != 0;
      EXPECT_EQ(hidden,
                std::find(k.visible.begin(), k.visible.end(), row.control_id) == k.visible.end())
          << row.control_id;
    }
  }
  record->controls = saved_controls;
  record->control_count = saved_count;
}

// The version pages' hidden-function controls answer Ctrl+Shift and a
// right double-click with event 14; other clicks and other controls do not.
TEST_F(UiPageEngine, TheVersionPagesHiddenFunctionControlsRaiseTheirEvent) {
  struct Case {
    uint16_t page = 0;
    uint16_t control = 0;
    WPARAM keys = 0;
    long events = 0;
  };
  const Case cases[] = {
      {.page = 1025, .control = 2361, .keys = MK_CONTROL | MK_SHIFT, .events = 1},
      {.page = 1025, .control = 2361, .keys = MK_CONTROL},
      {.page = 1025, .control = 2794, .keys = MK_CONTROL | MK_SHIFT},
      {.page = 4027, .control = 3085, .keys = MK_CONTROL | MK_SHIFT, .events = 1},
      {.page = 4027, .control = 3085, .keys = MK_SHIFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.control));
    HWND page = OpenPage(c.page);
    ASSERT_NE(page, nullptr);
    HWND control = GetDlgItem(page, c.control);
    ASSERT_NE(control, nullptr);
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(page, &at);
    events_.clear();
    SendMessageW(page, WM_RBUTTONDBLCLK, c.keys, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), kUiEventHiddenFunction), c.events);
    DestroyWindow(page);
    Page(c.page)->window = nullptr;
  }
}

TEST_F(UiPageEngine, AFocusedControlThatTurnsDisabledPassesTheFocusOn) {
  // Setup opens the options page as a modal dialog, with its own OK and
  // Cancel (a sheet's page hides them).
  Page(1011)->run_flags |= kStgPageModal;
  HWND page = OpenPage(1011);
  ASSERT_NE(page, nullptr);
  HWND cancel = GetDlgItem(page, IDCANCEL);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(IsWindowEnabled(cancel));
  SetFocus(cancel);
  ASSERT_EQ(GetFocus(), cancel);
  // The first-use preset refresh hides Cancel, which disables it too.
  block_->first_run_refresh = 1;
  UiRefreshPage(ctx_, Page(1011), 1);
  EXPECT_FALSE(IsWindowVisible(cancel));
  EXPECT_FALSE(IsWindowEnabled(cancel));
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr);
  EXPECT_NE(focus, cancel);
  EXPECT_EQ(GetParent(focus), page);
  EXPECT_TRUE(IsWindowEnabled(focus));
  block_->first_run_refresh = 0;
}

TEST_F(UiPageEngine, LockedControlsGetAClampedInformationIcon) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  StgDialogDef* record = Page(1002);
  StgControlDef* control = LockableControl(record);
  ASSERT_NE(control, nullptr);
  struct Case {
    const char* name = "";
    RECT at{};
    uint64_t locked = 1;
    bool icon = true;
    POINT icon_at{};
  };
  const Case cases[] = {
      {.name = "tall, left edge", .at = {5, 40, 105, 70}, .icon_at = {0, 40}},
      {.name = "short", .at = {60, 40, 160, 52}, .icon_at = {40, 32}},
      {.name = "short at the top", .at = {60, 2, 160, 14}, .icon_at = {40, 0}},
      {.name = "unlocked loses it", .at = {60, 40, 160, 70}, .locked = 0, .icon = false},
  };
  auto icons = [&] {
    std::vector<HWND> found;
    for (HWND w = GetWindow(page, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindowLongPtrW(w, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(control) &&
          GetDlgCtrlID(w) != control->control_id)
        found.push_back(w);
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveWindow(control->window, c.at.left, c.at.top, c.at.right - c.at.left, c.at.bottom - c.at.top,
               FALSE);
    for (HWND w : icons()) DestroyWindow(w);
    StgSetValue(ctx_, kStgIdLockInfoLockInfo, c.locked);
    UiRefreshPage(ctx_, record, 1);
    const std::vector<HWND> found = icons();
    ASSERT_EQ(found.size(), c.icon ? 1u : 0u);
    if (!c.icon) continue;
    RECT r{};
    GetWindowRect(found[0], &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.icon_at.x);
    EXPECT_EQ(r.top, c.icon_at.y);
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(GetWindowLongPtrW(found[0], GWL_STYLE), 0x5081000E);
    EXPECT_EQ(GetWindow(control->window, GW_HWNDNEXT), found[0]);
    // A second refresh makes no second icon.
    UiRefreshPage(ctx_, record, 1);
    EXPECT_EQ(icons().size(), 1u);
  }
}

// The icon beside a locked control paints the image library's bitmap 7006
// over the page, anchored at its top-left corner, the bitmap's transparent
// corner showing what was there; without the library the icon stays plain.
TEST_F(UiPageEngine, AnInformationIconPaintsItsPictureOverThePage) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  StgDialogDef* record = Page(1002);
  StgControlDef* control = LockableControl(record);
  ASSERT_NE(control, nullptr);
  MoveWindow(control->window, 60, 40, 100, 30, FALSE);
  StgSetValue(ctx_, kStgIdLockInfoLockInfo, 1);
  UiRefreshPage(ctx_, record, 1);
  HWND icon = GetWindow(control->window, GW_HWNDNEXT);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(GetWindowLongPtrW(icon, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(control));
  struct Pixels {
    COLORREF corner = 0;  // (0, 0): transparent in the bitmap, outside its disc
    COLORREF frame = 0;   // (7, 0): the disc's ring
    COLORREF edge = 0;    // (7, 10): the stem of its "i"
  };
  const auto paint = [&] {
    InvalidateRect(icon, nullptr, TRUE);
    UpdateWindow(icon);
    HDC dc = GetDC(icon);
    Pixels p{GetPixel(dc, 0, 0), GetPixel(dc, 7, 0), GetPixel(dc, 7, 10)};
    ReleaseDC(icon, dc);
    return p;
  };
  // No image library in the driver folder: nothing is drawn over the icon.
  const Pixels plain = paint();
  EXPECT_EQ(plain.frame, plain.corner);
  EXPECT_EQ(ctx_->second_module, nullptr);

  LPCWSTR image = InstGetImageDllPath(ctx_);
  ASSERT_NE(image, nullptr);
  const auto host = platform::MapPath(image);
  ASSERT_TRUE(host.has_value() && platform::EnsureParentDirs(*host));
  std::filesystem::copy_file(TAVO_IMAGE_LIB, *host);
  const Pixels drawn = paint();
  EXPECT_NE(ctx_->second_module, nullptr);
  EXPECT_EQ(drawn.frame, RGB(0, 0, 0));
  EXPECT_EQ(drawn.edge, RGB(0, 0, 0));
  EXPECT_EQ(drawn.corner, plain.corner);
  EXPECT_NE(drawn.corner, kUiPictureKey);
}

// A picture control's paint as its control procedure paints it: the paint
// DC is the state block's while the control's picture is drawn.
LRESULT CALLBACK PaintingPictureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<StgControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  HWND parent = GetParent(window);
  auto* ctx = reinterpret_cast<StgContext*>(GetWindowLongPtrW(parent, DWLP_USER));
  if (message == WM_PAINT && control != nullptr && ctx != nullptr) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    UiStateBlock* block = UiEnsureStateBlock(ctx);
    block->paint_dc = dc;
    UiDrawControlPicture(ctx, UiFindPageByHwnd(ctx, parent), control, nullptr, nullptr);
    block->paint_dc = nullptr;
    EndPaint(window, &ps);
    return 0;
  }
  const auto saved = control != nullptr ? reinterpret_cast<WNDPROC>(control->saved_proc) : nullptr;
  return saved != nullptr ? CallWindowProcW(saved, window, message, wparam, lparam)
                          : DefWindowProcW(window, message, wparam, lparam);
}

// A picture control of a page shows the chosen N-up picture of the
// resource library, composed in memory and copied to the window when the
// window paints; the modules are asked about the drawn picture (56).
TEST_F(UiPageEngine, APictureControlPaintsItsChosenPictureIntoItsWindow) {
  constexpr uint32_t kNupType = 92;  // options 6201, 6202, ...
  const UiControlType rows[] = {{.type = 0x02, .window_proc = PaintingPictureProc}};
  ui_test::SetControlTypeRows(rows, std::size(rows));
  HWND page = OpenPage(1001);
  ASSERT_NE(page, nullptr);
  // The frame 2009 of the page, bound to the N-up type.
  StgControlDef* picture = ControlOf(1001, 2009);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->window, nullptr);
  picture->bound_node = DscFindNode(kNupType, ctx_);
  picture->bound_item = StgFindEntry(&ctx_->tables, kNupType);
  ASSERT_NE(picture->bound_node, nullptr);
  // The demo lays the frame out with no size, its description giving it no
  // picture: bound here, it gets the frame's 60 x 36 units.
  MoveWindow(picture->window, 0, 0, 90, 59, TRUE);
  ShowWindow(picture->window, SW_SHOW);
  RECT client{};
  GetClientRect(picture->window, &client);
  // The 108 x 91 picture is centred: the lying sheet of two pages a sheet
  // has its left edge 20 pixels in (45 down, between the lines of text),
  // the standing sheet of four pages 29 pixels in.
  const int x = client.right / 2 - 54;
  const int y = client.bottom / 2 - 45 + 45;
  const auto paint = [&](uint64_t nup) {
    SetCode(kNupType, nup);
    InvalidateRect(picture->window, nullptr, TRUE);
    UpdateWindow(picture->window);
    HDC dc = GetDC(picture->window);
    const COLORREF pixels[2] = {GetPixel(dc, x + 20, y), GetPixel(dc, x + 29, y)};
    ReleaseDC(picture->window, dc);
    return std::vector<COLORREF>(std::begin(pixels), std::end(pixels));
  };
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF white = RGB(255, 255, 255);
  std::vector<uint32_t> asked;
  g_pictures_asked = &asked;
  EXPECT_EQ(paint(6201), (std::vector<COLORREF>{black, white}));
  const std::vector<COLORREF> four = paint(6204);
  EXPECT_NE(four[0], black);
  EXPECT_EQ(four[1], black);
  EXPECT_EQ(asked, (std::vector<uint32_t>{6201, 6204}));
  EXPECT_EQ(block_->compose, 0u);
  EXPECT_EQ(block_->composed_dc, nullptr);
  g_pictures_asked = nullptr;
  ui_test::SetControlTypeRows(nullptr, 0);
}

// --- Preset-save buttons and commands ------------------------------------------------------

TEST_F(UiPageEngine, PendingBitsPutThePresetSaveButtonsOnTheSheet) {
  RECT ok_rect{};
  GetWindowRect(ok_, &ok_rect);
  struct Case {
    const char* name = "";
    uint32_t bits = 0;
    WORD ok_id = IDOK;
    bool extra = false;
    bool widened = true;
  };
  const Case cases[] = {
      {.name = "none", .widened = false},
      {.name = "save as", .bits = kUiPendingSaveAsButton, .ok_id = kUiCmdSavePresetAs},
      {.name = "save", .bits = kUiPendingSaveButton, .ok_id = kUiCmdSavePreset},
      {.name = "both",
       .bits = kUiPendingSaveAsButton | kUiPendingSaveButton,
       .ok_id = kUiCmdSavePreset,
       .extra = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyWindow(ok_);
    ok_ = Button(IDOK, 400, u"OK");
    if (HWND old = GetDlgItem(sheet_, kUiCmdSavePresetAs)) DestroyWindow(old);
    StgAddPendingFlags(ctx_, 0);
    StgAddPendingFlags(ctx_, c.bits);
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof(psp);
    psp.pszTemplate = MAKEINTRESOURCEW(1001);
    psp.pfnDlgProc = UiPropSheetPageProc;
    psp.lParam = reinterpret_cast<LPARAM>(ctx_);
    ctx_->dialog_id = 0;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(1001), sheet_,
                                   UiPropSheetPageProc, reinterpret_cast<LPARAM>(&psp));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ctx_->dialog_id, 1001u);
    EXPECT_EQ(Page(1001)->window, page);
    EXPECT_EQ(GetDlgCtrlID(ok_), c.ok_id);
    EXPECT_EQ(StgGetPendingFlags(ctx_) & 0xC0000000u, 0u);
    EXPECT_EQ((StgGetPendingFlags(ctx_) & kUiPendingSaveButtons) != 0, c.bits != 0);
    RECT r{};
    GetWindowRect(ok_, &r);
    EXPECT_EQ(r.right, ok_rect.right);
    EXPECT_EQ(r.right - r.left, c.widened ? 106 : 80);
    HWND extra = GetDlgItem(sheet_, kUiCmdSavePresetAs);
    if (c.extra) {
      ASSERT_NE(extra, nullptr);
      RECT e{};
      GetWindowRect(extra, &e);
      // One button step left of the widened OK: 2 x OK's left - Cancel's.
      EXPECT_EQ(e.left, 2 * r.left - 490);
      EXPECT_EQ(e.right - e.left, 106);
      EXPECT_EQ(GetWindowLongPtrW(extra, GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
      EXPECT_NE(Text(extra), Text(ok_));
    } else if (c.ok_id != kUiCmdSavePresetAs) {
      EXPECT_EQ(extra, nullptr);
    }
    DestroyWindow(page);
    Page(1001)->window = nullptr;
    PostedCommands(page);
    Pump();
  }
}

TEST_F(UiPageEngine, PresetSaveChecksTheNameAndTheEntryItWouldOverwrite) {
  ScopedCallRecorder recorder;
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  BindPresetName();
  // Six entries "E0" ... "E5" with files in the common data folder.
  WCHAR data[kEnvPathChars] = {};
  ASSERT_NE(EnvGetCommonDataDir(data, kEnvPathChars, ctx_), 0u);
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(EnvGetPrivateIniPath(ctx_))));
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
  ASSERT_TRUE(StgClearPresetList(ctx_));
  for (int i = 0; i < 6; ++i) {
    const std::u16string n = Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(StgAddPresetListEntry(ctx_, (std::u16string(data) + u"\\p" + n + u".kst").c_str(),
                                      (u"E" + n).c_str(), u""));
  }
  constexpr char kOverwrite[] = "A preset with this name already exists. Overwrite it?";
  struct Case {
    const char* name = "";
    const char16_t* text = u"Mine";
    int found = -1;
    uint64_t current = kPresetBase + 3;
    int answer = IDOK;
    std::vector<std::string> boxes{};
    bool saved = true;
    uint64_t preset_after = kPresetBase + 3;
  };
  const Case cases[] = {
      {.name = "empty name",
       .text = u"",
       .boxes = {BoxLine("warning,ok", "Enter a name for the preset.", "ok")},
       .saved = false},
      {.name = "entry 0",
       .found = 0,
       .boxes = {BoxLine("warning,ok",
                         "This preset cannot be overwritten. Save it under another name.", "ok")},
       .saved = false},
      {.name = "its own name", .found = 3},
      {.name = "a new name", .found = -1},
      {.name = "another entry, no",
       .found = 5,
       .answer = IDNO,
       .boxes = {BoxLine("warning,yesno", kOverwrite, "no")},
       .saved = false},
      {.name = "another entry, yes",
       .found = 5,
       .answer = IDYES,
       .boxes = {BoxLine("warning,yesno", kOverwrite, "yes")},
       .preset_after = kPresetBase + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name of entry `found`, else the case's text.
    const std::u16string text =
        c.found >= 0 ? u"E" + Utf8ToUtf16(std::to_string(c.found)) : std::u16string(c.text);
    UiSetControlText(ctx_, 2145, text.c_str());
    SetCode(kStgIdPresetNo, c.current);
    StgAddPendingFlags(ctx_, kUiPendingSaveButtons);
    recorder.Clear();
    hooks_.clear();
    PostedCommands(page);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.answer};
    SendMessageW(page, WM_COMMAND, kUiCmdSavePreset, 0);
    EXPECT_EQ(boxes.lines(), c.boxes);
    EXPECT_EQ(recorder.Only({"DlgRefreshPresetCombos"}).size(), c.saved ? 1u : 0u);
    EXPECT_EQ(Code(kStgIdPresetNo), c.preset_after);
    // A save presses OK again and forgets the pending buttons; a cancelled
    // one tells the page modules and keeps them, so the next OK asks again.
    EXPECT_EQ(PostedCommands(page),
              c.saved ? std::vector<WORD>{kUiCmdPressOk} : std::vector<WORD>{});
    EXPECT_EQ((StgGetPendingFlags(ctx_) & kUiPendingSaveButtons) != 0, !c.saved);
    const std::string cancelled = std::to_string(kUiMsgSaveCancelled) + " ";
    EXPECT_EQ(std::count_if(hooks_.begin(), hooks_.end(),
                            [&](const std::string& h) { return h.rfind(cancelled, 0) == 0; }),
              c.saved ? 0 : 1);
  }

  // The demo's tables leave the field unbound: the save reads the preset
  // name setting itself, not an empty name.
  const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, nullptr, 2145))->bound_item =
      nullptr;
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetName), u"E3"), nullptr);
  SetCode(kStgIdPresetNo, kPresetBase + 3);
  StgAddPendingFlags(ctx_, kUiPendingSaveButtons);
  recorder.Clear();
  PostedCommands(page);
  ui_testing::ScopedBoxAnswers boxes;
  SendMessageW(page, WM_COMMAND, kUiCmdSavePreset, 0);
  EXPECT_EQ(boxes.lines(), std::vector<std::string>{});
  EXPECT_EQ(recorder.Only({"DlgRefreshPresetCombos"}).size(), 1u);
  EXPECT_EQ(PostedCommands(page), std::vector<WORD>{kUiCmdPressOk});
}

TEST_F(UiPageEngine, ASaveAsANewEntryEitherCompletesOrSaysWhyNot) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  BindPresetName();
  UiSetControlText(ctx_, 2145, u"Mine");
  // The common data folder, where new entries get their files.
  WCHAR data[kEnvPathChars] = {};
  ASSERT_NE(EnvGetCommonDataDir(data, kEnvPathChars, ctx_), 0u);
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
  // Whichever allocation fails, a save that did not make its entry never
  // presses OK as if it had, and says so.
  int saves = 0;
  int refusals = 0;
  for (size_t n = 0; n < 24; ++n) {
    SCOPED_TRACE(n);
    SetCode(kStgIdPresetNo, kPresetBase - 1);
    StgAddPendingFlags(ctx_, kUiPendingSaveButtons);
    // Room for the entry: a full list refuses it before any allocation.
    ASSERT_TRUE(StgClearPresetList(ctx_));
    const uint32_t before = EnvGetPresetCount(ctx_);
    hooks_.clear();
    PostedCommands(page);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    platform::test::FailNthAllocation(n);
    SendMessageW(page, WM_COMMAND, kUiCmdSavePreset, 0);
    platform::test::ResetMemoryFaults();
    const bool pressed = PostedCommands(page) == std::vector<WORD>{kUiCmdPressOk};
    (pressed ? saves : refusals) += 1;
    if (pressed) {
      EXPECT_EQ(EnvGetPresetCount(ctx_), before + 1);
      EXPECT_EQ(Code(kStgIdPresetNo), before + kPresetBase);
      EXPECT_EQ(StgGetPendingFlags(ctx_) & kUiPendingSaveButtons, 0u);
    } else {
      EXPECT_EQ(EnvGetPresetCount(ctx_), before);
      ASSERT_EQ(boxes.lines().size(), 1u);
      EXPECT_EQ(boxes.lines()[0].rfind("msgbox \"Office\" warning,ok \"", 0), 0u)
          << boxes.lines()[0];
      EXPECT_NE(StgGetPendingFlags(ctx_) & kUiPendingSaveButtons, 0u);
      EXPECT_EQ(hooks_, std::vector<std::string>{std::to_string(kUiMsgSaveCancelled) + " none 0"});
    }
  }
  // Both roads were taken.
  EXPECT_GT(saves, 0);
  EXPECT_GT(refusals, 0);
}

TEST_F(UiPageEngine, ApplyWithPresetButtonsSavesFirstThenCommitsOnce) {
  ScopedCallRecorder recorder;
  HWND save = Button(kUiCmdSavePreset, 300, u"Save");
  ASSERT_NE(save, nullptr);
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  block_->sheet_kind = kUiSheetDocument;
  BindPresetName();
  SetCode(kStgIdPresetNo, kPresetBase + 2);
  StgAddPendingFlags(ctx_, kUiPendingSaveButtons);

  // A save cancelled for want of a name leaves the buttons pending: OK
  // asks for the save again, every time.
  UiSetControlText(ctx_, 2145, u"");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    recorder.Clear();
    EXPECT_EQ(Notify(page, PSN_APPLY), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_EQ(PostedCommands(page), std::vector<WORD>{kUiCmdSavePreset});
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    SendMessageW(page, WM_COMMAND, kUiCmdSavePreset, 0);
    Pump();
    EXPECT_EQ(boxes.lines(), std::vector<std::string>{
                                 BoxLine("warning,ok", "Enter a name for the preset.", "ok")});
    EXPECT_TRUE(sheet_log_.messages.empty());
    EXPECT_NE(StgGetPendingFlags(ctx_) & kUiPendingSaveButtons, 0u);
  }
  recorder.Clear();
  UiSetControlText(ctx_, 2145, u"Mine");
  EXPECT_EQ(Notify(page, PSN_APPLY), PSNRET_INVALID_NOCHANGEPAGE);
  EXPECT_EQ(block_->apply_done, 0u);
  EXPECT_EQ(block_->in_apply, 0u);
  // The posted save runs, then presses OK through the sheet.
  Pump();
  EXPECT_EQ(recorder.Only({"DlgRefreshPresetCombos"}).size(), 1u);
  EXPECT_EQ(std::count(sheet_log_.messages.begin(), sheet_log_.messages.end(), PSM_PRESSBUTTON), 1);
  EXPECT_EQ(sheet_log_.wparams.back(), static_cast<WPARAM>(PSBTN_OK));
  EXPECT_EQ(StgGetPendingFlags(ctx_) & kUiPendingSaveButtons, 0u);

  EXPECT_EQ(Notify(page, PSN_APPLY), PSNRET_NOERROR);
  EXPECT_EQ(block_->apply_done, 1u);
  EXPECT_EQ(block_->accepted, 1u);
  EXPECT_EQ(Code(kStgIdUIStart), 1u);
  EXPECT_EQ(recorder.Only({"DlgRefreshPresetCombos"}).size(), 1u);
}

TEST_F(UiPageEngine, ApplyCommitsThroughTheFirstPageOnlyAndKeepsARefusedSheetOpen) {
  HWND first = OpenPage(1002);
  HWND other = OpenPage(1003);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(other, nullptr);
  block_->sheet_kind = kUiSheetDocument;
  // The page's rule is the duplex node's, in conflict: Cancel refuses.
  const DscNode* duplex = DscFindNode(kStgIdDuplex, ctx_);
  ASSERT_NE(duplex, nullptr);
  const uint32_t duplex_key = DscLoad<DscNode>(duplex).key;
  const uint32_t page_key = Page(1002)->key;
  struct Case {
    const char* name = "";
    bool first_page = true;
    bool refused = false;
    bool missing_output = false;
    LONG_PTR result = PSNRET_NOERROR;
    bool committed = true;
    bool error_shown = false;
  };
  const Case cases[] = {
      {.name = "first page commits"},
      {.name = "other page never commits", .first_page = false, .committed = false},
      {.name = "page rule refuses",
       .refused = true,
       .result = PSNRET_INVALID_NOCHANGEPAGE,
       .committed = false},
      {.name = "commit fails",
       .missing_output = true,
       .result = PSNRET_INVALID_NOCHANGEPAGE,
       .error_shown = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    block_->apply_done = 0;
    block_->accepted = 0;
    block_->document_mode = c.missing_output ? kUiDmCopy : 0;
    block_->document_out = nullptr;
    Page(1002)->key = c.refused ? duplex_key : page_key;
    if (c.refused) DuplexConflict();
    sheet_log_ = SheetLog{.current = first};
    Mark(kStgIdCopies);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.refused ? IDCANCEL : IDOK};
    EXPECT_EQ(Notify(c.first_page ? first : other, PSN_APPLY), c.result);
    Page(1002)->key = page_key;
    EXPECT_EQ(block_->apply_done, c.committed ? 1u : 0u);
    EXPECT_EQ(block_->in_apply, 0u);
    // The refusal's rule warning, or the commit's system error text.
    ASSERT_EQ(boxes.lines().size(), c.refused || c.error_shown ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(boxes.lines()[0].rfind("msgbox \"Office\" warning,okcancel \"Two-sided", 0), 0u)
          << boxes.lines()[0];
    }
    if (c.error_shown) {
      // The missing output buffer, not an error some earlier step left.
      EXPECT_EQ(boxes.lines()[0].rfind("msgbox \"Office\" warning,ok \"", 0), 0u)
          << boxes.lines()[0];
      EXPECT_NE(boxes.lines()[0].find("nvalid parameter"), std::string::npos) << boxes.lines()[0];
    }
    EXPECT_EQ(block_->accepted, c.refused ? 0u : 1u);
    if (c.refused) {
      EXPECT_EQ(sheet_log_.messages, std::vector<UINT>{PSM_GETCURRENTPAGEHWND});
    }
  }
}

// --- Control commands --------------------------------------------------------------------

// The tray combo's command slot: writes the tray it was given.
thread_local uint64_t g_chosen_tray = 0;
int ChooseTray(StgContext* ctx, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) {
  StgWriteOptionCode(ctx, StgFindEntry(&ctx->tables, kStgIdDefaultSource), g_chosen_tray);
  return 1;
}
const UiControlType kComboRows[] = {{.type = 0x30, .command = ChooseTray}};

TEST_F(UiPageEngine, ATrayChosenOnThePresetPageSurvivesThePresetAppliedAgain) {
  ui_test::SetControlTypeRows(kComboRows, std::size(kComboRows));
  HWND page = OpenPage(1001);
  ASSERT_NE(page, nullptr);
  StgControlDef* tray = ControlOf(1001, 2007);
  ASSERT_NE(tray, nullptr);
  ASSERT_EQ(tray->type, 0x30);
  // The preset, applied alone, puts the tray back to its own.
  SetCode(kStgIdPresetNo, kPresetBase);
  InstApplyPresetByIndex(ctx_, 0);
  const uint64_t preset_tray = Code(kStgIdDefaultSource);
  const StgItemRow* source = StgFindEntry(&ctx_->tables, kStgIdDefaultSource);
  g_chosen_tray = preset_tray;
  for (uint64_t code = 1; code < 64 && g_chosen_tray == preset_tray; ++code)
    if (StgWriteOptionCode(ctx_, source, code) && Code(kStgIdDefaultSource) == code)
      g_chosen_tray = code;
  ASSERT_NE(g_chosen_tray, preset_tray);
  InstApplyPresetByIndex(ctx_, 0);
  ASSERT_EQ(Code(kStgIdDefaultSource), preset_tray);

  UiClearChangeMarks(ctx_);
  sheet_log_ = SheetLog{};
  events_.clear();
  SendMessageW(page, WM_COMMAND, MAKELPARAM(2007, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(tray->window));
  EXPECT_EQ(Code(kStgIdDefaultSource), g_chosen_tray);
  // Only the favourites list's own command applies the preset again and
  // runs its dependent step; the tray's change lets the preset go.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), kUiEventDependentDialog), 0);
  EXPECT_EQ(Code(kStgIdPresetNo), kPresetBase - 1);
  EXPECT_EQ(sheet_log_.messages, std::vector<UINT>{PSM_CHANGED});
  EXPECT_EQ(sheet_log_.wparams, std::vector<WPARAM>{reinterpret_cast<WPARAM>(page)});
  ui_test::SetControlTypeRows(nullptr, 0);
}

// --- Messages the page answers itself -------------------------------------------------------

TEST_F(UiPageEngine, HelpRequestsAndItemSizesAreAnsweredByThePage) {
  HWND page = OpenPage(1001);
  ASSERT_NE(page, nullptr);
  const std::string file = platform::user::Quoted(InstGetHelpFilePath(ctx_));
  ASSERT_NE(file, "\"\"");
  StgControlDef* list = ControlOf(1001, 2007);
  ASSERT_NE(list, nullptr);
  ui_testing::ScopedEventLines events;
  Notify(page, PSN_HELP);
  SendMessageW(page, WM_COMMAND, IDHELP, 0);
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.hItemHandle = list->window;
  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  const std::string page_help = "help " + file + " context " + std::to_string(Page(1001)->help_id);
  EXPECT_EQ(events.lines, (std::vector<std::string>{
                              page_help, page_help,
                              "help " + file + " wm_help " + std::to_string(list->help_id)}));

  // Item sizes come from the owner-draw table: a row's positive values.
  struct Case {
    UINT id = 0;
    UINT width = 5;
    UINT height = 6;
  };
  const Case cases[] = {
      {.id = 2001, .width = 108, .height = 107},
      {.id = 2007, .width = 16, .height = 14},
      {.id = 2003, .width = 84, .height = 22},  // no row: the label button measures its window
      {.id = 2006},                             // no row, and a static text does not answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MEASUREITEMSTRUCT item{};
    item.CtlID = c.id;
    item.itemWidth = 5;
    item.itemHeight = 6;
    SendMessageW(page, WM_MEASUREITEM, c.id, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.itemWidth, c.width);
    EXPECT_EQ(item.itemHeight, c.height);
  }
}

// --- Private messages and closing commands ------------------------------------------------

TEST_F(UiPageEngine, ARuleMessageIsFoundByItsKeyWhenItIsShown) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  StgControlDef* control = ControlOf(1002, Page(1002)->controls[1].control_id);
  HWND target = control->window;
  ASSERT_NE(target, nullptr);
  const int target_id = GetDlgCtrlID(target);
  // The control's rule is the duplex node's, whose list holds message 283;
  // 276 has a table row but is not on this rule.
  const DscNode* node = control->bound_node;
  control->bound_node = DscFindNode(kStgIdDuplex, ctx_);
  ASSERT_NE(control->bound_node, nullptr);
  struct Case {
    LPARAM key = 0;
    std::vector<std::string> boxes{};
    bool focused = false;
  };
  const Case cases[] = {
      {.key = 0},
      {.key = 283,
       .boxes = {BoxLine(
           "warning,okcancel",
           "Two-sided printing needs the duplex unit, and paper that can be printed on "
           "both sides.",
           "ok")},
       .focused = true},
      {.key = 276, .focused = true},
      {.key = 9999, .focused = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetFocus(nullptr);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    SendMessageW(page, kUiMsgRuleMessage, target_id, c.key);
    EXPECT_EQ(boxes.lines(), c.boxes);
    EXPECT_EQ(GetFocus() == target, c.focused);
  }
  control->bound_node = node;
}

TEST_F(UiPageEngine, ClosingCommandsEndASubDialogUnlessSomethingHoldsItOpen) {
  const DscNode* duplex = DscFindNode(kStgIdDuplex, ctx_);
  ASSERT_NE(duplex, nullptr);
  struct Case {
    const char* name = "";
    uint16_t page = 4033;  // a plain sub-dialog: no module asks before it closes
    WORD command = IDOK;
    bool rule_queued = false;
    bool refused = false;  // the OK button's rule, in conflict, answered Cancel
    bool ended = true;
    DWORD accepted = 1;
    std::vector<std::string> boxes{};
  };
  const Case cases[] = {
      {.name = "ok"},
      {.name = "cancel", .command = IDCANCEL, .accepted = 0},
      {.name = "ok with a rule message queued", .rule_queued = true, .ended = false, .accepted = 7},
      {.name = "ok refused", .refused = true, .ended = false, .accepted = 7},
      {.name = "bitmap file missing",
       .page = 1023,
       .ended = false,
       .accepted = 0,
       .boxes = {BoxLine("warning,ok", "The file cannot be used. Check its name and type.", "ok")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND page = OpenPage(c.page);
    ASSERT_NE(page, nullptr);
    block_->accepted = 7;
    StgControlDef* ok = ControlOf(c.page, IDOK);
    const DscNode* ok_node = ok != nullptr ? ok->bound_node : nullptr;
    if (c.refused) {
      ASSERT_NE(ok, nullptr);
      ok->bound_node = duplex;
      DuplexConflict();
    }
    if (c.rule_queued) PostMessageW(page, kUiMsgRuleMessage, 0, 0);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.refused ? IDCANCEL : IDOK};
    SendMessageW(page, WM_COMMAND, c.command, 0);
    if (ok != nullptr) ok->bound_node = ok_node;
    EXPECT_EQ(Page(c.page)->window == nullptr, c.ended);
    EXPECT_EQ(block_->accepted, c.accepted);
    if (c.refused) {
      ASSERT_EQ(boxes.lines().size(), 1u);
      EXPECT_EQ(boxes.lines()[0].rfind("msgbox \"Office\" warning,okcancel \"Two-sided", 0), 0u)
          << boxes.lines()[0];
    } else {
      EXPECT_EQ(boxes.lines(), c.boxes);
    }
    Pump();
    DestroyWindow(page);
    Page(c.page)->window = nullptr;
  }
}

}  // namespace
